/*
 * Turns stored rows into text for the table's columns, for copied or saved lines and for check
 * files. RowLine joins the clock's time, the delta, the direction and the bytes into one line, and
 * AppendRowLines repeats that over a range. AppendCheckFile builds its lines differently, holding
 * each one back until it knows that no more bytes belong on it. Both append to the caller's buffer
 * and stop at the first append that fails, without taking back lines already added.
 */
#include "pages/conversationtext.h"

#include "panes/panelayout.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>

namespace {

constexpr const char* kEllipsis = "\u2026";

std::string_view WordsOf(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool Append(CByteBuffer& rText, const std::string& text) {
    return rText.Append(text.data(), static_cast<std::uint32_t>(text.size()));
}

// Puts spaces between bytes but none before the first, so a caller that continues a line of hex
// adds its own. The byte 0x4F gives its high half, 4, and then its low half, F.
void AppendHex(std::string& rText, std::span<const std::uint8_t> bytes) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    rText.reserve(rText.size() + bytes.size() * 3);
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        if (n > 0) {
            rText += ' ';
        }
        rText += kDigits[bytes[n] >> 4];
        rText += kDigits[bytes[n] & 0xF];
    }
}

} // namespace

// Added to a steady time since its epoch, this gives the wall time since the system clock's epoch.
std::chrono::nanoseconds CRowClock::WallOffsetNow() {
    return std::chrono::system_clock::now().time_since_epoch() -
           TrafficClock::now().time_since_epoch();
}

std::string CRowClock::Time(const SConversationRow& row) const {
    char text[32];
    if (!m_bWall) {
        const auto nMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(row.at - row.linkAt).count();
        // 12345 ms gives 12 and 345, shown as "12.345"; the padding keeps 12005 ms as "12.005".
        std::snprintf(text, sizeof text, "%" PRId64 ".%03" PRId64,
                      static_cast<std::int64_t>(nMs / 1000), static_cast<std::int64_t>(nMs % 1000));
        return text;
    }
    const auto nMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                         row.at.time_since_epoch() + m_wallOffset)
                         .count();
    const std::time_t nSeconds = static_cast<std::time_t>(nMs / 1000);
    std::tm local{};
    // Only whole seconds go through the local time conversion; the milliseconds are added from nMs
    // when the text is put together.
    localtime_r(&nSeconds, &local);
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<int>(nMs % 1000));
    return text;
}

// Counts whole tenths of a millisecond and cuts off the rest: 12390 microseconds are 123 tenths,
// shown as "12.3".
std::string DeltaText(TrafficClock::duration delta) {
    const auto nTenths = std::chrono::duration_cast<std::chrono::microseconds>(delta).count() / 100;
    return std::to_string(nTenths / 10) + "." + std::to_string(nTenths % 10);
}

const char* DirectionText(ERowKind kind) {
    switch (kind) {
    case ERowKind::Sent:
        return "Tx";
    case ERowKind::Received:
        return "Rx";
    case ERowKind::Event:
        break;
    }
    return "\u2014";
}

std::string RowDirectionText(const SConversationRow& row) {
    std::string text = DirectionText(row.kind);
    if (row.nRuleLine != 0) {
        text += " auto " + std::to_string(row.nRuleLine);
    }
    return text;
}

std::string HexText(std::span<const std::uint8_t> bytes) {
    std::string text;
    AppendHex(text, bytes);
    return text;
}

// With nMax 2, the bytes 4F 4B 0D give "4F 4B …", while 4F 4B alone gets no ellipsis.
std::string HexPreview(std::span<const std::uint8_t> bytes, std::size_t nMax) {
    std::string text = HexText(bytes.first(std::min(nMax, bytes.size())));
    if (bytes.size() > nMax) {
        text += std::string(" ") + kEllipsis;
    }
    return text;
}

std::string AsciiPreview(std::span<const std::uint8_t> bytes, std::size_t nMax) {
    std::string text;
    for (const std::uint8_t nByte : bytes.first(std::min(nMax, bytes.size()))) {
        text += CPaneLayout::AsciiChar(nByte);
    }
    if (bytes.size() > nMax) {
        text += kEllipsis;
    }
    return text;
}

std::string RowLine(const CConversationRows& rows, std::uint64_t nRow, const CRowClock& clock) {
    const SConversationRow& row = rows.Row(nRow);
    std::string line =
        clock.Time(row) + '\t' + DeltaText(row.delta) + '\t' + RowDirectionText(row) + '\t';
    if (row.kind == ERowKind::Event) {
        // Leaves the length field empty, so that the words stand in the same column as the bytes
        // of other rows.
        line += '\t';
        line += WordsOf(rows.Bytes(nRow));
    } else {
        line += std::to_string(row.nLength) + '\t';
        AppendHex(line, rows.Bytes(nRow));
    }
    return line;
}

bool AppendRowLines(const CConversationRows& rows, std::uint64_t nBegin, std::uint64_t nEnd,
                    const CRowClock& clock, CByteBuffer& rText) {
    for (std::uint64_t n = nBegin; n < nEnd; ++n) {
        if (!Append(rText, RowLine(rows, n, clock) + '\n')) {
            return false;
        }
    }
    return true;
}

// The link line is read from row nBegin alone, so the range must stay within one link. An empty
// range also gives NoLinkLine.
ECheckFile AppendCheckFile(const CConversationRows& rows, std::uint64_t nBegin, std::uint64_t nEnd,
                           CByteBuffer& rText) {
    if (nBegin >= nEnd || rows.LinkLine(nBegin).empty()) {
        return ECheckFile::NoLinkLine;
    }
    // The line waiting to be written, at first the link line. Received 4F, received 4B and sent 41
    // on a link that is not UDP go like this: the first row writes the link line and starts
    // "expect-hex 4F", the second makes it "expect-hex 4F 4B", and the third writes that and
    // starts "send-hex 41".
    std::string line(rows.LinkLine(nBegin));
    const bool bDatagrams = line.starts_with("udp ");
    for (std::uint64_t n = nBegin; n < nEnd; ++n) {
        const ERowKind kind = rows.Row(n).kind;
        if (kind != ERowKind::Event && rows.Row(n).nLength == 0) {
            continue;
        }
        // Received rows with nothing sent between go on the line of the first of them.
        if (kind == ERowKind::Received && !bDatagrams && line.starts_with("expect-hex ")) {
            line += ' ';
        } else {
            if (!Append(rText, line + '\n')) {
                return ECheckFile::NoMemory;
            }
            line = kind == ERowKind::Sent       ? "send-hex "
                   : kind == ERowKind::Received ? "expect-hex "
                                                : "# ";
        }
        if (kind == ERowKind::Event) {
            line += WordsOf(rows.Bytes(n));
        } else {
            AppendHex(line, rows.Bytes(n));
        }
    }
    // The last line is still waiting when the loop ends; with no rows taken it is the link line
    // itself.
    return Append(rText, line + '\n') ? ECheckFile::Written : ECheckFile::NoMemory;
}
