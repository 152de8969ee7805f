/*
 * Turns typed text into bytes, either as hex pairs or as characters with escapes. Both parsers
 * walk the input with one index and share ReadHexPair, which reads the digits of a plain pair and
 * of a \x escape alike. The first unreadable place ends the parse through Bad, whose fresh result
 * discards the bytes gathered so far.
 */
#include "common/byteentry.h"

namespace {
std::optional<std::uint8_t> HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<std::uint8_t>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<std::uint8_t>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<std::uint8_t>(c - 'A' + 10);
    }
    return std::nullopt;
}

bool IsHexSeparator(char c) {
    return c == ' ' || c == ',' || c == '\t' || c == '\r' || c == '\n';
}

bool HasHexPrefix(std::string_view text, std::size_t i) {
    return i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X');
}

// Reads the two digits at text[i], text[i + 1]; on failure nBadPos tells where, with nStart as
// the place of an unfinished pair at the end of the input.
struct SPairRead {
    // Meaningful only while nBadPos is unset; a failure at the second digit leaves the first one
    // here.
    std::uint8_t nByte = 0;
    std::optional<std::size_t> nBadPos;
};

// For "0x4" the second digit is missing, so the position is that of the leading 0; for "0x4g" it
// is that of the g.
SPairRead ReadHexPair(std::string_view text, std::size_t i, std::size_t nStart) {
    SPairRead pair;
    for (std::size_t n = i; n < i + 2; ++n) {
        if (n >= text.size()) {
            pair.nBadPos = nStart;
            return pair;
        }
        const auto nDigit = HexDigit(text[n]);
        if (!nDigit) {
            pair.nBadPos = n;
            return pair;
        }
        // The first digit moves up four bits to make way for the second: "4F" gives 0x04, then
        // 0x4F.
        pair.nByte = static_cast<std::uint8_t>(pair.nByte << 4 | *nDigit);
    }
    return pair;
}

SByteEntry Bad(std::size_t nPos) {
    return SByteEntry{{}, nPos};
}

std::optional<char> SimpleEscape(char c) {
    switch (c) {
    case 'r':
        return '\r';
    case 'n':
        return '\n';
    case 't':
        return '\t';
    case '0':
        return '\0';
    case '\\':
        return '\\';
    default:
        return std::nullopt;
    }
}
} // namespace

SByteEntry ParseHexEntry(std::string_view text) {
    SByteEntry entry;
    std::size_t i = 0;
    while (i < text.size()) {
        // Separators are skipped only between pairs, so "1 2" fails at the space.
        if (IsHexSeparator(text[i])) {
            ++i;
            continue;
        }
        const std::size_t nStart = i;
        if (HasHexPrefix(text, i)) {
            i += 2;
        }
        const SPairRead pair = ReadHexPair(text, i, nStart);
        if (pair.nBadPos) {
            return Bad(*pair.nBadPos);
        }
        entry.bytes.push_back(pair.nByte);
        i += 2;
    }
    return entry;
}

SByteEntry ParseTextEntry(std::string_view utf8, std::string_view lineBreak) {
    SByteEntry entry;
    std::size_t i = 0;
    while (i < utf8.size()) {
        if (utf8[i] == '\n') {
            // Only a real LF character is replaced here; the typed escape \n goes through
            // SimpleEscape below.
            entry.bytes.insert(entry.bytes.end(), lineBreak.begin(), lineBreak.end());
            ++i;
            continue;
        }
        if (utf8[i] != '\\') {
            entry.bytes.push_back(static_cast<std::uint8_t>(utf8[i]));
            ++i;
            continue;
        }
        const std::size_t nStart = i;
        if (i + 1 >= utf8.size()) {
            return Bad(nStart);
        }
        // Only a lower-case x starts a hex escape, and it takes exactly two digits: \x414 gives
        // 0x41 and then the character 4.
        if (utf8[i + 1] == 'x') {
            const SPairRead pair = ReadHexPair(utf8, i + 2, nStart);
            if (pair.nBadPos) {
                return Bad(*pair.nBadPos);
            }
            entry.bytes.push_back(pair.nByte);
            i += 4;
            continue;
        }
        const auto cEscaped = SimpleEscape(utf8[i + 1]);
        if (!cEscaped) {
            // An unknown escape is reported at the character after the backslash, not at the
            // backslash.
            return Bad(i + 1);
        }
        entry.bytes.push_back(static_cast<std::uint8_t>(*cEscaped));
        i += 2;
    }
    return entry;
}
