#pragma once

#include "io/hostinfo.h"
#include "io/namelookup.h"

#include <QApplication>
#include <QTest>

// Gives the test process a settings store and runtime folder of its own, in a temporary folder
// that lives as long as the process, so that no test touches the user's real settings.
void IsolateTestEnvironment();

// Runs the test object as QTest::qExec does, but keeps out of the log the warnings that the
// offscreen platform gives for every window with a fixed size (it cannot pass size hints on), so
// that the warnings that matter stand out. Every other message reaches the test log unchanged.
int RunTests(QObject& rTests, int argc, char** argv);

// Like QTEST_MAIN, with the environment isolated before the application object exists, and names
// looked up with the system's resolver as the program's main installs it.
#define VEXLIN_TEST_MAIN(TestClass)                                                                \
    int main(int argc, char** argv) {                                                              \
        IsolateTestEnvironment();                                                                  \
        CNameLookup::SetResolver(ResolveIPv4);                                                     \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestClass tc;                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return RunTests(tc, argc, argv);                                                           \
    }
