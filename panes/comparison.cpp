/*
 * Finds where and how much two byte ranges differ, and words the result for a report. CompareBytes
 * fills a CCompareDetail; the two describing functions only format its numbers and look at no
 * bytes. They do not test bEqual, and an equal result still holds offset 0 and -1 for both values,
 * so describe only results that differ.
 */
#include "panes/comparison.h"

#include <algorithm>
#include <cstring>

namespace {

QString Hex(std::uint64_t nValue, int nWidth) {
    return QStringLiteral("0x") +
           QString::number(nValue, 16).toUpper().rightJustified(nWidth, QLatin1Char('0'));
}

QString Offset(std::uint64_t nOffset) {
    return QStringLiteral("%1 (%2)").arg(nOffset).arg(Hex(nOffset, 1));
}

QString ByteValue(int nByte) {
    return nByte < 0 ? QStringLiteral("end of data") : Hex(static_cast<std::uint64_t>(nByte), 2);
}

QString Bytes(std::uint64_t nCount) {
    return nCount == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(nCount);
}

// "received 0x41, expected 0x4F"
QString Values(const CCompareDetail& detail) {
    return QStringLiteral("received %1, expected %2")
        .arg(ByteValue(detail.nActualByte), ByteValue(detail.nExpectedByte));
}

} // namespace

CCompareDetail CompareBytes(const std::uint8_t* pActual, std::uint32_t nActualLength,
                            std::uint32_t nAvailable, const std::uint8_t* pExpected,
                            std::uint32_t nExpectedLength) {
    CCompareDetail detail;
    detail.nActualLength = nActualLength;
    detail.nExpectedLength = nExpectedLength;
    // The lengths are compared first, so memcmp stays within both buffers; it is skipped for
    // length 0, where a pointer may be null.
    if (nActualLength == nExpectedLength && nAvailable == nActualLength &&
        (nActualLength == 0 || std::memcmp(pActual, pExpected, nActualLength) == 0)) {
        return detail; // the usual outcome, found at memory speed
    }
    const std::uint32_t nCommon = std::min(nActualLength, nExpectedLength);
    const std::uint32_t nReadable = std::min(nCommon, nAvailable);
    // If the common part holds no differing byte, the first difference is where the shorter range
    // ends: 7 bytes received against the same first 5 expected gives offset 5, an expected byte of
    // -1 and nDiffering 0.
    std::uint32_t nFirst = nCommon;
    for (std::uint32_t n = 0; n < nReadable; ++n) {
        if (pActual[n] != pExpected[n]) {
            nFirst = std::min(nFirst, n);
            ++detail.nDiffering;
        }
    }
    // Positions past the end of the data hold no byte: each of them differs.
    detail.nDiffering += nCommon - nReadable;
    // Example: received length 5 with only 3 available, against 5 expected that match so far,
    // gives nDiffering 2 and a first difference at offset 3.
    if (nReadable < nCommon) {
        nFirst = std::min(nFirst, nReadable);
    }
    detail.bEqual = nActualLength == nExpectedLength && detail.nDiffering == 0;
    if (detail.bEqual) {
        return detail;
    }
    detail.nFirstDiff = nFirst;
    // The bound is nAvailable, not nActualLength, since a selection may cover positions that
    // cannot be read.
    detail.nActualByte = nFirst < nAvailable ? pActual[nFirst] : -1;
    detail.nExpectedByte = nFirst < nExpectedLength ? pExpected[nFirst] : -1;
    return detail;
}

QString DescribeDifference(const CCompareDetail& detail, std::optional<std::uint32_t> nSelStart,
                           std::optional<std::uint64_t> nFileLength) {
    QString place = QStringLiteral("First difference at offset %1").arg(Offset(detail.nFirstDiff));
    if (nSelStart.has_value()) {
        place += QStringLiteral(" of the selection (received byte %1)")
                     .arg(Offset(std::uint64_t{*nSelStart} + detail.nFirstDiff));
    }
    // nFileLength replaces only the printed expected length; the compared count still comes from
    // the head.
    const std::uint32_t nCompared = std::min(detail.nActualLength, detail.nExpectedLength);
    const QString verb =
        detail.nDiffering == 1 ? QStringLiteral("differs") : QStringLiteral("differ");
    return QStringLiteral("%1: %2.\n").arg(place, Values(detail)) +
           QStringLiteral("Received %1, expected %2.\n")
               .arg(Bytes(detail.nActualLength),
                    Bytes(nFileLength.value_or(detail.nExpectedLength))) +
           QStringLiteral("Bytes compared: %1, of which %2 %3.")
               .arg(nCompared)
               .arg(detail.nDiffering)
               .arg(verb);
}

QString DescribeDifferenceLine(const CCompareDetail& detail) {
    return QStringLiteral("first difference at offset %1: %2; received %3, expected %4")
        .arg(Offset(detail.nFirstDiff), Values(detail), Bytes(detail.nActualLength))
        .arg(detail.nExpectedLength);
}
