/*
 * Words the position line of a pane: byte offsets and the data length go in, a finished QString
 * comes out, and nothing is kept between calls.
 */
#include "panes/paneposition.h"

#include <algorithm>

namespace {

QString Offset(std::uint32_t nByte) {
    return QStringLiteral("0x%1 (%2)")
        .arg(QString::number(nByte, 16).toUpper(), QString::number(nByte));
}

} // namespace

QString CPanePosition::Text(std::uint32_t nSelStart, std::uint32_t nSelEnd, std::uint32_t nLength) {
    if (nLength == 0) {
        return {};
    }
    // The ends may come in either order or lie past the data: 20 and 4 with length 10 become 4 and
    // 10, "Selected 6 bytes at 0x4 (4)".
    const std::uint32_t nStart = std::min({nSelStart, nSelEnd, nLength});
    const std::uint32_t nEnd = std::min(std::max(nSelStart, nSelEnd), nLength);
    if (nStart == nEnd) {
        return QStringLiteral("Caret at ") + Offset(nStart);
    }
    const std::uint32_t nCount = nEnd - nStart;
    return QStringLiteral("Selected %1 %2 at ")
               .arg(QString::number(nCount),
                    nCount == 1 ? QStringLiteral("byte") : QStringLiteral("bytes")) +
           Offset(nStart);
}
