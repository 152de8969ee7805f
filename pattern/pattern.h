#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <map>
#include <memory>
#include <variant>

// The bytes captured so far in a run, by name: <tid:2> captures, <tid> puts them in again.
using CCaptures = std::map<QString, QByteArray>;

// Where a pattern cannot be read: the index of the first character that cannot (0-based, in the
// text given), and why, in a few words ("unknown field [crc17]").
struct SPatternError {
    qsizetype nIndex = 0;
    QString strReason;
};

// What a pattern makes of the bytes that came so far.
struct SPatternMatch {
    enum class EResult {
        Matched,  // the bytes from the start match; nLength of them are the match
        NeedMore, // no match yet, but more bytes could make one
        Mismatch, // no bytes that could still come make one
    };
    EResult result = EResult::NeedMore;
    // Matched: the bytes that the match consumes. NeedMore and Mismatch: how many bytes from the
    // start matched before the pattern could go no further (for a regex, the longest start that
    // could still have become a match).
    qsizetype nLength = 0;
    // Matched: the captures that the match made (only the new ones).
    CCaptures captures;
    // Mismatch: the pattern at nLength as written, with a computed value where there is one
    // ("03", "[crc16-modbus] = 41 D8", "<tid> = 00 01", "end of pattern").
    QString strWanted;
};

class CPatternImpl;

// One pattern of the check language, read once and used many times; copies share the read form.
//  - hex: pairs of hex digits as in typed entry ("01 02 ff", "0x01,0x02", "0102FF"), plus
//    "??" any one byte, "*" any run of bytes (the shortest that lets the rest match), "[NAME]" a
//    computed field (crc16-modbus, crc16-ccitt, crc32, sum8, xor8, lrc8 over the step's bytes
//    before it; len8, len16be, len16le of the bytes after it to the end of the step), "<NAME:N>"
//    and "<NAME:*>" captures (expect only), and "<NAME>" the bytes captured earlier;
//  - text: exact bytes, with the escapes of typed text; no wildcards;
//  - regex: a regular expression over the bytes as Latin-1 text, anchored at the first byte;
//    its named groups capture.
class CPattern {
public:
    [[nodiscard]] static std::variant<CPattern, SPatternError> FromHex(QStringView text);
    [[nodiscard]] static std::variant<CPattern, SPatternError> FromText(QStringView text);
    [[nodiscard]] static std::variant<CPattern, SPatternError> FromRegex(QStringView text);
    // The exact bytes given.
    [[nodiscard]] static CPattern FromBytes(const QByteArray& bytes);

    // The bytes to send: literal bytes as they are, captures put in, computed fields computed.
    // The reason, when the pattern cannot be sent: a wildcard, a capture, a regex, or a name that
    // nothing captured ("<tid> was not captured").
    [[nodiscard]] std::variant<QByteArray, QString> Build(const CCaptures& captures) const;
    // Matches the pattern against bytes from their start; captures holds what earlier steps
    // captured, for "<NAME>".
    [[nodiscard]] SPatternMatch Match(QByteArrayView bytes, const CCaptures& captures) const;
    // The pattern as it was given.
    [[nodiscard]] const QString& Text() const;

private:
    explicit CPattern(std::shared_ptr<const CPatternImpl> pImpl);
    std::shared_ptr<const CPatternImpl> m_pImpl;
};
