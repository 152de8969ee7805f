/*
 * Finds the line starts once, on construction, and answers the line queries from that list. Line
 * numbers out of range are pulled to the nearest line, and LineFromPos does the same for
 * positions.
 */
#pragma once

#include "panes/textsource.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

// A text held whole, as a text source for the tests of what reads any source and as the plain
// answer that a view must give. Lines end with LF; a CR before it belongs to the line break.
class CHeldText : public CTextSource {
public:
    // A text that ends in LF gets a last, empty line: "a\n" gives the starts 0 and 2.
    explicit CHeldText(QByteArray text) : m_text(std::move(text)) {
        for (qsizetype n = 0; n < m_text.size(); ++n) {
            if (m_text.at(n) == '\n') {
                m_starts.push_back(n + 1);
            }
        }
    }

    [[nodiscard]] std::int64_t Length() const override { return m_text.size(); }
    [[nodiscard]] std::int64_t LineCount() const override {
        return static_cast<std::int64_t>(m_starts.size());
    }
    [[nodiscard]] std::int64_t LineStart(std::int64_t nLine) const override {
        return m_starts[static_cast<std::size_t>(ClampLine(nLine))];
    }
    [[nodiscard]] std::int64_t LineLength(std::int64_t nLine) const override {
        nLine = ClampLine(nLine);
        const std::int64_t nStart = LineStart(nLine);
        std::int64_t nEnd = LineEnd(nLine);
        for (const char chBreak : {'\n', '\r'}) {
            if (nEnd > nStart && nLine + 1 < LineCount() && m_text.at(nEnd - 1) == chBreak) {
                --nEnd;
            }
        }
        return nEnd - nStart;
    }
    [[nodiscard]] std::int64_t LineFromPos(std::int64_t nPos) const override {
        nPos = std::clamp<std::int64_t>(nPos, 0, Length());
        return std::upper_bound(m_starts.begin(), m_starts.end(), nPos) - m_starts.begin() - 1;
    }
    [[nodiscard]] std::int64_t MaxLineLength() const override {
        std::int64_t nLongest = 0;
        for (std::int64_t nLine = 0; nLine < LineCount(); ++nLine) {
            nLongest = std::max(nLongest, LineLength(nLine));
        }
        return nLongest;
    }
    // The caller must keep the range inside the text; nothing is clamped here.
    void Read(std::int64_t nPos, std::int64_t nCount, char* pOut) const override {
        std::memcpy(pOut, m_text.constData() + nPos, static_cast<std::size_t>(nCount));
    }

private:
    [[nodiscard]] std::int64_t ClampLine(std::int64_t nLine) const {
        return std::clamp<std::int64_t>(nLine, 0, LineCount() - 1);
    }

    QByteArray m_text;
    // Ascending and never empty: the leading 0 gives an empty text its one line.
    std::vector<std::int64_t> m_starts{0};
};
