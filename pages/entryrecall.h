#pragma once

#include "common/typedentry.h"

#include <optional>
#include <vector>

// Going through the recent entries from the entry being typed, as a shell goes through its
// history: Older steps back from the newest, Newer forward again, and past the newest the typed
// entry comes back as it was.
class CEntryRecall {
public:
    // The entry one older than the one shown; none at the oldest. The first step takes the
    // entries (newest first) as they are then, and keeps typed to come back to.
    [[nodiscard]] std::optional<STypedEntry> Older(const std::vector<STypedEntry>& entries,
                                                   const STypedEntry& typed);
    // The entry one newer, the typed entry after the newest; none when nothing was recalled.
    [[nodiscard]] std::optional<STypedEntry> Newer();
    [[nodiscard]] bool IsRecalling() const { return m_nShown >= 0; }
    // The user changed the entry: the next Older starts from it.
    void Reset() { m_nShown = -1; }

private:
    std::vector<STypedEntry> m_entries;
    STypedEntry m_typed;
    int m_nShown = -1; // the entry shown; -1: the typed one
};
