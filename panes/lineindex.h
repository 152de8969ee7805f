#pragma once

#include <QByteArray>

#include <vector>

// The line starts of a text whose lines end with LF (CR LF counting as two characters of the
// line it ends). A text of n line feeds has n + 1 lines; an empty text has one empty line. When
// every line but the last has the same length, as in a pane's texts, only that length is kept,
// so indexing a large text costs one scan and no memory per line.
class CLineIndex {
public:
    // Indexes text (shared, not copied). Texts longer than INT_MAX characters are indexed as
    // empty, because positions are int.
    void Build(const QByteArray& text);

    [[nodiscard]] const QByteArray& Text() const { return m_text; }
    [[nodiscard]] int Length() const { return static_cast<int>(m_text.size()); }
    [[nodiscard]] int LineCount() const { return m_nLineCount; }
    [[nodiscard]] int LineStart(int nLine) const;
    // The characters of the line that show: without the LF or CR LF that ends it.
    [[nodiscard]] int LineLength(int nLine) const;
    // The line that holds position nPos (0..Length(); a position right after an LF opens the next
    // line); positions out of range are clamped.
    [[nodiscard]] int LineFromPos(int nPos) const;
    // The longest LineLength of all lines.
    [[nodiscard]] int MaxLineLength() const { return m_nMaxLineLength; }

private:
    void SwitchToList(int nStart);
    void ScanFrom(int nStart);
    [[nodiscard]] int LineEnd(int nLine) const;

    QByteArray m_text;
    int m_nLineCount = 1;
    int m_nStride = 0;         // length of every line but the last, LF included; 0: use m_starts
    std::vector<int> m_starts; // start of every line, when the lines differ in length
    int m_nMaxLineLength = 0;
};
