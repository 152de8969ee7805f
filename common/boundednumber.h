#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The number a text gives: decimal digits only (spaces around them allowed), within nMin..nMax;
// nothing for an empty, signed, non-numeric or out-of-range text. nMax is below 2^63.
[[nodiscard]] std::optional<std::uint64_t>
ParseBoundedNumber(std::string_view text, std::uint64_t nMin, std::uint64_t nMax);
