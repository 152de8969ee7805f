#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// Bytes typed by hand, as hex pairs or as text with escapes. When the input is bad, nBadPos is the
// index of the first character that cannot be read (an unfinished pair or escape at the end of the
// input is reported where it starts) and bytes is empty.
struct SByteEntry {
    std::vector<std::uint8_t> bytes;
    std::optional<std::size_t> nBadPos;
};

// Pairs of hex digits in either case, each with or without "0x", separated by spaces, commas,
// line breaks or nothing: "01 02 ff", "0x01,0x02", "0102FF".
[[nodiscard]] SByteEntry ParseHexEntry(std::string_view text);

// Characters as typed (UTF-8, byte for byte) plus the escapes \r \n \t \0 \\ and \xHH. A line
// break of the text (LF) becomes the bytes of lineBreak; an escaped \n stays one LF.
[[nodiscard]] SByteEntry ParseTextEntry(std::string_view utf8, std::string_view lineBreak = "\n");
