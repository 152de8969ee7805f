#pragma once

#include <QString>

#include <cstdint>
#include <optional>

struct CCompareDetail;

// What a test engineer needs to know about a comparison that found differences: the first
// differing offset (hex and decimal; for a selection also its place in the received data), the
// two byte values there ("end of data" past the end of either), both lengths, and how many bytes
// differ within the shorter length. nSelStart is the selection's first byte, none for all data.
[[nodiscard]] QString DescribeDifference(const CCompareDetail& detail,
                                         std::optional<std::uint32_t> nSelStart);
