/*
 * Words the result of a comparison as three lines: where the first difference lies and its two
 * values, the two lengths, and how many bytes were compared and differ.
 */
#include "pages/comparereport.h"

#include "panes/datapane.h"

#include <algorithm>

namespace {

// The width is a minimum: 10 at width 2 gives "0x0A", while longer values are not cut. The prefix
// stays outside toUpper to keep its small x.
QString Hex(std::uint64_t nValue, int nWidth) {
    return QStringLiteral("0x") +
           QString::number(nValue, 16).toUpper().rightJustified(nWidth, QLatin1Char('0'));
}

QString Offset(std::uint64_t nOffset) {
    return QStringLiteral("%1 (%2)").arg(nOffset).arg(Hex(nOffset, 1));
}

QString ByteValue(int nByte) {
    // A negative value means that this side had already ended at the offset.
    return nByte < 0 ? QStringLiteral("end of data") : Hex(static_cast<std::uint64_t>(nByte), 2);
}

QString Bytes(std::uint64_t nCount) {
    return nCount == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(nCount);
}

} // namespace

QString DescribeDifference(const CCompareDetail& detail, std::optional<std::uint32_t> nSelStart,
                           std::optional<std::uint64_t> nFileLength) {
    QString place = QStringLiteral("First difference at offset %1").arg(Offset(detail.nFirstDiff));
    if (nSelStart.has_value()) {
        // The sum is formed in 64 bits so that it cannot wrap at 32. A selection from 16 with a
        // difference at 10 names received byte 26 (0x1A).
        place += QStringLiteral(" of the selection (received byte %1)")
                     .arg(Offset(std::uint64_t{*nSelStart} + detail.nFirstDiff));
    }
    // Only the common length can be compared: 5 received against 8 expected gives 5.
    const std::uint32_t nCompared = std::min(detail.nActualLength, detail.nExpectedLength);
    const QString verb =
        detail.nDiffering == 1 ? QStringLiteral("differs") : QStringLiteral("differ");
    return QStringLiteral("%1: received %2, expected %3.\n")
               .arg(place, ByteValue(detail.nActualByte), ByteValue(detail.nExpectedByte)) +
           QStringLiteral("Received %1, expected %2.\n")
               .arg(Bytes(detail.nActualLength),
                    Bytes(nFileLength.value_or(detail.nExpectedLength))) +
           QStringLiteral("Bytes compared: %1, of which %2 %3.")
               .arg(nCompared)
               .arg(detail.nDiffering)
               .arg(verb);
}
