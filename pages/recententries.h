#pragma once

#include "common/typedentry.h"

#include <cstddef>
#include <string_view>
#include <vector>

class CWinApp;

// The last entries of the Type Data dialog, newest first, at most kMax, none twice, none longer
// than kMaxEntryBytes (so that the store stays small and quick to write). They live in
// section "Recent Data" of the per-user store: "Count", then for n = 1..Count "Entry n" (the text),
// "Format n" ("Hex" or "Text") and "Line End n" ("None", "CR", "LF" or "CR LF"); a missing or
// unknown format or line end reads as Hex or None, a count beyond kMax as kMax; a stored entry
// longer than kMaxEntryBytes is left out.
class CRecentEntries {
public:
    static constexpr std::size_t kMax = 20;
    static constexpr std::size_t kMaxEntryBytes = 64 * 1024; // of the text as UTF-8

    // Whether an entry of this text is kept.
    [[nodiscard]] static bool Keeps(std::string_view text) { return text.size() <= kMaxEntryBytes; }
    // Puts the entry first, dropping an equal older one and the oldest beyond kMax; an entry that
    // Recent does not keep changes nothing. False when the entries stay as they were.
    bool Add(const STypedEntry& entry);
    [[nodiscard]] const std::vector<STypedEntry>& Entries() const { return m_entries; }

    void Load(const CWinApp& app);
    // False when the store refused the list (then none of it is stored).
    [[nodiscard]] bool Save(CWinApp& app) const;

private:
    std::vector<STypedEntry> m_entries;
};
