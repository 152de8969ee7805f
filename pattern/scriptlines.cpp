/*
 * Splits the bytes of a script file into lines with a name and an argument. ReadScriptLines cuts
 * at each LF, checks the line's bytes with FirstBadUtf8 and only then decodes it for ReadLine, so
 * that bad bytes are reported at their place instead of turning into replacement characters. The
 * first error ends the reading and drops the lines read before it.
 */
#include "pattern/scriptlines.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace {
// How many bytes the sequence that starts with nLead takes, or 0 when no sequence starts so.
qsizetype SequenceLength(std::uint8_t nLead) {
    if (nLead < 0x80) {
        return 1;
    }
    // The lead byte of an n-byte sequence has n one bits and then a zero: 0xC3 >> 5 is 6, which
    // equals (0xFF >> 5) - 1, so it takes 2 bytes.
    for (qsizetype nLength = 2; nLength <= 4; ++nLength) {
        const int nShift = 7 - int(nLength);
        if (nLead >> nShift == (0xFF >> nShift) - 1) {
            return nLength;
        }
    }
    return 0;
}

// The index of the first byte that does not belong to well-formed UTF-8 (no overlong forms, no
// surrogates, nothing beyond U+10FFFF), or -1.
qsizetype FirstBadUtf8(QByteArrayView bytes) {
    qsizetype n = 0;
    while (n < bytes.size()) {
        const auto nLead = static_cast<std::uint8_t>(bytes[n]);
        const qsizetype nLength = SequenceLength(nLead);
        // A sequence cut off by the end of the bytes is bad as well, and is reported at its lead
        // byte.
        if (nLength == 0 || n + nLength > bytes.size()) {
            return n;
        }
        std::uint32_t nCode = nLength == 1 ? nLead : nLead & (0x7F >> nLength);
        for (qsizetype k = 1; k < nLength; ++k) {
            const auto nNext = static_cast<std::uint8_t>(bytes[n + k]);
            if ((nNext & 0xC0) != 0x80) {
                return n;
            }
            nCode = nCode << 6 | (nNext & 0x3F);
        }
        // Indexed by sequence length. C0 80 decodes to 0, below the 0x80 that two bytes have to
        // reach, so it is refused as overlong.
        static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (nCode < kLeast[nLength] || nCode > 0x10FFFF || (nCode >= 0xD800 && nCode < 0xE000)) {
            return n;
        }
        n += nLength;
    }
    return -1;
}

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

std::optional<SScriptLine> ReadLine(const QString& strLine, int nLine) {
    qsizetype nName = 0;
    while (nName < strLine.size() && IsBlank(strLine[nName])) {
        ++nName;
    }
    if (nName == strLine.size() || strLine[nName] == u'#') {
        return std::nullopt;
    }
    qsizetype nEnd = nName;
    while (nEnd < strLine.size() && !IsBlank(strLine[nEnd])) {
        ++nEnd;
    }
    // For "  send-hex 01" nName is 2, nEnd 10 and nArg 11, which gives columns 3 and 12. When the
    // name ends the line, nArg stops at the line's size and the argument is empty.
    const qsizetype nArg = std::min(nEnd + 1, strLine.size());
    return SScriptLine{nLine, int(nName + 1), int(nArg + 1), strLine.sliced(nName, nEnd - nName),
                       strLine.sliced(nArg)};
}
} // namespace

QString SScriptError::Text(const QString& strFile) const {
    return QStringLiteral("%1:%2:%3: %4").arg(strFile).arg(nLine).arg(nColumn).arg(strReason);
}

std::variant<std::vector<SScriptLine>, SScriptError> ReadScriptLines(QByteArrayView text) {
    if (text.startsWith("\xEF\xBB\xBF")) {
        text = text.sliced(3);
    }
    std::vector<SScriptLine> lines;
    int nLine = 0;
    while (!text.isEmpty()) {
        // Counts the lines that ReadLine skips too, so that the numbers fit the file.
        ++nLine;
        const qsizetype nBreak = text.indexOf('\n');
        QByteArrayView line = nBreak < 0 ? text : text.first(nBreak);
        text = nBreak < 0 ? QByteArrayView() : text.sliced(nBreak + 1);
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        const qsizetype nBad = FirstBadUtf8(line);
        if (nBad >= 0) {
            const auto nColumn = QString::fromUtf8(line.first(nBad)).size() + 1;
            return SScriptError{nLine, int(nColumn), QStringLiteral("not UTF-8 text")};
        }
        if (auto read = ReadLine(QString::fromUtf8(line), nLine)) {
            lines.push_back(std::move(*read));
        }
    }
    return lines;
}
