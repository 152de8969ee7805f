/*
 * Computes a pane's hex or ASCII text on demand from the byte buffer, without storing any text.
 * Length and line queries are arithmetic on the byte count, while Read renders one line at a time
 * into a local array and copies the wanted part out. Both kinds share this code and differ in line
 * width, characters per line and rendering. The buffer is looked at anew in each query, so
 * positions obtained before the bytes changed may no longer fit.
 */
#include "panes/paneviews.h"

#include "panes/panelayout.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

struct CTables {
    std::array<std::array<char, 2>, 256> hex{};
    std::array<char, 256> ascii{};
};

constexpr CTables MakeTables() {
    constexpr char kDigits[] = "0123456789ABCDEF";
    CTables tables;
    for (int n = 0; n < 256; ++n) {
        tables.hex[n] = {kDigits[n >> 4], kDigits[n & 0xF]};
        tables.ascii[n] = CPaneLayout::AsciiChar(static_cast<std::uint8_t>(n));
    }
    return tables;
}

constexpr CTables kTables = MakeTables();
constexpr int kLineBreak = 2; // CR LF

} // namespace

std::int64_t CPaneView::Length() const {
    if (!m_pBytes) {
        return 0;
    }
    const std::uint32_t nBytes = m_pBytes->GetLength();
    return static_cast<std::int64_t>(m_kind == EKind::Hex ? CPaneLayout::HexLength(nBytes)
                                                          : CPaneLayout::AsciiLength(nBytes));
}

std::int64_t CPaneView::LineCount() const {
    return m_pBytes ? static_cast<std::int64_t>(CPaneLayout::LineCount(m_pBytes->GetLength())) : 1;
}

std::int64_t CPaneView::ClampLine(std::int64_t nLine) const {
    return std::clamp<std::int64_t>(nLine, 0, LineCount() - 1);
}

std::int64_t CPaneView::LineStart(std::int64_t nLine) const {
    return ClampLine(nLine) * LineWidth();
}

std::int64_t CPaneView::LineLength(std::int64_t nLine) const {
    if (!m_pBytes) {
        return 0;
    }
    nLine = ClampLine(nLine);
    // The last line may be short or empty: 16 bytes make two lines, the second with 0 bytes, which
    // shows 0 ASCII characters or the hex text's one leading space.
    const std::int64_t nLineBytes = std::min<std::int64_t>(
        ByteCount() - nLine * CPaneLayout::kBytesPerLine, CPaneLayout::kBytesPerLine);
    return CharsOfLine(static_cast<int>(nLineBytes));
}

std::int64_t CPaneView::LineFromPos(std::int64_t nPos) const {
    return ClampLine(std::clamp<std::int64_t>(nPos, 0, Length()) / LineWidth());
}

std::int64_t CPaneView::MaxLineLength() const {
    return ByteCount() >= CPaneLayout::kBytesPerLine ? LineWidth() - kLineBreak : LineLength(0);
}

void CPaneView::Read(std::int64_t nPos, std::int64_t nCount, char* pOut) const {
    if (nCount <= 0) {
        return;
    }
    // The range must lie within Length(). Without a buffer that allows only an empty range, which
    // has already returned above.
    const std::uint8_t* pBytes = m_pBytes->GetData();
    const std::uint32_t nBytes = ByteCount();
    std::array<char, CPaneLayout::kHexLineWidth> line{};
    const int nWidth = LineWidth();
    while (nCount > 0) {
        const std::int64_t nLine = nPos / nWidth;
        const int nColumn = static_cast<int>(nPos % nWidth);
        const std::uint64_t nFirst = static_cast<std::uint64_t>(nLine) * CPaneLayout::kBytesPerLine;
        const int nLineBytes =
            static_cast<int>(std::min<std::uint64_t>(nBytes - nFirst, CPaneLayout::kBytesPerLine));
        RenderLine(pBytes + nFirst, nLineBytes, line.data());
        const int nTaken = static_cast<int>(std::min<std::int64_t>(nCount, nWidth - nColumn));
        std::memcpy(pOut, line.data() + nColumn, static_cast<std::size_t>(nTaken));
        pOut += nTaken;
        nPos += nTaken;
        nCount -= nTaken;
    }
}

int CPaneView::LineWidth() const {
    return m_kind == EKind::Hex ? CPaneLayout::kHexLineWidth : CPaneLayout::kAsciiLineWidth;
}

int CPaneView::CharsOfLine(int nBytes) const {
    if (m_kind == EKind::Ascii) {
        return nBytes;
    }
    // The general formula would count a group space after the sixteenth byte and give 53; the CR
    // stands there instead, so a full line shows 52.
    return nBytes == CPaneLayout::kBytesPerLine
               ? CPaneLayout::kHexLineWidth - kLineBreak
               : 1 + CPaneLayout::kHexCellWidth * nBytes + nBytes / CPaneLayout::kBytesPerGroup;
}

void CPaneView::RenderLine(const std::uint8_t* pLine, int nBytes, char* pOut) const {
    if (m_kind == EKind::Ascii) {
        for (int n = 0; n < nBytes; ++n) {
            pOut[n] = kTables.ascii[pLine[n]];
        }
    } else {
        pOut[0] = ' ';
        char* pCell = pOut + 1;
        for (int n = 0; n < nBytes; ++n) {
            const auto& digits = kTables.hex[pLine[n]];
            pCell[0] = digits[0];
            pCell[1] = digits[1];
            pCell[2] = ' ';
            pCell[3] = ' '; // the group space after a fourth byte; otherwise the next cell's digit
            pCell += CPaneLayout::kHexCellWidth + ((n + 1) % CPaneLayout::kBytesPerGroup == 0);
        }
    }
    // Must follow the cells, because in the hex text the CR overwrites the group space written
    // after the sixteenth byte.
    if (nBytes == CPaneLayout::kBytesPerLine) {
        pOut[LineWidth() - 2] = '\r';
        pOut[LineWidth() - 1] = '\n';
    }
}
