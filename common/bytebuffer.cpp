/*
 * Keeps a run of bytes as a window, set by a start and a length, inside one malloc block. Append
 * asks Room for space, copies into it and lets Grow count the bytes; a caller reading in place
 * does the same two steps itself. Room first tries to reuse the dropped front through Compact and
 * then leaves any enlargement to Reserve.
 */
#include "common/bytebuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

CByteBuffer::CByteBuffer(const CByteBuffer& other) {
    Assign(other);
}

CByteBuffer& CByteBuffer::operator=(const CByteBuffer& other) {
    if (this != &other) {
        Assign(other);
    }
    return *this;
}

CByteBuffer::CByteBuffer(CByteBuffer&& other) noexcept
    : m_pData(std::exchange(other.m_pData, nullptr)), m_nStart(std::exchange(other.m_nStart, 0)),
      m_nLength(std::exchange(other.m_nLength, 0)),
      m_nCapacity(std::exchange(other.m_nCapacity, 0)) {}

CByteBuffer& CByteBuffer::operator=(CByteBuffer&& other) noexcept {
    // Without this test, moving a buffer onto itself would free its own block in Clear.
    if (this != &other) {
        Clear();
        m_pData = std::exchange(other.m_pData, nullptr);
        m_nStart = std::exchange(other.m_nStart, 0);
        m_nLength = std::exchange(other.m_nLength, 0);
        m_nCapacity = std::exchange(other.m_nCapacity, 0);
    }
    return *this;
}

CByteBuffer::~CByteBuffer() {
    Clear();
}

bool CByteBuffer::Reserve(std::uint64_t nCapacity) {
    if (nCapacity <= m_nCapacity) {
        return true;
    }
    if (nCapacity > kMaxLength) {
        return false;
    }
    // Doubling keeps a long run of small appends linear overall.
    const std::uint64_t nGrown = std::max<std::uint64_t>(nCapacity, std::uint64_t{m_nCapacity} * 2);
    // The capacity is a 32-bit field, so a doubled size beyond kMaxLength is cut to it before the
    // cast below.
    const std::uint64_t nNew = std::min<std::uint64_t>(nGrown, kMaxLength);
    // A failed realloc leaves the old block valid, so m_pData is replaced only after the check.
    // Success may move the block, which ends pointers taken earlier from Room or GetData.
    void* pNew = std::realloc(m_pData, static_cast<std::size_t>(nNew));
    if (pNew == nullptr) {
        return false;
    }
    m_pData = static_cast<std::uint8_t*>(pNew);
    m_nCapacity = static_cast<std::uint32_t>(nNew);
    return true;
}

bool CByteBuffer::Append(const void* pBytes, std::uint32_t nLength) {
    if (nLength == 0) {
        return true;
    }
    std::uint8_t* pRoom = Room(nLength);
    if (pRoom == nullptr) {
        return false;
    }
    std::memcpy(pRoom, pBytes, nLength);
    Grow(nLength);
    return true;
}

std::uint8_t* CByteBuffer::Room(std::uint32_t nLength) {
    if (std::uint64_t{m_nLength} + nLength > kMaxLength) {
        return nullptr;
    }
    const std::uint64_t nEnd = std::uint64_t{m_nStart} + m_nLength + nLength;
    // Moving the kept bytes down costs at most what was dropped since the last move.
    if (nEnd > m_nCapacity && (m_nStart >= m_nLength || nEnd > kMaxLength)) {
        Compact();
    }
    // With start 60, length 40 and capacity 100, 20 more bytes would end at 120. Compact has then
    // set the start to 0, so 60 is asked for and the block stays.
    if (!Reserve(std::uint64_t{m_nStart} + m_nLength + nLength) || m_pData == nullptr) {
        return nullptr;
    }
    return m_pData + m_nStart + m_nLength;
}

void CByteBuffer::Grow(std::uint32_t nLength) {
    // Nothing is checked here: nLength must not exceed what Room was last asked for.
    m_nLength += nLength;
}

void CByteBuffer::Compact() {
    if (m_nStart != 0) {
        std::memmove(m_pData, m_pData + m_nStart, m_nLength);
        m_nStart = 0;
    }
}

bool CByteBuffer::Assign(const CByteBuffer& other) {
    if (this == &other) {
        return true;
    }
    if (other.m_nLength == 0) {
        Clear();
        return true;
    }
    auto* pNew = static_cast<std::uint8_t*>(std::malloc(other.m_nLength));
    if (pNew == nullptr) {
        return false;
    }
    std::memcpy(pNew, other.GetData(), other.m_nLength);
    // The old bytes go only once the copy exists. The copy starts at offset 0, without the other
    // buffer's dropped front.
    Clear();
    m_pData = pNew;
    m_nLength = other.m_nLength;
    m_nCapacity = other.m_nLength;
    return true;
}

void CByteBuffer::KeepTail(std::uint32_t nLength) {
    if (m_nLength <= nLength) {
        return;
    }
    m_nStart += m_nLength - nLength;
    m_nLength = nLength;
}

void CByteBuffer::Clear() {
    std::free(m_pData);
    m_pData = nullptr;
    m_nStart = 0;
    m_nLength = 0;
    m_nCapacity = 0;
}
