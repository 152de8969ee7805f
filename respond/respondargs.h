#pragma once

#include "headless/linkoptions.h"

#include <QString>
#include <QStringList>

#include <variant>

// What `vexlin respond` was asked to do: its link, and the rest.
struct SRespondArgs : SLinkOption {
    QString strRules;
    bool bAgain = false; // --listen: take the next caller after one leaves
    int nCount = 0;      // end after so many answers; 0: no end
    int nDurationMs = 0; // end after so long; 0: no end
    QString strRxLog;
    QString strTxLog;
    bool bHelp = false;
};

// Reads the arguments that follow "respond"; the reason of a usage error. "--help" anywhere asks
// for the usage only. Options take their value as the next argument or after "=".
[[nodiscard]] std::variant<SRespondArgs, QString> ParseRespondArgs(const QStringList& args);

// The usage text, ending in a line break.
[[nodiscard]] QString RespondUsage();
