/*
 * Trims white space from both ends, then builds the value digit by digit, giving up as soon as it
 * passes the upper bound.
 */
#include "common/boundednumber.h"

#include <cctype>

std::optional<std::uint64_t> ParseBoundedNumber(std::string_view text, std::uint64_t nMin,
                                                std::uint64_t nMax) {
    const auto isSpace = [](char ch) { return std::isspace(static_cast<unsigned char>(ch)) != 0; };
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t nValue = 0;
    for (const char ch : text) {
        if (ch < '0' || ch > '9') {
            return std::nullopt;
        }
        // Keeps the multiplication from overflowing. With nMax 65535, 6553 may take another digit,
        // but 65536 then fails the check below.
        if (nValue > nMax / 10) {
            return std::nullopt;
        }
        nValue = nValue * 10 + static_cast<std::uint64_t>(ch - '0');
        if (nValue > nMax) {
            return std::nullopt;
        }
    }
    if (nValue < nMin) {
        return std::nullopt;
    }
    return nValue;
}
