/*
 * Steps through a copy of the entries taken at the first Older, so entries added meanwhile do not
 * shift the position.
 */
#include "pages/entryrecall.h"

std::optional<STypedEntry> CEntryRecall::Older(const std::vector<STypedEntry>& entries,
                                               const STypedEntry& typed) {
    if (m_nShown < 0) {
        m_entries = entries;
        m_typed = typed;
    }
    if (m_nShown + 1 >= static_cast<int>(m_entries.size())) {
        return std::nullopt;
    }
    ++m_nShown;
    return m_entries[static_cast<std::size_t>(m_nShown)];
}

std::optional<STypedEntry> CEntryRecall::Newer() {
    if (m_nShown < 0) {
        return std::nullopt;
    }
    --m_nShown;
    // Stepping down from entry 0 gives -1, which brings back the typed entry and ends the recall.
    return m_nShown < 0 ? m_typed : m_entries[static_cast<std::size_t>(m_nShown)];
}
