#pragma once

#include "headless/linkoptions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <variant>
#include <vector>

// One step of a check run: bytes to send or to expect, given inline (already parsed) or as a file
// that is read when the run starts.
struct SCheckStep {
    enum class EKind { Send, Expect };
    EKind kind = EKind::Send;
    QString strFile;  // empty when the bytes were given inline
    QByteArray bytes; // the inline bytes, or the file's once read
};

// What `vexlin check` was asked to do: its link, and the rest.
struct SCheckArgs : SLinkOption {
    std::vector<SCheckStep> steps;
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
