#pragma once

#include <cstdint>
#include <string>

// The companion of a raw traffic log that says when each chunk of it came or went: a text file
// at the log's path plus kTimingSuffix, the header line, then one line per chunk:
// seconds since the link was made (with microseconds), "rx" or "tx", where the chunk starts in
// the raw log, and its length in bytes.
inline constexpr const char* kTimingSuffix = ".times.csv";
inline constexpr const char* kTimingHeader = "time_s,direction,offset,length\n";

[[nodiscard]] std::string TimingLine(double dSeconds, const char* pszDirection,
                                     std::uint64_t nOffset, std::uint64_t nLength);
