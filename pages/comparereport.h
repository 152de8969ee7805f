#pragma once

#include <QString>

#include <cstdint>
#include <optional>

struct CCompareDetail;

// What a test engineer needs to know about a comparison that found differences: the first
// differing offset (hex and decimal; for a selection also its place in the received data), the
// two byte values there ("end of data" past the end of either), both lengths, and how many bytes
// differ within the shorter length. nSelStart is the selection's first byte, none for all data.
// nFileLength is the whole length of an expected file of which only the head was compared
// (detail's expected length is then that of the head); none when all of it was.
[[nodiscard]] QString DescribeDifference(const CCompareDetail& detail,
                                         std::optional<std::uint32_t> nSelStart,
                                         std::optional<std::uint64_t> nFileLength = std::nullopt);
