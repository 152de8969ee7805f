#pragma once

#include <cstdint>
#include <optional>
#include <string>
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

// The rates a port may be given: any whole number in this range, set exactly.
inline constexpr std::uint32_t kMinBaudRate = 50;
inline constexpr std::uint32_t kMaxBaudRate = 12000000;

// A rate as the user typed it: decimal digits only, blanks around them allowed, from
// kMinBaudRate to kMaxBaudRate. Anything else (a sign, letters, a fraction, a number out of
// range) is refused (nullopt).
[[nodiscard]] std::optional<std::uint32_t> ParseBaudRate(std::string_view str);

// A stored line-settings string that a port can be given: ParseLineSettings accepts it and its
// rate is in the range above.
[[nodiscard]] bool IsUsableLineSettings(std::string_view str);

enum class EFlowControl { None, RtsCts, XonXoff };

// The flow control's name as the serial dialog lists and the store keeps it: "None", "RTS/CTS",
// "XON/XOFF".
[[nodiscard]] const char* FlowControlName(EFlowControl flow);
// The flow control a name stands for (exactly as FlowControlName gives it); nullopt for any other
// text.
[[nodiscard]] std::optional<EFlowControl> ParseFlowControl(std::string_view str);

// What a port's lines are given at Open, besides the framing: flow control, and whether DTR and
// RTS are raised. Under RTS/CTS the driver owns RTS, so bAssertRts is not applied.
struct CLineControl {
    EFlowControl flow = EFlowControl::None;
    bool bAssertDtr = true;
    bool bAssertRts = true;

    friend bool operator==(const CLineControl&, const CLineControl&) = default;
};

// The raised lines as stored: "DTR,RTS", "DTR", "RTS" or "" for neither.
[[nodiscard]] std::string AssertedLinesText(bool bDtr, bool bRts);
// The control of a stored flow-control name and lines text. A flow name that is not one of the
// three gives None; a lines text that is not one of the four forms gives both raised.
[[nodiscard]] CLineControl LineControlFromText(std::string_view strFlow, std::string_view strLines);
