#pragma once

#include <QString>

#include <cstdint>

// The line under a pane that says where the user is in its bytes: "Selected 12 bytes at 0x1A2
// (418)" for a selection, "Caret at 0x1A2 (418)" for none, the offsets in hex and decimal from
// the pane's first byte; empty for a pane without bytes.
class CPanePosition {
public:
    [[nodiscard]] static QString Text(std::uint32_t nSelStart, std::uint32_t nSelEnd,
                                      std::uint32_t nLength);
};
