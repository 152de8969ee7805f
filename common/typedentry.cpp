/*
 * Reads an entry from the Type Data dialog by handing its text to the hex or the text parser. A
 * failure comes back from there as a byte index, which PositionInText turns into the line and
 * column a user can find. The remaining functions put that position into words and convert the
 * format to and from its stored name.
 */
#include "common/typedentry.h"

#include "common/byteentry.h"

#include <algorithm>

namespace {

std::string_view LineEndBytes(ELineEnd lineEnd) {
    switch (lineEnd) {
    case ELineEnd::Cr:
        return "\r";
    case ELineEnd::Lf:
        return "\n";
    case ELineEnd::CrLf:
        return "\r\n";
    case ELineEnd::None:
        break;
    }
    return {};
}

bool IsContinuationByte(char c) {
    // UTF-8 continuation bytes have the form 10xxxxxx. An é is 0xC3 0xA9, and only the second byte
    // matches, so it counts as one character.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

SEntryBytes ReadTypedEntry(std::string_view text, EEntryFormat format, ELineEnd lineEnd) {
    const std::string_view end = LineEndBytes(lineEnd);
    // Every line ends alike: a line break within the text is sent as the chosen line end too
    // (without one, as LF).
    SByteEntry parsed = format == EEntryFormat::Hex
                            ? ParseHexEntry(text)
                            : ParseTextEntry(text, end.empty() ? std::string_view("\n") : end);
    if (parsed.nBadPos) {
        return {{}, PositionInText(text, *parsed.nBadPos)};
    }
    // The last line has no LF to replace, so its end is added here; text that already closes with
    // LF therefore gets two.
    if (format == EEntryFormat::Text) {
        parsed.bytes.insert(parsed.bytes.end(), end.begin(), end.end());
    }
    return {std::move(parsed.bytes), std::nullopt};
}

std::string UnreadableEntryText(const SEntryPosition& position) {
    return "Cannot read line " + std::to_string(position.nLine) + ", column " +
           std::to_string(position.nColumn) + ".";
}

const char* EntryFormatName(EEntryFormat format) {
    return format == EEntryFormat::Text ? "Text" : "Hex";
}

EEntryFormat EntryFormatFromName(std::string_view name) {
    return name == "Text" ? EEntryFormat::Text : EEntryFormat::Hex;
}

SEntryPosition PositionInText(std::string_view utf8, std::size_t nIndex) {
    const std::string_view before = utf8.substr(0, std::min(nIndex, utf8.size()));
    const std::size_t nLineStart =
        before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
    const auto nLines = std::count(before.begin(), before.end(), '\n');
    const std::string_view line = before.substr(nLineStart);
    const auto nChars =
        std::count_if(line.begin(), line.end(), [](char c) { return !IsContinuationByte(c); });
    return {static_cast<int>(nLines) + 1, static_cast<int>(nChars) + 1};
}
