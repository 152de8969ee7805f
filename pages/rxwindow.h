#pragma once

#include "common/settings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The receive window ("Keep last"): how many received bytes the receive pane keeps.

// The window a text gives: decimal digits only (spaces around them allowed), within
// kRxViewBytesMin..kRxViewBytesMax; nothing for an empty, signed, non-numeric or out-of-range text.
[[nodiscard]] std::optional<std::uint32_t> ParseRxViewBytes(std::string_view text);

// "last N of M bytes" while the pane holds fewer bytes than it received since the last Clear;
// empty otherwise.
[[nodiscard]] std::string DescribeRxWindow(std::uint64_t nHeld, std::uint64_t nReceived);

// The same for whatever compares or saves the pane's bytes: "The receive pane keeps the last N of
// M bytes received; Keep last sets how many."; empty while it holds all it received.
[[nodiscard]] std::string DescribeRxShortfall(std::uint64_t nHeld, std::uint64_t nReceived);
