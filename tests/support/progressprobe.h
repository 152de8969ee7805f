#pragma once

#include "windowing/progressctrl.h"

#include <cstdint>

// Reads the position and upper end that a progress bar keeps unscaled; what it draws is scaled
// onto the bar's steps. Works on any bar, also one that a page made.
class CProgressProbe : public CProgressCtrl {
public:
    [[nodiscard]] static std::uint32_t Pos(const CProgressCtrl& bar) {
        return (bar.*&CProgressProbe::GetPos)();
    }
    [[nodiscard]] static std::uint32_t Upper(const CProgressCtrl& bar) {
        return (bar.*&CProgressProbe::GetUpper)();
    }
};
