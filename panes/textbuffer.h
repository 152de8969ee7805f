/*
 * Presents a text and its line index as a text source. Both live in one member, so lengths, lines
 * and characters are answered from the same text; the constructor builds the index and the queries
 * only read it.
 */
#pragma once

#include "panes/lineindex.h"
#include "panes/textsource.h"

// A text source over a text held in memory (shared, not copied), for texts set as a whole.
class CTextBuffer : public CTextSource {
public:
    // Build runs for the default empty text too, so a fresh buffer can be queried at once.
    explicit CTextBuffer(const QByteArray& text = {}) { m_lines.Build(text); }

    [[nodiscard]] const QByteArray& Text() const { return m_lines.Text(); }

    [[nodiscard]] std::int64_t Length() const override { return m_lines.Length(); }
    [[nodiscard]] std::int64_t LineCount() const override { return m_lines.LineCount(); }
    [[nodiscard]] std::int64_t LineStart(std::int64_t nLine) const override;
    [[nodiscard]] std::int64_t LineLength(std::int64_t nLine) const override;
    [[nodiscard]] std::int64_t LineFromPos(std::int64_t nPos) const override;
    [[nodiscard]] std::int64_t MaxLineLength() const override { return m_lines.MaxLineLength(); }
    void Read(std::int64_t nPos, std::int64_t nCount, char* pOut) const override;

private:
    [[nodiscard]] int ClampLine(std::int64_t nLine) const;

    CLineIndex m_lines;
};
