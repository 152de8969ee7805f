#pragma once

#include "windowing/winapp.h"

#include <QtGlobal>

// The application with its settings store, in the test process's own settings folder, which
// holds something: a file that the code under test must leave as it is.
class CSettingsApp : public CWinApp {
public:
    CSettingsApp() {
        SetRegistryKey(QStringLiteral("Quorvane Systems"));
        if (!WriteProfileString(QStringLiteral("Settings"), QStringLiteral("Machine"),
                                QStringLiteral("kept"))) {
            qFatal("cannot write the test's settings");
        }
    }
    BOOL InitInstance() override { return FALSE; }
};
