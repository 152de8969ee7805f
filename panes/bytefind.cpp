#include "panes/bytefind.h"

#include "common/byteentry.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// The first occurrence of pattern that starts in [nFrom, nTo) and lies within the nLength bytes.
std::optional<std::uint32_t> FindIn(const std::uint8_t* pBytes, std::uint32_t nLength,
                                    const std::vector<std::uint8_t>& pattern, std::uint32_t nFrom,
                                    std::uint32_t nTo) {
    const std::size_t nEnd = std::min<std::size_t>(std::size_t{nTo} + pattern.size() - 1, nLength);
    if (nFrom >= nEnd || nEnd - nFrom < pattern.size()) {
        return std::nullopt;
    }
    const void* pFound = memmem(pBytes + nFrom, nEnd - nFrom, pattern.data(), pattern.size());
    if (pFound == nullptr) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(pFound) - pBytes);
}

} // namespace

std::vector<std::uint8_t> CByteFind::Pattern(std::string_view utf8, bool bHex) {
    if (bHex) {
        SByteEntry hex = ParseHexEntry(utf8);
        if (!hex.nBadPos && !hex.bytes.empty()) {
            return std::move(hex.bytes);
        }
    }
    return {utf8.begin(), utf8.end()};
}

std::optional<std::uint32_t> CByteFind::Next(const std::uint8_t* pBytes, std::uint32_t nLength,
                                             const std::vector<std::uint8_t>& pattern,
                                             std::uint32_t nFrom) {
    if (pattern.empty() || pBytes == nullptr || pattern.size() > nLength) {
        return std::nullopt;
    }
    nFrom = std::min(nFrom, nLength);
    if (std::optional<std::uint32_t> nAt = FindIn(pBytes, nLength, pattern, nFrom, nLength)) {
        return nAt;
    }
    return FindIn(pBytes, nLength, pattern, 0, nFrom);
}
