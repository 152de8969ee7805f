#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

// Where the bytes of a pane stand in its two texts, and back. Both texts hold 16 bytes a line:
// the hex text opens with a space and gives each byte as "XX " with one more space after every
// fourth byte of a line and "\r\n " after the sixteenth (54 characters a full line); the ASCII text
// gives each byte as one character and ends a full line with "\r\n" (18 characters). Positions
// are character offsets into a text; byte indexes count from the first byte of the pane.
class CPaneLayout {
public:
    static constexpr int kBytesPerLine = 16;
    static constexpr int kAsciiLineWidth = 18;
    static constexpr int kHexLineWidth = 54;
    static constexpr int kHexGroupWidth = 13;
    static constexpr int kHexCellWidth = 3;
    static constexpr int kBytesPerGroup = 4;
    // A column past the last byte of a line (its CR LF) counts as this column.
    static constexpr int kColumnCap = 16;

    [[nodiscard]] static constexpr std::uint64_t HexLength(std::uint64_t nBytes) {
        const std::uint64_t nRest = nBytes % kBytesPerLine;
        return 1 + kHexLineWidth * (nBytes / kBytesPerLine) + kHexCellWidth * nRest +
               nRest / kBytesPerGroup;
    }
    [[nodiscard]] static constexpr std::uint64_t AsciiLength(std::uint64_t nBytes) {
        return kAsciiLineWidth * (nBytes / kBytesPerLine) + nBytes % kBytesPerLine;
    }
    [[nodiscard]] static constexpr std::uint64_t LineCount(std::uint64_t nBytes) {
        return nBytes / kBytesPerLine + 1;
    }

    // Position of the first hex digit, and of the ASCII character, of byte nByte.
    [[nodiscard]] static constexpr std::uint64_t HexPos(std::uint64_t nByte) {
        const std::uint64_t nColumn = nByte % kBytesPerLine;
        return kHexLineWidth * (nByte / kBytesPerLine) + 1 + kHexCellWidth * nColumn +
               nColumn / kBytesPerGroup;
    }
    [[nodiscard]] static constexpr std::uint64_t AsciiPos(std::uint64_t nByte) {
        return kAsciiLineWidth * (nByte / kBytesPerLine) + nByte % kBytesPerLine;
    }

    // The byte that an ASCII position stands before.
    [[nodiscard]] static constexpr std::uint32_t AsciiToByte(std::int64_t nPos) {
        const std::int64_t nColumn = std::min<std::int64_t>(nPos % kAsciiLineWidth, kColumnCap);
        return static_cast<std::uint32_t>(nPos / kAsciiLineWidth * kBytesPerLine + nColumn);
    }
    // The hex position of the space in front of that byte's digits, so that a byte selected in
    // the ASCII text shows in the hex text with its leading space and both digits.
    [[nodiscard]] static constexpr std::int64_t AsciiToHex(std::int64_t nPos) {
        const std::int64_t nColumn = std::min<std::int64_t>(nPos % kAsciiLineWidth, kColumnCap);
        return kHexLineWidth * (nPos / kAsciiLineWidth) + kHexCellWidth * nColumn +
               nColumn / kBytesPerGroup;
    }

    // The byte column (0..16) of a column within a hex line: each byte owns the space in front of
    // its digits and both digits; a group space belongs to the next group's first byte.
    [[nodiscard]] static constexpr std::int64_t HexByteColumn(std::int64_t nHexColumn) {
        return (nHexColumn - nHexColumn / kHexGroupWidth) / kHexCellWidth;
    }
    [[nodiscard]] static constexpr std::int64_t HexToAscii(std::int64_t nPos) {
        return kAsciiLineWidth * (nPos / kHexLineWidth) + HexByteColumn(nPos % kHexLineWidth);
    }
    [[nodiscard]] static constexpr std::uint32_t HexToByte(std::int64_t nPos) {
        const std::int64_t nColumn =
            std::min<std::int64_t>(HexByteColumn(nPos % kHexLineWidth), kColumnCap);
        return static_cast<std::uint32_t>(nPos / kHexLineWidth * kBytesPerLine + nColumn);
    }

    // The character that shows a byte in the ASCII text: 0x14..0x7E as itself, any other as '.'.
    // The lower bound is 0x14, so CR, LF, TAB and NUL never enter the text.
    [[nodiscard]] static constexpr char AsciiChar(std::uint8_t nByte) {
        return nByte >= 0x14 && nByte <= 0x7E ? static_cast<char>(nByte) : '.';
    }

    // The most bytes a pane holds: the byte buffer's length is 32 bits.
    static constexpr std::uint32_t kMaxBytes = std::numeric_limits<std::uint32_t>::max();
};

static_assert(CPaneLayout::HexToByte(static_cast<std::int64_t>(
                  CPaneLayout::HexLength(CPaneLayout::kMaxBytes))) == CPaneLayout::kMaxBytes);
static_assert(CPaneLayout::HexLength(16) == 55 && CPaneLayout::AsciiLength(17) == 19);
