/*
 * Reads an optional sign and decimal digits after leading white space, ignores whatever follows,
 * and gives 0 when there are no digits.
 */
#include "common/leadingdigits.h"

#include <climits>
#include <cstdint>

namespace {
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
} // namespace

int LeadingDigitsToInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) {
        ++i;
    }
    bool bNegative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        bNegative = text[i] == '-';
        ++i;
    }
    const std::int64_t nLimit = bNegative ? -std::int64_t{INT_MIN} : INT_MAX;
    std::int64_t nValue = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        nValue = nValue * 10 + (text[i] - '0');
        // Clamping at every digit keeps the next multiplication by ten far inside 64 bits, however
        // long the number is.
        if (nValue > nLimit) {
            nValue = nLimit;
        }
    }
    return static_cast<int>(bNegative ? -nValue : nValue);
}
