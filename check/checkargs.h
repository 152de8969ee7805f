#pragma once

#include "steps/step.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <variant>

// What `vexlin check` was asked to do.
struct SCheckArgs {
    enum class ELink { Tcp, Listen, Serial };
    ELink link = ELink::Tcp;
    QString strLinkArg; // as given after --tcp, --listen or --serial
    QString strHost;    // --tcp
    std::uint16_t nPort = 0;
    QString strDevice; // --serial
    QString strLineSettings = QStringLiteral("4800,E,7,1");
    // In their order; with --repeat, all of them inside one repeat.
    StepList steps;
    int nTimeoutMs = 5000;
    int nSettleMs = 100;
    QString strRxLog;
    QString strTxLog;
    QString strJUnit;
    QString strName; // the link argument unless --name is given
    bool bHelp = false;
};

// A usage error: the one-line reason given to the user.
struct SUsageError {
    QString strReason;
};

// Reads the arguments that follow "check". "--help" anywhere asks for the usage only. Options
// take their value as the next argument or after "=" ("--timeout=2").
[[nodiscard]] std::variant<SCheckArgs, SUsageError> ParseCheckArgs(const QStringList& args);

// The usage text, ending in a line break.
[[nodiscard]] QString CheckUsage();
