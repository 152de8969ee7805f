#pragma once

#include "steps/step.h"

#include <QString>

#include <span>
#include <variant>

// Why a step cannot be made of what was written, and where: the index of the first character of
// the argument that cannot be read (0-based), and the reason, which follows the step's name
// ("needs a file name"). In a pattern the reason is a pattern's ("unknown field [crc17]"), and
// the column matters.
struct SStepError {
    qsizetype nIndex = 0;
    QString strReason;
    bool bInPattern = false;
};

// The names of the steps ("send-hex", "wait"); a repeat is none.
[[nodiscard]] std::span<const char* const> StepNames();
// Whether strName is one of StepNames().
[[nodiscard]] bool IsStepName(const QString& strName);

// The step that strName with its argument strArg makes, numbered nNumber. A file named relative
// to strBaseDir is taken there; with no strBaseDir, as it is written.
[[nodiscard]] std::variant<SStep, SStepError>
MakeStep(const QString& strName, const QString& strArg, int nNumber, const QString& strBaseDir);

// The rounds of a repeat, from strArg: none, with the reason, when it is not a count.
[[nodiscard]] std::variant<int, SStepError> RepeatRounds(const QString& strArg);
