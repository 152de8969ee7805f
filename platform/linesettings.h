#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

enum class EParity { None, Odd, Even, Mark, Space };
enum class EStopBits { One, OneAndHalf, Two };

// A serial line's framing as the line-settings string "baud,parity,data,stop" names it.
struct CLineSettings {
    std::uint32_t nBaudRate = 0;
    EParity parity = EParity::None;
    int nDataBits = 8;
    EStopBits stopBits = EStopBits::One;

    friend bool operator==(const CLineSettings&, const CLineSettings&) = default;
};

// Reads a mode string such as "4800,E,7,1" or "9600,o,8,1.5": a decimal baud rate above 0, a
// parity letter N, O, E, M or S in either case, 5 to 8 data bits and 1, 1.5 or 2 stop bits,
// separated by commas; blanks around a field are allowed. Anything else is refused (nullopt).
// Whether a port can run such a line is the port's business, not the parser's.
[[nodiscard]] std::optional<CLineSettings> ParseLineSettings(std::string_view str);
