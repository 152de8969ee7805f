/*
 * Turns the bytes of a pattern step into the bytes of a computed field, and length fields back
 * into numbers. A checksum runs through CFieldSum: the constructor sets the starting state, Add
 * folds bytes in one at a time, and Bytes applies the final step and the byte order without
 * touching the state. Lengths keep no state and go through LengthBytes and ReadLength, which have
 * to agree on the byte order.
 */
#include "pattern/checksums.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {
// The size has to equal the number of rows. A spare row would hold an empty name, which
// FieldByName would then find for an empty text.
constexpr std::array<std::pair<QStringView, EField>, 9> kNames{{
    {u"crc16-modbus", EField::Crc16Modbus},
    {u"crc16-ccitt", EField::Crc16Ccitt},
    {u"crc32", EField::Crc32},
    {u"sum8", EField::Sum8},
    {u"xor8", EField::Xor8},
    {u"lrc8", EField::Lrc8},
    {u"len8", EField::Len8},
    {u"len16be", EField::Len16Be},
    {u"len16le", EField::Len16Le},
}};

std::uint32_t InitialState(EField field) {
    switch (field) {
    case EField::Crc16Modbus:
    case EField::Crc16Ccitt:
        return 0xFFFF;
    case EField::Crc32:
        return 0xFFFFFFFF;
    default:
        return 0;
    }
}

// Works from the lowest bit, with nPoly bit-reversed to suit. Shifting right never widens the
// state, so one loop serves 16 and 32 bits.
std::uint32_t AddReflected(std::uint32_t nCrc, std::uint8_t nByte, std::uint32_t nPoly) {
    nCrc ^= nByte;
    for (int nBit = 0; nBit < 8; ++nBit) {
        nCrc = (nCrc & 1) != 0 ? (nCrc >> 1) ^ nPoly : nCrc >> 1;
    }
    return nCrc;
}

std::uint32_t AddCcitt(std::uint32_t nCrc, std::uint8_t nByte) {
    nCrc ^= static_cast<std::uint32_t>(nByte) << 8;
    for (int nBit = 0; nBit < 8; ++nBit) {
        nCrc = (nCrc & 0x8000) != 0 ? (nCrc << 1) ^ 0x1021 : nCrc << 1;
    }
    // Bits shifted above bit 15 are not tested in the loop, so they may pile up there and are cut
    // off once at the end.
    return nCrc & 0xFFFF;
}

std::uint32_t AddByte(EField field, std::uint32_t nState, std::uint8_t nByte) {
    switch (field) {
    case EField::Crc16Modbus:
        return AddReflected(nState, nByte, 0xA001);
    case EField::Crc16Ccitt:
        return AddCcitt(nState, nByte);
    case EField::Crc32:
        return AddReflected(nState, nByte, 0xEDB88320);
    case EField::Xor8:
        return nState ^ nByte;
    default:
        return (nState + nByte) & 0xFF;
    }
}

QByteArray LowFirst(std::uint32_t nValue, int nBytes) {
    QByteArray bytes;
    for (int n = 0; n < nBytes; ++n) {
        bytes.append(static_cast<char>(nValue >> (8 * n)));
    }
    return bytes;
}

QByteArray HighFirst(std::uint32_t nValue, int nBytes) {
    QByteArray bytes = LowFirst(nValue, nBytes);
    std::reverse(bytes.begin(), bytes.end());
    return bytes;
}
} // namespace

std::optional<EField> FieldByName(QStringView name) {
    for (const auto& [knownName, field] : kNames) {
        if (name.compare(knownName, Qt::CaseInsensitive) == 0) {
            return field;
        }
    }
    return std::nullopt;
}

qsizetype FieldSize(EField field) {
    switch (field) {
    case EField::Crc16Modbus:
    case EField::Crc16Ccitt:
    case EField::Len16Be:
    case EField::Len16Le:
        return 2;
    case EField::Crc32:
        return 4;
    default:
        return 1;
    }
}

bool IsLengthField(EField field) {
    return field == EField::Len8 || field == EField::Len16Be || field == EField::Len16Le;
}

CFieldSum::CFieldSum(EField field) : m_field(field), m_nState(InitialState(field)) {}

void CFieldSum::Add(QByteArrayView bytes) {
    for (const char cByte : bytes) {
        m_nState = AddByte(m_field, m_nState, static_cast<std::uint8_t>(cByte));
    }
}

QByteArray CFieldSum::Bytes() const {
    switch (m_field) {
    case EField::Crc16Modbus:
        return LowFirst(m_nState, 2);
    case EField::Crc16Ccitt:
        return HighFirst(m_nState, 2);
    case EField::Crc32:
        return LowFirst(~m_nState, 4);
    case EField::Lrc8:
        // A sum of 0x06 gives 0xFA. A sum of 0 gives 0x100, of which LowFirst keeps only the low
        // byte, 0.
        return LowFirst(0x100 - m_nState, 1);
    default:
        return LowFirst(m_nState, 1);
    }
}

QByteArray FieldChecksum(EField field, QByteArrayView bytes) {
    CFieldSum sum(field);
    sum.Add(bytes);
    return sum.Bytes();
}

std::optional<QByteArray> LengthBytes(EField field, qsizetype nLength) {
    const qsizetype nSize = FieldSize(field);
    // One byte holds up to 255 and two up to 65535, so 256 is refused for Len8.
    if (nLength < 0 || nLength >= (qsizetype{1} << (8 * nSize))) {
        return std::nullopt;
    }
    const auto nValue = static_cast<std::uint32_t>(nLength);
    return field == EField::Len16Be ? HighFirst(nValue, 2) : LowFirst(nValue, int(nSize));
}

// The number of bytes passed sets the width. 12 34 gives 0x1234, or 0x3412 for Len16Le, where the
// index runs from the last byte back.
qsizetype ReadLength(EField field, QByteArrayView bytes) {
    qsizetype nLength = 0;
    for (qsizetype n = 0; n < bytes.size(); ++n) {
        const qsizetype nIndex = field == EField::Len16Le ? bytes.size() - 1 - n : n;
        nLength = nLength << 8 | static_cast<std::uint8_t>(bytes[nIndex]);
    }
    return nLength;
}
