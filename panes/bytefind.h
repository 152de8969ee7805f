#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// Find in a pane's bytes: what the user typed becomes the bytes to look for, and they are looked
// for in the bytes themselves, never in a text made of them.
class CByteFind {
public:
    // The bytes that a typed text looks for: with bHex, the hex pairs it reads as
    // (ParseHexEntry), when it reads as at least one; otherwise its characters as UTF-8, byte for
    // byte. Empty for an empty text.
    [[nodiscard]] static std::vector<std::uint8_t> Pattern(std::string_view utf8, bool bHex);
    // Where pattern first occurs in the nLength bytes at pBytes at or after nFrom, going round to
    // the start when it does not occur after it; none when it occurs nowhere (an empty pattern
    // occurs nowhere).
    [[nodiscard]] static std::optional<std::uint32_t> Next(const std::uint8_t* pBytes,
                                                           std::uint32_t nLength,
                                                           const std::vector<std::uint8_t>& pattern,
                                                           std::uint32_t nFrom);
};
