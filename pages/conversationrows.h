#pragma once

#include "link/traffic.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class ERowKind : std::uint8_t { Sent, Received, Event };

// Where a pattern was found: in which row, and at which of its bytes.
struct SRowMatch {
    std::uint64_t nRow = 0;
    std::uint32_t nOffset = 0;
    bool operator==(const SRowMatch&) const = default;
};

// One row of a conversation. Its bytes (an event's words, as UTF-8; a default for an event told
// without words) lie in the store.
struct SConversationRow {
    TrafficClock::time_point at;     // its first byte came or went, or the event happened
    TrafficClock::time_point linkAt; // the link it belongs to was made (before any: the first row)
    TrafficClock::duration delta{};  // since the row before; 0 for the first since a Clear
    ERowKind kind = ERowKind::Event;
    std::uint32_t nLength = 0;
    std::uint64_t nBlock = 0; // where its bytes are
    std::uint32_t nOffset = 0;
    int nRuleLine = 0; // a send that answered the responder's rule of that line; 0 for none
};

// The traffic of the links one after the other as rows in the order of time, without widgets: one
// row per send the link took, per run of received bytes, per link event. Received bytes that come
// within "split after" of the received byte before, with nothing sent or told between, join its
// row; 0 makes each delivery a row of its own. A row holds at most kMaxRowBytes: more bytes go on
// in the next row, with the same time. A datagram is a row of its own.
//
// The bytes are kept once, in large blocks that are given back whole. The rows of the newest
// traffic are kept within the bound: each row counts its bytes and kRowCost against it, and the
// oldest rows go when the newest would pass it (the newest row always stays). Rows are numbered
// from the first ever added, across Clear, so that a view can tell what went and what came.
class CConversationRows {
public:
    static constexpr std::uint32_t kMaxRowBytes = 1u << 20;
    static constexpr std::uint32_t kBlockBytes = 4u << 20;
    static constexpr std::uint64_t kRowCost = 64;

    CConversationRows(std::uint64_t nBound, std::chrono::milliseconds splitAfter);

    // Drops the oldest rows beyond the new bound at once.
    void SetBound(std::uint64_t nBound);
    void SetSplitAfter(std::chrono::milliseconds splitAfter) { m_splitAfter = splitAfter; }

    // Nothing is added for no bytes. A row that cannot get memory is lost and counted (Lost).
    void AddReceived(std::span<const std::uint8_t> bytes, TrafficClock::time_point at);
    void AddSent(std::span<const std::uint8_t> bytes, TrafficClock::time_point at,
                 int nRuleLine = 0);
    // A datagram, received or sent, is always a row of its own, an empty one too.
    void AddDatagram(ERowKind kind, std::span<const std::uint8_t> bytes,
                     TrafficClock::time_point at);
    // A made, accepted or reopened link starts a new link: its rows count their time from it.
    void AddEvent(const SLinkEvent& event);
    // Removes every row and gives the memory back; the numbering goes on.
    void Clear();

    // The rows held are First() to End() (exclusive).
    [[nodiscard]] std::uint64_t First() const { return m_nFirst; }
    [[nodiscard]] std::uint64_t End() const { return m_nFirst + m_rows.size(); }
    [[nodiscard]] std::uint64_t Count() const { return m_rows.size(); }
    [[nodiscard]] bool Holds(std::uint64_t nRow) const { return nRow >= First() && nRow < End(); }
    // Rows added since the last Clear, held or dropped.
    [[nodiscard]] std::uint64_t Total() const { return End() - m_nClearedAt; }
    // Rows lost for want of memory since the last Clear.
    [[nodiscard]] std::uint64_t Lost() const { return m_nLost; }

    // Row nRow, which the store holds.
    [[nodiscard]] const SConversationRow& Row(std::uint64_t nRow) const {
        return m_rows[nRow - m_nFirst];
    }
    [[nodiscard]] std::span<const std::uint8_t> Bytes(std::uint64_t nRow) const;
    // The held rows of the link that row nRow belongs to: [start, end).
    [[nodiscard]] std::uint64_t LinkBegin(std::uint64_t nRow) const;
    [[nodiscard]] std::uint64_t LinkEnd(std::uint64_t nRow) const;
    // The link line of that link (SLinkEvent::strLink); empty when its event gave none.
    [[nodiscard]] std::string_view LinkLine(std::uint64_t nRow) const;
    // Where pattern next occurs within one row's bytes (an event's words included): in row nRow
    // at or after nOffset, then in the rows after it, going round through the first row back to
    // nRow's start; none when it occurs nowhere (an empty pattern occurs nowhere). A row nRow that
    // is no longer held starts the search at the first row.
    [[nodiscard]] std::optional<SRowMatch> Find(const std::vector<std::uint8_t>& pattern,
                                                std::uint64_t nRow, std::uint32_t nOffset) const;

private:
    struct SBlock {
        std::unique_ptr<std::uint8_t[]> pBytes;
        std::uint32_t nUsed = 0;
    };
    struct SLink {
        std::uint64_t nFirstRow = 0;
        std::string strLine;
    };

    // A new empty row at the end, with room to grow to nRoom bytes; false when no memory.
    bool StartRow(ERowKind kind, TrafficClock::time_point at, std::uint32_t nRoom);
    // Appends to the last row, which has room for them.
    void Extend(std::span<const std::uint8_t> bytes);
    [[nodiscard]] bool JoinsLastRow(TrafficClock::time_point at) const;
    bool MakeRoom(std::uint32_t nRoom);
    void Trim();
    void DropFirstRow();
    void ReleaseBlock();
    [[nodiscard]] std::uint8_t* BlockBytes(std::uint64_t nBlock) const {
        return m_blocks[nBlock - m_nFirstBlock].pBytes.get();
    }
    [[nodiscard]] const SLink* LinkOf(std::uint64_t nRow) const;

    std::uint64_t m_nBound;
    std::chrono::milliseconds m_splitAfter;
    std::deque<SConversationRow> m_rows;
    std::deque<SBlock> m_blocks;
    // A block given back, kept for the next one needed: a flood that keeps dropping and adding
    // rows then writes into memory that is there already.
    std::unique_ptr<std::uint8_t[]> m_pSpare;
    std::deque<SLink> m_links;
    std::uint64_t m_nFirst = 0;
    std::uint64_t m_nFirstBlock = 0;
    std::uint64_t m_nClearedAt = 0;
    std::uint64_t m_nCost = 0;
    std::uint64_t m_nLost = 0;
    std::optional<TrafficClock::time_point> m_linkAt;
    std::optional<TrafficClock::time_point> m_lastAt; // of the row before
    // While the last row takes more received bytes: the time of the last of them.
    std::optional<TrafficClock::time_point> m_openRxAt;
};
