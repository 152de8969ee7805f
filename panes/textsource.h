#pragma once

#include <QByteArray>

#include <cstdint>

// What an edit shows: a read-only Latin-1 text in lines, read by range so that nothing has to
// hold it whole. Positions are character offsets (CR LF counting as two); a text of n line
// breaks has n + 1 lines, an empty text one empty line. Every query clamps what it is given.
class CTextSource {
public:
    virtual ~CTextSource() = default;

    [[nodiscard]] virtual std::int64_t Length() const = 0;
    [[nodiscard]] virtual std::int64_t LineCount() const = 0;
    [[nodiscard]] virtual std::int64_t LineStart(std::int64_t nLine) const = 0;
    // The characters of the line that show: without the LF or CR LF that ends it.
    [[nodiscard]] virtual std::int64_t LineLength(std::int64_t nLine) const = 0;
    // The line that holds nPos (a position right after a line break opens the next line).
    [[nodiscard]] virtual std::int64_t LineFromPos(std::int64_t nPos) const = 0;
    // The longest LineLength of all lines.
    [[nodiscard]] virtual std::int64_t MaxLineLength() const = 0;
    // Writes characters [nPos, nPos + nCount), which lie within the text, to pOut.
    virtual void Read(std::int64_t nPos, std::int64_t nCount, char* pOut) const = 0;

    // Characters [nStart, nEnd), clamped to the text; empty when memory runs out.
    [[nodiscard]] QByteArray Chars(std::int64_t nStart, std::int64_t nEnd) const;
    // The character at nPos, which lies within the text.
    [[nodiscard]] char At(std::int64_t nPos) const;
    // Where line nLine ends: after its line break, or at the end of the text for the last line.
    [[nodiscard]] std::int64_t LineEnd(std::int64_t nLine) const;
};
