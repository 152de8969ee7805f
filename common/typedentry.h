#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the user typed in the Type Data dialog, and how to read it.
enum class EEntryFormat { Hex, Text };
enum class ELineEnd { None, Cr, Lf, CrLf }; // ends each line of Text entries only

struct STypedEntry {
    std::string strText; // UTF-8, as typed
    EEntryFormat format = EEntryFormat::Hex;
    ELineEnd lineEnd = ELineEnd::None;
    bool operator==(const STypedEntry&) const = default;
};

// Where the first character that cannot be read stands, both counted from 1; a column counts
// characters, not bytes.
struct SEntryPosition {
    int nLine = 1;
    int nColumn = 1;
    bool operator==(const SEntryPosition&) const = default;
};

struct SEntryBytes {
    std::vector<std::uint8_t> bytes; // empty when bad is set
    std::optional<SEntryPosition> bad;
};

// The bytes of the entry: hex pairs, or text with escapes whose lines (LF between them) each end
// with the line end; the line breaks of text without a line end are LF.
[[nodiscard]] SEntryBytes ReadTypedEntry(std::string_view text, EEntryFormat format,
                                         ELineEnd lineEnd);
// Where an entry stops being readable, in words: "Cannot read line 2, column 5."
[[nodiscard]] std::string UnreadableEntryText(const SEntryPosition& position);
// The format as the settings store names it, "Hex" or "Text"; a name that is neither reads as Hex.
[[nodiscard]] const char* EntryFormatName(EEntryFormat format);
[[nodiscard]] EEntryFormat EntryFormatFromName(std::string_view name);
// The line and column of byte nIndex of the UTF-8 text; line breaks are LF.
[[nodiscard]] SEntryPosition PositionInText(std::string_view utf8, std::size_t nIndex);
