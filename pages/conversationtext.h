#pragma once

#include "common/bytebuffer.h"
#include "pages/conversationrows.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// How the rows of a conversation read as text: in the page's columns, as the lines that Ctrl+C
// copies and Save Conversation As writes, and as a check file.

// The time a row shows: since its link was made, in seconds to the millisecond ("12.345"), or the
// wall clock in local time ("14:03:07.123"), which is the row's steady time moved by wallOffset
// (the wall clock's time less the steady clock's, as it was at start).
class CRowClock {
public:
    [[nodiscard]] static std::chrono::nanoseconds WallOffsetNow();

    explicit CRowClock(bool bWall = false, std::chrono::nanoseconds wallOffset = WallOffsetNow())
        : m_bWall(bWall), m_wallOffset(wallOffset) {}
    void SetWall(bool bWall) { m_bWall = bWall; }
    [[nodiscard]] bool IsWall() const { return m_bWall; }
    [[nodiscard]] std::string Time(const SConversationRow& row) const;

private:
    bool m_bWall;
    std::chrono::nanoseconds m_wallOffset;
};

// Milliseconds to one decimal: "12.3".
[[nodiscard]] std::string DeltaText(TrafficClock::duration delta);
// "Tx", "Rx", or "—" for an event.
[[nodiscard]] const char* DirectionText(ERowKind kind);
// The row's direction as its column shows it: an answer of the responder is marked "auto" with
// its rule's line ("Tx auto 12").
[[nodiscard]] std::string RowDirectionText(const SConversationRow& row);
// Every byte as two hex digits, a space between: "48 65 6C".
[[nodiscard]] std::string HexText(std::span<const std::uint8_t> bytes);
// The first nMax bytes in hex, or as the panes' ASCII text shows them; "…" ends a text that was
// cut.
[[nodiscard]] std::string HexPreview(std::span<const std::uint8_t> bytes, std::size_t nMax);
[[nodiscard]] std::string AsciiPreview(std::span<const std::uint8_t> bytes, std::size_t nMax);
// Row nRow as one line without its line end, the fields split by tabs: time, delta, direction,
// length and all bytes in hex ("0.012\t12.0\tRx\t2\t4F 4B"); an event has no length and its words
// in place of the bytes.
[[nodiscard]] std::string RowLine(const CConversationRows& rows, std::uint64_t nRow,
                                  const CRowClock& clock);
// Rows [nBegin, nEnd) as lines (RowLine), each ended by LF, after the bytes rText holds; false
// when memory runs out.
[[nodiscard]] bool AppendRowLines(const CConversationRows& rows, std::uint64_t nBegin,
                                  std::uint64_t nEnd, const CRowClock& clock, CByteBuffer& rText);

enum class ECheckFile { Written, NoLinkLine, NoMemory };
// Rows [nBegin, nEnd) of one link as a check file, after the bytes rText holds: the link's link
// line, then each sent row as a send-hex line and each run of received rows with no send between
// as one expect-hex line (on a UDP link, where an expect takes one datagram, each received row
// one); events are comments, rows without bytes are left out. Nothing is written for a link
// without a link line.
[[nodiscard]] ECheckFile AppendCheckFile(const CConversationRows& rows, std::uint64_t nBegin,
                                         std::uint64_t nEnd, CByteBuffer& rText);
