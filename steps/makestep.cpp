/*
 * Makes an SStep from a step's name and argument, and reads the round count of a repeat. The name
 * alone decides whether the argument is a time, a file name or an inline pattern. MakeStep does
 * not verify the name, so it has to be one that IsStepName accepts. Errors come back as values
 * without the step's name, which the caller puts in front.
 */
#include "steps/makestep.h"

#include "pattern/pattern.h"

#include <QDir>

#include <algorithm>
#include <array>
#include <optional>

namespace {

using Made = std::variant<SStep, SStepError>;

// A name added here also needs its case in MakeStep, because what no case there picks out is read
// as a regex to expect.
constexpr std::array kNames{"send",       "send-hex",    "send-text",    "expect",
                            "expect-hex", "expect-text", "expect-regex", "wait"};

// One hour in milliseconds.
constexpr int kMostWaitMs = 3'600'000;
constexpr int kMostRounds = 1'000'000'000;

// The pattern of a step written inline, by the end of the step's name: "-hex", "-text", "-regex".
std::variant<CPattern, SPatternError> Pattern(const QString& strName, const QString& strArg) {
    if (strName.endsWith(QLatin1String("-hex"))) {
        return CPattern::FromHex(strArg);
    }
    if (strName.endsWith(QLatin1String("-text"))) {
        return CPattern::FromText(strArg);
    }
    return CPattern::FromRegex(strArg);
}

// A whole number from nLeast to nMost, as written in strArg.
std::optional<int> Count(const QString& strArg, int nLeast, int nMost) {
    bool bOk = false;
    const int nValue = strArg.toInt(&bOk);
    // toInt clears bOk for text that is no number or does not fit an int, but it accepts a leading
    // plus, hence the extra test. The limits are inclusive: 0 passes for a wait and fails for a
    // repeat.
    if (!bOk || nValue < nLeast || nValue > nMost || strArg.startsWith(u'+')) {
        return std::nullopt;
    }
    return nValue;
}

} // namespace

std::span<const char* const> StepNames() {
    return kNames;
}

bool IsStepName(const QString& strName) {
    return std::any_of(kNames.begin(), kNames.end(), [&strName](const char* pszName) {
        return strName == QLatin1String(pszName);
    });
}

Made MakeStep(const QString& strName, const QString& strArg, int nNumber,
              const QString& strBaseDir) {
    SStep step;
    step.strName = strName;
    step.strArg = strArg;
    step.nNumber = nNumber;
    if (strName == QLatin1String("wait")) {
        const std::optional<int> nMs = Count(strArg, 0, kMostWaitMs);
        if (!nMs) {
            return SStepError{0,
                              QStringLiteral("needs milliseconds from 0, not \"%1\"").arg(strArg)};
        }
        step.kind = SStep::EKind::Wait;
        step.nMs = *nMs;
        return step;
    }
    step.kind =
        strName.startsWith(QLatin1String("send")) ? SStep::EKind::Send : SStep::EKind::Expect;
    if (strName == QLatin1String("send") || strName == QLatin1String("expect")) {
        if (strArg.isEmpty()) {
            return SStepError{0, QStringLiteral("needs a file name")};
        }
        // filePath leaves an absolute name as it is. The file is not looked at here, and strArg
        // keeps the name as written for the step's label.
        step.strFile = strBaseDir.isEmpty() ? strArg : QDir(strBaseDir).filePath(strArg);
        return step;
    }
    auto pattern = Pattern(strName, strArg);
    if (const auto* pError = std::get_if<SPatternError>(&pattern)) {
        // Only a pattern error carries a position inside the argument; the other errors concern
        // the argument as a whole and use index 0.
        return SStepError{pError->nIndex, pError->strReason, true};
    }
    step.pattern = std::get<CPattern>(std::move(pattern));
    return step;
}

std::variant<int, SStepError> RepeatRounds(const QString& strArg) {
    if (const std::optional<int> nRounds = Count(strArg, 1, kMostRounds)) {
        return *nRounds;
    }
    return SStepError{0, QStringLiteral("needs a count from 1, not \"%1\"").arg(strArg)};
}
