/*
 * Keeps the rows of a conversation in one deque and their bytes in another, packed into large
 * blocks. The add methods go through StartRow, which gets room from MakeRoom and pushes an empty
 * row, then Extend, which copies bytes into the last block and counts them, and then Trim, which
 * drops rows from the front until the cost fits the bound. Row and block numbers keep counting up,
 * so m_nFirst and m_nFirstBlock must move with what leaves the front of their deques. m_openRxAt
 * holds a time only while the last row may still take received bytes.
 */
#include "pages/conversationrows.h"

#include "common/streamcopy.h"
#include "panes/bytefind.h"

#include <algorithm>
#include <new>

namespace {

bool StartsLink(ELinkEvent kind) {
    return kind == ELinkEvent::Made || kind == ELinkEvent::Accepted || kind == ELinkEvent::Reopened;
}

// What a row says of an event that came without words.
std::string_view DefaultWords(ELinkEvent kind) {
    switch (kind) {
    case ELinkEvent::Made:
        return "Link made";
    case ELinkEvent::Accepted:
        return "Caller accepted";
    case ELinkEvent::ClosedByPeer:
        return "Closed by the peer";
    case ELinkEvent::ClosedHere:
        return "Closed by the user";
    case ELinkEvent::DeviceGone:
        return "Device gone";
    case ELinkEvent::Reopened:
        return "Reopened";
    case ELinkEvent::SendShort:
        return "Send stopped short";
    case ELinkEvent::BreakSent:
        return "Break sent";
    case ELinkEvent::LineToggled:
        return "Line toggled";
    case ELinkEvent::Unmatched:
        return "No rule matched";
    case ELinkEvent::ListeningAgain:
        return "Listening again";
    }
    // Reached for a value that no case names; the empty view then gives an event row without
    // bytes.
    return {};
}

// The span points into event.strWhat or at a literal, so it must be used while the event lives.
std::span<const std::uint8_t> WordsOf(const SLinkEvent& event) {
    const std::string_view words =
        event.strWhat.empty() ? DefaultWords(event.kind) : std::string_view(event.strWhat);
    return {reinterpret_cast<const std::uint8_t*>(words.data()),
            std::min<std::size_t>(words.size(), CConversationRows::kMaxRowBytes)};
}

} // namespace

CConversationRows::CConversationRows(std::uint64_t nBound, std::chrono::milliseconds splitAfter)
    : m_nBound(nBound), m_splitAfter(splitAfter) {}

void CConversationRows::SetBound(std::uint64_t nBound) {
    m_nBound = nBound;
    Trim();
}

// The bytes first fill up an open row and then go on in new ones: 1.5 MiB arriving in time for a
// row that holds 0.75 MiB adds 0.25 MiB there, then makes a full row of 1 MiB and one of 0.25 MiB.
// A new row asks for kMaxRowBytes of room, since later deliveries may extend it in place.
void CConversationRows::AddReceived(std::span<const std::uint8_t> bytes,
                                    TrafficClock::time_point at) {
    while (!bytes.empty()) {
        if (!JoinsLastRow(at) && !StartRow(ERowKind::Received, at, kMaxRowBytes)) {
            m_openRxAt.reset();
            return;
        }
        const std::size_t nTaken =
            std::min<std::size_t>(bytes.size(), kMaxRowBytes - m_rows.back().nLength);
        Extend(bytes.first(nTaken));
        bytes = bytes.subspan(nTaken);
        m_openRxAt = at;
    }
    Trim();
}

void CConversationRows::AddSent(std::span<const std::uint8_t> bytes, TrafficClock::time_point at,
                                int nRuleLine) {
    // Ends the run of received bytes, so that what arrives next starts its own row even within
    // m_splitAfter.
    m_openRxAt.reset();
    while (!bytes.empty()) {
        const std::size_t nTaken = std::min<std::size_t>(bytes.size(), kMaxRowBytes);
        // A sent row never grows later, so it asks for just the bytes it takes.
        if (!StartRow(ERowKind::Sent, at, static_cast<std::uint32_t>(nTaken))) {
            return;
        }
        m_rows.back().nRuleLine = nRuleLine;
        Extend(bytes.first(nTaken));
        bytes = bytes.subspan(nTaken);
    }
    Trim();
}

void CConversationRows::AddDatagram(ERowKind kind, std::span<const std::uint8_t> bytes,
                                    TrafficClock::time_point at) {
    m_openRxAt.reset();
    const std::span<const std::uint8_t> kept =
        bytes.first(std::min<std::size_t>(bytes.size(), kMaxRowBytes));
    if (StartRow(kind, at, static_cast<std::uint32_t>(kept.size()))) {
        Extend(kept);
        Trim();
    }
}

void CConversationRows::AddEvent(const SLinkEvent& event) {
    m_openRxAt.reset();
    if (StartsLink(event.kind)) {
        // Set before StartRow, so that the event's own row already counts its time from the new
        // link. End() is likewise the number that row is about to get.
        m_linkAt = event.at;
        m_links.push_back({End(), event.strLink});
    }
    const std::span<const std::uint8_t> words = WordsOf(event);
    if (StartRow(ERowKind::Event, event.at, static_cast<std::uint32_t>(words.size()))) {
        Extend(words);
        Trim();
    }
}

void CConversationRows::Clear() {
    // End() must be read before m_rows is emptied, as it is worked out from the row count.
    m_nFirst = End();
    m_nClearedAt = m_nFirst;
    m_rows.clear();
    m_nFirstBlock += m_blocks.size();
    m_blocks.clear();
    m_pSpare.reset();
    // The rows to come still belong to the link of the last ones.
    while (m_links.size() > 1) {
        m_links.pop_front();
    }
    m_nCost = 0;
    m_nLost = 0;
    m_lastAt.reset();
    m_openRxAt.reset();
}

std::span<const std::uint8_t> CConversationRows::Bytes(std::uint64_t nRow) const {
    const SConversationRow& row = Row(nRow);
    return {BlockBytes(row.nBlock) + row.nOffset, row.nLength};
}

// Takes the last link that starts at or before nRow: with links starting at rows 0 and 40, row 39
// gives the first and row 40 the second. Null means that the row came before the first link event.
const CConversationRows::SLink* CConversationRows::LinkOf(std::uint64_t nRow) const {
    const auto after = std::upper_bound(
        m_links.begin(), m_links.end(), nRow,
        [](std::uint64_t nValue, const SLink& link) { return nValue < link.nFirstRow; });
    return after == m_links.begin() ? nullptr : &*(after - 1);
}

std::uint64_t CConversationRows::LinkBegin(std::uint64_t nRow) const {
    const SLink* pLink = LinkOf(nRow);
    // The link may have begun with rows that are dropped by now, so its start is raised to the
    // first row held.
    return std::max(pLink != nullptr ? pLink->nFirstRow : 0, First());
}

std::uint64_t CConversationRows::LinkEnd(std::uint64_t nRow) const {
    const auto next = std::upper_bound(
        m_links.begin(), m_links.end(), nRow,
        [](std::uint64_t nValue, const SLink& link) { return nValue < link.nFirstRow; });
    return next == m_links.end() ? End() : std::min(next->nFirstRow, End());
}

std::string_view CConversationRows::LinkLine(std::uint64_t nRow) const {
    const SLink* pLink = LinkOf(nRow);
    return pLink != nullptr ? std::string_view(pLink->strLine) : std::string_view();
}

std::optional<SRowMatch> CConversationRows::Find(const std::vector<std::uint8_t>& pattern,
                                                 std::uint64_t nRow, std::uint32_t nOffset) const {
    if (Count() == 0) {
        return std::nullopt;
    }
    if (!Holds(nRow)) {
        nRow = First();
        nOffset = 0;
    }
    const auto at = [this, &pattern](std::uint64_t nIn, std::uint32_t nFrom) {
        const std::span<const std::uint8_t> bytes = Bytes(nIn);
        return CByteFind::Next(bytes.data(), static_cast<std::uint32_t>(bytes.size()), pattern,
                               nFrom);
    };
    for (std::uint64_t n = 0; n < Count(); ++n) {
        // Goes once round the held rows: with rows 10 to 14 held and nRow 12, the order is 12, 13,
        // 14, 10, 11.
        const std::uint64_t nIn = First() + (nRow - First() + n) % Count();
        const std::uint32_t nFrom = n == 0 ? nOffset : 0;
        // A match before nFrom is one that went round within the row.
        if (const std::optional<std::uint32_t> nAt = at(nIn, nFrom); nAt && *nAt >= nFrom) {
            return SRowMatch{nIn, *nAt};
        }
    }
    // The part of the starting row before nOffset comes last, after the other rows have had their
    // turn.
    const std::optional<std::uint32_t> nBefore = nOffset > 0 ? at(nRow, 0) : std::nullopt;
    if (nBefore && *nBefore < nOffset) {
        return SRowMatch{nRow, *nBefore};
    }
    return std::nullopt;
}

bool CConversationRows::JoinsLastRow(TrafficClock::time_point at) const {
    // The test of m_openRxAt must come first: a set value also means that m_rows has a last row to
    // look at.
    return m_openRxAt && m_splitAfter.count() > 0 && at - *m_openRxAt <= m_splitAfter &&
           m_rows.back().nLength < kMaxRowBytes;
}

bool CConversationRows::StartRow(ERowKind kind, TrafficClock::time_point at, std::uint32_t nRoom) {
    if (!MakeRoom(nRoom)) {
        ++m_nLost;
        return false;
    }
    if (!m_linkAt) {
        m_linkAt = at;
    }
    SConversationRow row;
    row.at = at;
    row.linkAt = *m_linkAt;
    row.delta = m_lastAt ? at - *m_lastAt : TrafficClock::duration{};
    row.kind = kind;
    // Right only after MakeRoom, which leaves the block that takes this row at the back.
    row.nBlock = m_nFirstBlock + m_blocks.size() - 1;
    row.nOffset = m_blocks.back().nUsed;
    m_rows.push_back(row);
    m_nCost += kRowCost;
    m_lastAt = at;
    return true;
}

void CConversationRows::Extend(std::span<const std::uint8_t> bytes) {
    // An empty datagram's view may have no bytes to point at.
    if (bytes.empty()) {
        return;
    }
    SConversationRow& row = m_rows.back();
    SBlock& block = m_blocks.back();
    // The store streams through far more memory than the caches hold, and is read only when the
    // user looks.
    StreamCopy(block.pBytes.get() + block.nUsed, bytes.data(), bytes.size());
    const auto nAdded = static_cast<std::uint32_t>(bytes.size());
    block.nUsed += nAdded;
    row.nLength += nAdded;
    m_nCost += nAdded;
}

// A row's bytes lie in one block: a row that may grow to nRoom bytes starts in a block that
// has room for all of them.
bool CConversationRows::MakeRoom(std::uint32_t nRoom) {
    // A row asking for 1 MiB fits as long as at most 3 MiB of the 4 MiB block are used; beyond
    // that a new block is begun and the rest of the old one stays unused.
    if (!m_blocks.empty() && kBlockBytes - m_blocks.back().nUsed >= nRoom) {
        return true;
    }
    std::unique_ptr<std::uint8_t[]> pBytes = std::move(m_pSpare);
    if (!pBytes) {
        // The nothrow form gives null instead of throwing, which StartRow turns into a lost row.
        pBytes.reset(new (std::nothrow) std::uint8_t[kBlockBytes]);
    }
    if (!pBytes) {
        return false;
    }
    m_blocks.push_back({std::move(pBytes), 0});
    return true;
}

// With a bound of 1000, two rows of 436 bytes cost 500 each and both stay; a third makes 1500 and
// the oldest goes. The last row stays whatever its cost, which DropFirstRow relies on when it
// looks at the new front.
void CConversationRows::Trim() {
    while (m_nCost > m_nBound && m_rows.size() > 1) {
        DropFirstRow();
    }
}

void CConversationRows::DropFirstRow() {
    m_nCost -= m_rows.front().nLength + kRowCost;
    m_rows.pop_front();
    ++m_nFirst;
    // A block goes only when the oldest row left lies in a later one, as rows share blocks.
    while (m_nFirstBlock < m_rows.front().nBlock) {
        ReleaseBlock();
    }
    // The first link is done with once the second starts at or before the oldest row held. The
    // last link is kept, because rows still to come belong to it.
    while (m_links.size() > 1 && m_links[1].nFirstRow <= m_nFirst) {
        m_links.pop_front();
    }
}

void CConversationRows::ReleaseBlock() {
    if (!m_pSpare) {
        m_pSpare = std::move(m_blocks.front().pBytes);
    }
    m_blocks.pop_front();
    ++m_nFirstBlock;
}
