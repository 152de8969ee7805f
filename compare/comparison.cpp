/*
 * Compares received bytes with expected ones and words the result for a report. CompareBytes runs
 * CompareBlock over the part both sides can supply, then describes whatever lies beyond as one
 * last piece. AppendComparison joins the pieces in order, turning offsets within a piece into
 * offsets of the whole. The two Describe functions only format a finished detail, and their
 * wording assumes that a difference was found.
 */
#include "compare/comparison.h"

#include <algorithm>
#include <cstring>

namespace {

QString Hex(std::uint64_t nValue, int nWidth) {
    // The prefix is joined after toUpper, so its x stays small while the digits are capitals:
    // 0x4F.
    return QStringLiteral("0x") +
           QString::number(nValue, 16).toUpper().rightJustified(nWidth, QLatin1Char('0'));
}

QString Offset(std::uint64_t nOffset) {
    return QStringLiteral("%1 (%2)").arg(nOffset).arg(Hex(nOffset, 1));
}

QString ByteValue(int nByte) {
    // The sign is tested before the cast, which would turn -1 into a huge unsigned number.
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

// The bytes are compared in blocks: memcmp finds equal ones at memory speed, and only a block
// that differs is counted byte by byte.
constexpr std::uint64_t kBlock = 64 * 1024;

// nLength bytes that both sides hold.
CCompareDetail CompareBlock(const std::uint8_t* pActual, const std::uint8_t* pExpected,
                            std::uint64_t nLength) {
    CCompareDetail detail;
    detail.nActualLength = nLength;
    detail.nExpectedLength = nLength;
    if (nLength == 0 || std::memcmp(pActual, pExpected, nLength) == 0) {
        return detail;
    }
    detail.bEqual = false;
    // Starts past the last index, so that the first differing byte lowers it and later ones leave
    // it alone.
    detail.nFirstDiff = nLength;
    for (std::uint64_t n = 0; n < nLength; ++n) {
        if (pActual[n] != pExpected[n]) {
            detail.nFirstDiff = std::min(detail.nFirstDiff, n);
            ++detail.nDiffering;
        }
    }
    detail.nActualByte = pActual[detail.nFirstDiff];
    detail.nExpectedByte = pExpected[detail.nFirstDiff];
    return detail;
}

} // namespace

CCompareDetail CompareBytes(const std::uint8_t* pActual, std::uint64_t nActualLength,
                            std::uint64_t nAvailable, const std::uint8_t* pExpected,
                            std::uint64_t nExpectedLength) {
    const std::uint64_t nCommon = std::min(nActualLength, nExpectedLength);
    // With 10 actual bytes claimed, 6 available and 8 expected, nCommon is 8 and nReadable 6. The
    // blocks cover those 6; rest gets lengths 4 and 2 and counts 2 differing bytes.
    const std::uint64_t nReadable = std::min(nCommon, nAvailable);
    CCompareDetail detail;
    for (std::uint64_t nOffset = 0; nOffset < nReadable; nOffset += kBlock) {
        AppendComparison(detail, CompareBlock(pActual + nOffset, pExpected + nOffset,
                                              std::min(kBlock, nReadable - nOffset)));
    }
    // What follows the bytes both hold: positions past the end of the data hold no byte, and
    // each of them differs.
    CCompareDetail rest;
    rest.nActualLength = nActualLength - nReadable;
    rest.nExpectedLength = nExpectedLength - nReadable;
    rest.nDiffering = nCommon - nReadable;
    // When nothing is left on either side, rest is equal with zero lengths, and appending it
    // changes nothing.
    rest.bEqual = rest.nActualLength == 0 && rest.nExpectedLength == 0;
    // The first position not compared by the blocks may still hold a byte, as when the data is
    // longer than expected. In the example above it holds none, so this is -1 and the expected
    // byte is pExpected[6].
    rest.nActualByte =
        nReadable < nAvailable && nReadable < nActualLength ? pActual[nReadable] : -1;
    rest.nExpectedByte = nReadable < nExpectedLength ? pExpected[nReadable] : -1;
    AppendComparison(detail, rest);
    return detail;
}

void AppendComparison(CCompareDetail& rWhole, const CCompareDetail& piece) {
    // Only the first unequal piece sets the offset and the two byte values; later ones add to the
    // counts alone.
    if (rWhole.bEqual && !piece.bEqual) {
        rWhole.bEqual = false;
        // Must run before the lengths grow below, since the old length is where the piece starts.
        // After one equal block of 65536 bytes, a difference at 5 in the next becomes 65541.
        rWhole.nFirstDiff = rWhole.nActualLength + piece.nFirstDiff;
        rWhole.nActualByte = piece.nActualByte;
        rWhole.nExpectedByte = piece.nExpectedByte;
    }
    rWhole.nActualLength += piece.nActualLength;
    rWhole.nExpectedLength += piece.nExpectedLength;
    rWhole.nDiffering += piece.nDiffering;
}

QString DescribeDifference(const CCompareDetail& detail, std::optional<std::uint64_t> nSelStart,
                           std::optional<std::uint64_t> nFileLength) {
    QString place = QStringLiteral("First difference at offset %1").arg(Offset(detail.nFirstDiff));
    if (nSelStart.has_value()) {
        // A selection starting at 100 with a difference at 2 names received byte 102 (0x66).
        place += QStringLiteral(" of the selection (received byte %1)")
                     .arg(Offset(*nSelStart + detail.nFirstDiff));
    }
    // Taken from the detail and not from nFileLength, because only the head of a longer file was
    // compared.
    const std::uint64_t nCompared = std::min(detail.nActualLength, detail.nExpectedLength);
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
