/*
 * Formats one chunk as a CSV line: 1.5, "rx", 0 and 16 give 1.500000,rx,0,16 and a newline.
 */
#include "pages/timingline.h"

#include <cinttypes>
#include <cstdio>

std::string TimingLine(double dSeconds, const char* pszDirection, std::uint64_t nOffset,
                       std::uint64_t nLength) {
    char line[96];
    const int nChars = std::snprintf(line, sizeof line, "%.6f,%s,%" PRIu64 ",%" PRIu64 "\n",
                                     dSeconds, pszDirection, nOffset, nLength);
    // A negative count, snprintf's error result, becomes an empty string.
    return {line, static_cast<std::size_t>(std::max(nChars, 0))};
}
