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
// text given), and why, in a few words ("unknown field \"[crc17]\""). For a regex, where and why
// QRegularExpression says.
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
    // start matched before the pattern could go no further, on the way that came furthest; a
    // token other than plain bytes counts from its start (for a regex, the longest start that
    // could still have become a match).
    qsizetype nLength = 0;
    // Matched: the captures that the match made (only the new ones).
    CCaptures captures;
    // NeedMore and Mismatch: the pattern at nLength as written, with a computed value where there
    // is one ("03", "[crc16-modbus] = 41 D8", "<tid> = 00 01", "[len8] = 02 or more", "2 more
    // bytes that the length field counts"); for a regex, the regex.
    QString strWanted;
};

class CPatternImpl;

// One pattern of the check language, read once and used many times; copies share the read form.
//
// Hex: tokens with or without blanks (spaces, tabs, commas, line breaks) between them.
//  - "HH": one byte, written as typed hex entry takes it ("01 02 ff", "0x01,0x02", "0102FF").
//  - "??": any one byte.
//  - "*": any run of bytes, the shortest that lets the rest match; at the end of a pattern it
//    matches nothing, unless a length field sizes the rest.
//  - "[NAME]", a computed field, the name in any case. Checksums over the step's bytes from its
//    start up to the field (earlier fields included): crc16-modbus (2 bytes, low first),
//    crc16-ccitt (CRC-16/CCITT-FALSE, 2 bytes, high first), crc32 (IEEE, 4 bytes, low first),
//    sum8, xor8, lrc8 (the two's complement of sum8). Lengths of the step's bytes after the field
//    to the end of the step: len8, len16be, len16le.
//  - "<NAME:N>": captures the next N bytes (N from 1). "<NAME:*>" captures a run as "*" does; it
//    must stand directly before a byte ("<line:*> 0D 0A"). Captures are for expects only.
//  - "<NAME>": the bytes that NAME captured, earlier in this pattern or else in an earlier step.
//  NAME is a letter or "_" and up to 31 more letters, digits or "_" (as a regex group's name), in
//  the case as written.
// Text: exact bytes, the characters as UTF-8 with the escapes of typed text; no wildcards.
// Regex: QRegularExpression (its default options) over the bytes as Latin-1 text, anchored at the
// first byte. Its named groups that took part capture, as Latin-1 bytes.
//
// Match is made to be asked again as the bytes grow, and its answer does not depend on how they
// came. Matched is the shortest match from the start. In an expect, a checksum's bytes must be the
// value over the bytes before it, and a length field's value says how many bytes the rest of the
// pattern takes ("[len16be] 12 34 *" takes exactly as many as the field says); a value that the
// rest cannot take is a Mismatch at the field. A regex is Matched as soon as it has a complete
// match, even one that more bytes would have made longer, so end it with what ends the reply.
class CPattern {
public:
    [[nodiscard]] static std::variant<CPattern, SPatternError> FromHex(QStringView text);
    [[nodiscard]] static std::variant<CPattern, SPatternError> FromText(QStringView text);
    [[nodiscard]] static std::variant<CPattern, SPatternError> FromRegex(QStringView text);
    // The exact bytes given.
    [[nodiscard]] static CPattern FromBytes(const QByteArray& bytes);

    // The bytes to send: literal bytes as they are, captures put in, computed fields computed
    // (the lengths first, then the checksums in order, so that a checksum covers the lengths).
    // The reason, when the pattern cannot be sent: a wildcard, a capture, a regex, a name that
    // nothing captured ("<tid> was not captured"), a length that its field cannot hold.
    [[nodiscard]] std::variant<QByteArray, QString> Build(const CCaptures& captures) const;
    // Matches the pattern against bytes from their start; captures holds what earlier steps
    // captured, for "<NAME>".
    [[nodiscard]] SPatternMatch Match(QByteArrayView bytes, const CCaptures& captures) const;
    // The pattern as it was given; empty for FromBytes.
    [[nodiscard]] const QString& Text() const;

private:
    explicit CPattern(std::shared_ptr<const CPatternImpl> pImpl);
    // The pattern of a read form, or the reason it could not be read.
    [[nodiscard]] static std::variant<CPattern, SPatternError>
    Made(std::variant<std::shared_ptr<const CPatternImpl>, SPatternError> read);
    std::shared_ptr<const CPatternImpl> m_pImpl;
};
