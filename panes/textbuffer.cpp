/*
 * Answers line and position queries from the line index, after bringing the 64-bit arguments into
 * the range its int parameters can take.
 */
#include "panes/textbuffer.h"

#include <algorithm>
#include <cstring>

int CTextBuffer::ClampLine(std::int64_t nLine) const {
    // Needs an index with at least one line: std::clamp requires an upper bound not below 0.
    return static_cast<int>(std::clamp<std::int64_t>(nLine, 0, m_lines.LineCount() - 1));
}

std::int64_t CTextBuffer::LineStart(std::int64_t nLine) const {
    return m_lines.LineStart(ClampLine(nLine));
}

std::int64_t CTextBuffer::LineLength(std::int64_t nLine) const {
    return m_lines.LineLength(ClampLine(nLine));
}

std::int64_t CTextBuffer::LineFromPos(std::int64_t nPos) const {
    return m_lines.LineFromPos(static_cast<int>(std::clamp<std::int64_t>(nPos, 0, Length())));
}

void CTextBuffer::Read(std::int64_t nPos, std::int64_t nCount, char* pOut) const {
    // Nothing is clamped here: the range must lie within the text, and pOut must have room for
    // nCount bytes.
    std::memcpy(pOut, m_lines.Text().constData() + nPos, static_cast<std::size_t>(nCount));
}
