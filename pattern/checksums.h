#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

#include <cstdint>
#include <optional>

// The computed fields of a hex pattern, "[NAME]": checksums over the step's bytes before the
// field, and lengths of the step's bytes after it.
enum class EField {
    Crc16Modbus, // reflected 0x8005, init FFFF; 2 bytes, low first
    Crc16Ccitt,  // CRC-16/CCITT-FALSE: 0x1021, init FFFF; 2 bytes, high first
    Crc32,       // IEEE 802.3 (reflected 0x04C11DB7, init and final xor FFFFFFFF); 4, low first
    Sum8,        // the sum of the bytes, modulo 256
    Xor8,        // the bytes xored together
    Lrc8,        // the two's complement of Sum8
    Len8,
    Len16Be,
    Len16Le,
};

// The field of a name ("crc16-modbus", any case), or none.
[[nodiscard]] std::optional<EField> FieldByName(QStringView name);
// How many bytes the field takes in the step.
[[nodiscard]] qsizetype FieldSize(EField field);
[[nodiscard]] bool IsLengthField(EField field);

// A checksum field's value over bytes added one piece after another; the value of the bytes so
// far is there at any time, so that one pass gives the value at every place.
class CFieldSum {
public:
    explicit CFieldSum(EField field);
    void Add(QByteArrayView bytes);
    // The field's bytes, in the order they go on the wire.
    [[nodiscard]] QByteArray Bytes() const;

private:
    EField m_field;
    std::uint32_t m_nState;
};

// The checksum field's bytes over the given bytes.
[[nodiscard]] QByteArray FieldChecksum(EField field, QByteArrayView bytes);
// The length field's bytes for a length, or none when the field cannot hold it.
[[nodiscard]] std::optional<QByteArray> LengthBytes(EField field, qsizetype nLength);
// The length that a length field's bytes give.
[[nodiscard]] qsizetype ReadLength(EField field, QByteArrayView bytes);
