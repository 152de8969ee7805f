#pragma once

#include "common/typedentry.h"

#include <cstddef>
#include <string>
#include <vector>

class CWinApp;

// A command of the Conversation page: a name for its button, and bytes as typed in a format.
struct SSavedCommand {
    std::string strName;
    EEntryFormat format = EEntryFormat::Hex;
    std::string strBytes; // UTF-8, as typed
    bool operator==(const SSavedCommand&) const = default;
};

// The most commands the page has buttons for.
inline constexpr std::size_t kMaxSavedCommands = 12;

// The bytes a command sends: its text read in its format, without a line end.
[[nodiscard]] SEntryBytes CommandBytes(const SSavedCommand& command);

// The commands live in section "Commands" of the per-user store: "Count", then for n = 1..Count
// "Name n", "Format n" ("Hex" or "Text") and "Bytes n" (the text). A count beyond
// kMaxSavedCommands reads as that many, a missing or unknown format as Hex.
[[nodiscard]] std::vector<SSavedCommand> LoadSavedCommands(const CWinApp& app);
// Writes them and their count in one step; false when the store refused them.
[[nodiscard]] bool SaveSavedCommands(CWinApp& app, const std::vector<SSavedCommand>& commands);
