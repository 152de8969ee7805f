#pragma once

#include "mainwnd/typedentry.h"

#include <vector>

class CWinApp;

// The last entries of the Type Data dialog, newest first, at most kMax, none twice. They live in
// section "Recent Data" of the per-user store: "Count", then for n = 1..Count "Entry n" (the text),
// "Format n" ("Hex" or "Text") and "Line End n" ("None", "CR", "LF" or "CR LF"); a missing or
// unknown format or line end reads as Hex or None, a count beyond kMax as kMax.
class CRecentEntries {
public:
    static constexpr std::size_t kMax = 20;

    // Puts the entry first, dropping an equal older one and the oldest beyond kMax.
    void Add(const STypedEntry& entry);
    [[nodiscard]] const std::vector<STypedEntry>& Entries() const { return m_entries; }

    void Load(const CWinApp& app);
    void Save(CWinApp& app) const;

private:
    std::vector<STypedEntry> m_entries;
};
