#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// How received bytes differ from the expected ones, for the comparison's report. Every length
// and offset is 64-bit: an expected file may be longer than 4 GiB.
struct CCompareDetail {
    bool bEqual = true;
    std::uint64_t nFirstDiff = 0;    // offset of the first difference within the compared range
    int nActualByte = -1;            // byte there in the data, -1 past its end
    int nExpectedByte = -1;          // byte there in the expected data, -1 past its end
    std::uint64_t nActualLength = 0; // length of the compared data (all, or the selection)
    std::uint64_t nExpectedLength = 0;
    // Differing bytes within the shorter of the two lengths; compared positions past the end of
    // the data hold no byte and count as differing.
    std::uint64_t nDiffering = 0;
};

// Compares nActualLength bytes, of which only the first nAvailable exist at pActual (a selection
// may reach past the data), with nExpectedLength bytes at pExpected: equal means the same length
// and the same bytes.
[[nodiscard]] CCompareDetail CompareBytes(const std::uint8_t* pActual, std::uint64_t nActualLength,
                                          std::uint64_t nAvailable, const std::uint8_t* pExpected,
                                          std::uint64_t nExpectedLength);

// Adds to rWhole, the comparison of the bytes compared so far, that of the piece that follows
// them, for bytes that are compared in pieces: every piece but the last compares as many actual
// as expected bytes. A default detail is the comparison of no bytes.
void AppendComparison(CCompareDetail& rWhole, const CCompareDetail& piece);

// What a test engineer needs to know about a comparison that found differences: the first
// differing offset (hex and decimal; for a selection also its place in the received data), the
// two byte values there ("end of data" past the end of either), both lengths, and how many bytes
// differ within the shorter length. nSelStart is the selection's first byte, none for all data.
// nFileLength is the whole length of an expected file of which only the head was compared
// (detail's expected length is then that of the head); none when all of it was.
[[nodiscard]] QString DescribeDifference(const CCompareDetail& detail,
                                         std::optional<std::uint64_t> nSelStart,
                                         std::optional<std::uint64_t> nFileLength = std::nullopt);

// The same in one line, for a report that gives one line per comparison: "first difference at
// offset 2 (0x2): received 0x41, expected 0x4F; received 7 bytes, expected 7".
[[nodiscard]] QString DescribeDifferenceLine(const CCompareDetail& detail);
