#pragma once

#include "pattern/checksums.h"
#include "pattern/pattern.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <variant>
#include <vector>

// One piece of a read hex or text pattern.
struct SPatternToken {
    enum class EKind {
        Literal,    // the bytes of literal (neighbouring bytes of the text make one token)
        AnyByte,    // "??"
        AnyRun,     // "*"
        Field,      // "[NAME]"
        Capture,    // "<NAME:N>": nCount bytes
        CaptureRun, // "<NAME:*>": a run, always followed by a Literal
        Insert,     // "<NAME>"
    };
    EKind kind = EKind::Literal;
    QByteArray literal;
    EField field = EField::Sum8;
    QString strName;
    qsizetype nCount = 0;
    QString strText;      // as written, for what a failed match wanted
    qsizetype nIndex = 0; // where it starts in the text
};
using CPatternTokens = std::vector<SPatternToken>;

// Reads the hex pattern language (see CPattern).
[[nodiscard]] std::variant<CPatternTokens, SPatternError> ParseHexPattern(QStringView text);
// Reads typed text with its escapes as one literal.
[[nodiscard]] std::variant<CPatternTokens, SPatternError> ParseTextPattern(QStringView text);
// One literal of the bytes, or nothing for no bytes.
[[nodiscard]] CPatternTokens LiteralTokens(const QByteArray& bytes);
