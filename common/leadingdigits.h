#pragma once

#include <string_view>

// Converts typed numeric text (ports) by the leading-digits rule: leading white space skipped, an
// optional sign, the decimal digits up to the first other character, 0 when there are none.
// A number beyond the 32-bit signed range saturates at its bound, so it can never be taken for a
// small valid value.
[[nodiscard]] int LeadingDigitsToInt(std::string_view text);
