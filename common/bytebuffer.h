#pragma once

#include <cstdint>

// An owned run of bytes with an unsigned 32-bit length. A new buffer holds no storage. Storage
// grows geometrically, so appending in small blocks stays linear; the length never wraps: an
// append that would pass the 32-bit limit, or that cannot get memory, changes nothing and fails.
// Dropping the front (KeepTail) moves no byte at once: the bytes move down only once as many have
// been dropped as are kept, so a window that keeps its newest bytes costs what is appended.
class CByteBuffer {
public:
    static constexpr std::uint32_t kMaxLength = 0xFFFFFFFFu;

    CByteBuffer() = default;
    CByteBuffer(const CByteBuffer& other);
    CByteBuffer& operator=(const CByteBuffer& other);
    CByteBuffer(CByteBuffer&& other) noexcept;
    CByteBuffer& operator=(CByteBuffer&& other) noexcept;
    ~CByteBuffer();

    [[nodiscard]] std::uint32_t GetLength() const { return m_nLength; }
    [[nodiscard]] const std::uint8_t* GetData() const {
        return m_pData == nullptr ? nullptr : m_pData + m_nStart;
    }
    [[nodiscard]] std::uint8_t* GetData() {
        return m_pData == nullptr ? nullptr : m_pData + m_nStart;
    }
    [[nodiscard]] bool IsEmpty() const { return m_nLength == 0; }

    // Appends nLength bytes; false (and no change) when memory or the 32-bit length runs out.
    bool Append(const void* pBytes, std::uint32_t nLength);
    // Room for nLength more bytes after the last one, for a read to fill in place; nullptr (and no
    // change) when memory or the 32-bit length runs out, or for no room at all in a buffer without
    // storage. The length stays until Grow.
    [[nodiscard]] std::uint8_t* Room(std::uint32_t nLength);
    // The first nLength bytes of the room last given now belong to the buffer.
    void Grow(std::uint32_t nLength);
    // Deep copy; false (and no change) when memory runs out.
    bool Assign(const CByteBuffer& other);
    // Keeps only the last nLength bytes (all of them when the buffer is not longer).
    void KeepTail(std::uint32_t nLength);
    // Releases the storage; the length becomes 0.
    void Clear();

private:
    bool Reserve(std::uint64_t nCapacity);
    // Moves the kept bytes to the start of the storage.
    void Compact();

    std::uint8_t* m_pData = nullptr;
    std::uint32_t m_nStart = 0; // dropped bytes in front of the first one kept
    std::uint32_t m_nLength = 0;
    std::uint32_t m_nCapacity = 0;
};
