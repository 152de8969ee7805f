#include "panes/panetext.h"

#include "panes/panelayout.h"

#include <array>
#include <cstring>
#include <new>
#include <utility>

namespace {

struct CTables {
    // "XX  ": the two digits and two spaces. Writing all four and stepping by three leaves the
    // group space after every fourth byte in place; the next cell overwrites it otherwise.
    std::array<std::array<char, 4>, 256> hex{};
    std::array<char, 256> ascii{};
};

constexpr CTables MakeTables() {
    constexpr char kDigits[] = "0123456789ABCDEF";
    CTables tables;
    for (int n = 0; n < 256; ++n) {
        tables.hex[n] = {kDigits[n >> 4], kDigits[n & 0xF], ' ', ' '};
        // 0x14 is the lowest byte shown as itself, so CR, LF, TAB and NUL never enter the text.
        tables.ascii[n] = (n >= 0x14 && n <= 0x7E) ? static_cast<char>(n) : '.';
    }
    return tables;
}

constexpr CTables kTables = MakeTables();
constexpr char kHexLineEnd[] = "\r\n "; // the line break and the next line's leading space

// Offsets of the 16 cells within a hex line, counted from its first digit.
constexpr std::array<std::size_t, 16> kCellOffsets = [] {
    std::array<std::size_t, 16> offsets{};
    for (std::size_t n = 0; n < offsets.size(); ++n) {
        offsets[n] = CPaneLayout::kHexCellWidth * n + n / CPaneLayout::kBytesPerGroup;
    }
    return offsets;
}();
constexpr std::size_t kHexLineEndOffset = 51;

} // namespace

bool CPaneTextBuilder::Allocate(std::uint32_t nBytes) {
    if (nBytes > CPaneLayout::kMaxBytes) {
        return false;
    }
    const auto nHex = static_cast<qsizetype>(CPaneLayout::HexLength(nBytes));
    const auto nAscii = static_cast<qsizetype>(CPaneLayout::AsciiLength(nBytes));
    try {
        // One byte of slack: the last cell's four-byte write may reach one past the text.
        QByteArray hex(nHex + 1, Qt::Uninitialized);
        QByteArray ascii(nAscii, Qt::Uninitialized);
        m_hex = std::move(hex);
        m_ascii = std::move(ascii);
    } catch (const std::bad_alloc&) {
        // Qt reports a failed allocation by throwing; the pane refuses the data instead.
        return false;
    }
    m_hex.data()[0] = ' ';
    m_nBytes = nBytes;
    return true;
}

void CPaneTextBuilder::Render(const std::uint8_t* pBytes, std::uint32_t nFrom, std::uint32_t nTo) {
    std::uint32_t n = nFrom;
    for (; n < nTo && n % CPaneLayout::kBytesPerLine != 0; ++n) {
        RenderByte(pBytes[n], n);
    }
    for (; nTo - n >= CPaneLayout::kBytesPerLine; n += CPaneLayout::kBytesPerLine) {
        RenderLine(pBytes + n, n);
    }
    for (; n < nTo; ++n) {
        RenderByte(pBytes[n], n);
    }
}

void CPaneTextBuilder::RenderByte(std::uint8_t nByte, std::uint32_t nIndex) {
    char* pHex = m_hex.data() + CPaneLayout::HexPos(nIndex);
    char* pAscii = m_ascii.data() + CPaneLayout::AsciiPos(nIndex);
    std::memcpy(pHex, kTables.hex[nByte].data(), 4);
    *pAscii = kTables.ascii[nByte];
    if (nIndex % CPaneLayout::kBytesPerLine == CPaneLayout::kBytesPerLine - 1) {
        std::memcpy(pHex + CPaneLayout::kHexCellWidth, kHexLineEnd, 3);
        pAscii[1] = '\r';
        pAscii[2] = '\n';
    }
}

void CPaneTextBuilder::RenderLine(const std::uint8_t* pLine, std::uint32_t nIndex) {
    char* pHex = m_hex.data() + CPaneLayout::HexPos(nIndex);
    char* pAscii = m_ascii.data() + CPaneLayout::AsciiPos(nIndex);
    for (std::size_t n = 0; n < kCellOffsets.size(); ++n) {
        std::memcpy(pHex + kCellOffsets[n], kTables.hex[pLine[n]].data(), 4);
        pAscii[n] = kTables.ascii[pLine[n]];
    }
    std::memcpy(pHex + kHexLineEndOffset, kHexLineEnd, 3);
    pAscii[16] = '\r';
    pAscii[17] = '\n';
}

void CPaneTextBuilder::Take(QByteArray& hex, QByteArray& ascii) {
    m_hex.resize(static_cast<qsizetype>(CPaneLayout::HexLength(m_nBytes)));
    hex = std::move(m_hex);
    ascii = std::move(m_ascii);
    m_hex = QByteArray();
    m_ascii = QByteArray();
    m_nBytes = 0;
}
