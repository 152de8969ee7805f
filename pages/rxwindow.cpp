#include "pages/rxwindow.h"

#include "common/boundednumber.h"

std::optional<std::uint32_t> ParseRxViewBytes(std::string_view text) {
    const std::optional<std::uint64_t> nBytes =
        ParseBoundedNumber(text, kRxViewBytesMin, kRxViewBytesMax);
    return nBytes ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*nBytes))
                  : std::nullopt;
}

std::string DescribeRxWindow(std::uint64_t nHeld, std::uint64_t nReceived) {
    // Equal counts mean nothing was dropped, so there is no text.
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
