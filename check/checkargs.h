#pragma once

#include "headless/linkoptions.h"
#include "io/tlssession.h"
#include "steps/step.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <variant>

// What `vexlin check` was asked to do: its link (from --tcp, --listen, --serial or --udp, else
// from the check file), and the rest.
struct SCheckArgs : SLinkOption {
    // In their order, from the command line or the check file; with --repeat, all of them inside
    // one repeat.
    StepList steps;
    int nTimeoutMs = 5000;
    int nSettleMs = 100;
    QString strRxLog;
    QString strTxLog;
    QString strJUnit;
    QString strName; // the link's argument unless --name is given
    bool bHelp = false;
    // --tls with --tcp: the link is a TLS session, checked as --tls-ca, --tls-fingerprint and
    // --tls-name say.
    bool bTls = false;
    STlsOptions tls;
};

// A usage error: the one-line reason given to the user.
struct SUsageError {
    QString strReason;
};

// Reads the arguments that follow "check", and the check file that --file names. "--help"
// anywhere asks for the usage only. Options take their value as the next argument or after "="
// ("--timeout=2"); "--tls" takes none.
[[nodiscard]] std::variant<SCheckArgs, SUsageError> ParseCheckArgs(const QStringList& args);

// The usage text, ending in a line break.
[[nodiscard]] QString CheckUsage();
