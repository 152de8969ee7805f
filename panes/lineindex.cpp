/*
 * Maps between line numbers and positions in a text split at LF. Build stores just a stride while
 * the line feeds are evenly spaced, and falls back to a list of line starts at the first that is
 * not. The lookups choose by m_nStride: 0 means the list, or a single line when that is empty.
 */
#include "panes/lineindex.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Offset of the next LF at or after nFrom, or -1.
int FindLineFeed(const QByteArray& text, int nFrom) {
    const char* pBegin = text.constData();
    const auto* pFound =
        static_cast<const char*>(std::memchr(pBegin + nFrom, '\n', text.size() - nFrom));
    return pFound == nullptr ? -1 : static_cast<int>(pFound - pBegin);
}

} // namespace

void CLineIndex::Build(const QByteArray& text) {
    // Positions are ints, so a text too long for them is indexed as empty.
    m_text = text.size() > std::numeric_limits<int>::max() ? QByteArray() : text;
    m_starts.clear();
    m_starts.shrink_to_fit();
    m_nLineCount = 1;
    m_nMaxLineLength = 0;
    const int nFirstEnd = FindLineFeed(m_text, 0);
    m_nStride = nFirstEnd < 0 ? 0 : nFirstEnd + 1;
    int nStart = m_nStride;
    // Uniform lines: each next LF must stand exactly one stride further on.
    while (m_nStride != 0) {
        const int nEnd = FindLineFeed(m_text, nStart);
        if (nEnd < 0) {
            break;
        }
        // With line feeds at 2, 5 and 9 the stride is 3; the search from 6 expects 8 but finds 9,
        // so the list takes over with 0, 3 and 6, and ScanFrom adds 10.
        if (nEnd != nStart + m_nStride - 1) {
            SwitchToList(nStart);
            ScanFrom(nStart);
            break;
        }
        nStart = nEnd + 1;
    }
    if (m_nStride != 0) {
        m_nLineCount = nStart / m_nStride + 1;
    }
    for (int nLine : {0, m_nLineCount - 1}) {
        m_nMaxLineLength = std::max(m_nMaxLineLength, LineLength(nLine));
    }
}

void CLineIndex::SwitchToList(int nStart) {
    m_starts.reserve(static_cast<std::size_t>(nStart / m_nStride) + 1);
    for (int nLineStart = 0; nLineStart <= nStart; nLineStart += m_nStride) {
        m_starts.push_back(nLineStart);
    }
    m_nStride = 0;
}

void CLineIndex::ScanFrom(int nStart) {
    for (int nEnd = FindLineFeed(m_text, nStart); nEnd >= 0;
         nEnd = FindLineFeed(m_text, nEnd + 1)) {
        m_starts.push_back(nEnd + 1);
    }
    // Must be set before the loop below, because LineLength clamps its line number to this count.
    m_nLineCount = static_cast<int>(m_starts.size());
    for (int nLine = 0; nLine < m_nLineCount; ++nLine) {
        m_nMaxLineLength = std::max(m_nMaxLineLength, LineLength(nLine));
    }
}

int CLineIndex::LineStart(int nLine) const {
    nLine = std::clamp(nLine, 0, m_nLineCount - 1);
    return m_nStride != 0 ? nLine * m_nStride : (m_starts.empty() ? 0 : m_starts[nLine]);
}

int CLineIndex::LineEnd(int nLine) const {
    return nLine + 1 < m_nLineCount ? LineStart(nLine + 1) : Length();
}

int CLineIndex::LineLength(int nLine) const {
    nLine = std::clamp(nLine, 0, m_nLineCount - 1);
    const int nStart = LineStart(nLine);
    int nEnd = LineEnd(nLine);
    if (nEnd > nStart && m_text.at(nEnd - 1) == '\n') {
        --nEnd;
        if (nEnd > nStart && m_text.at(nEnd - 1) == '\r') {
            --nEnd;
        }
    }
    return nEnd - nStart;
}

int CLineIndex::LineFromPos(int nPos) const {
    nPos = std::clamp(nPos, 0, Length());
    if (m_nStride != 0) {
        // A last line without LF may be longer than the stride, so the quotient can pass it:
        // stride 3, two lines and position 8 give 2, cut to 1.
        return std::min(nPos / m_nStride, m_nLineCount - 1);
    }
    if (m_starts.empty()) {
        return 0;
    }
    // With starts 0, 3, 6, 10 and position 5, the first start above 5 has index 2, so the line is
    // 1.
    const auto it = std::upper_bound(m_starts.begin(), m_starts.end(), nPos);
    return static_cast<int>(it - m_starts.begin()) - 1;
}
