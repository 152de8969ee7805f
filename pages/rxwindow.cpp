#include "pages/rxwindow.h"

#include <algorithm>
#include <cctype>

std::optional<std::uint32_t> ParseRxViewBytes(std::string_view text) {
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
        nValue = nValue * 10 + static_cast<std::uint64_t>(ch - '0');
        if (nValue > kRxViewBytesMax) {
            return std::nullopt;
        }
    }
    if (nValue < kRxViewBytesMin) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(nValue);
}

std::string DescribeRxWindow(std::uint64_t nHeld, std::uint64_t nReceived) {
    if (nHeld >= nReceived) {
        return {};
    }
    return "last " + std::to_string(nHeld) + " of " + std::to_string(nReceived) + " bytes";
}

std::string DescribeRxShortfall(std::uint64_t nHeld, std::uint64_t nReceived) {
    if (nHeld >= nReceived) {
        return {};
    }
    return "The receive pane keeps the last " + std::to_string(nHeld) + " of " +
           std::to_string(nReceived) + " bytes received; Keep last sets how many.";
}
