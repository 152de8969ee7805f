#pragma once

#include <optional>
#include <string>

// A port's modem lines at one moment: the two it drives and the four it reads.
struct SModemLines {
    bool bDtr = false;
    bool bRts = false;
    bool bCts = false;
    bool bDsr = false;
    bool bDcd = false;
    bool bRi = false;

    friend bool operator==(const SModemLines&, const SModemLines&) = default;
};

enum class EModemOutput { Dtr, Rts };

// A port's modem lines and its break, as the window works them. Every call returns at once.
class IModemLines {
public:
    IModemLines() = default;
    virtual ~IModemLines() = default;
    IModemLines(const IModemLines&) = delete;
    IModemLines& operator=(const IModemLines&) = delete;

    // The lines now; nullopt when the port has no modem lines (a pseudo-terminal) or cannot be
    // asked any more (it went away).
    [[nodiscard]] virtual std::optional<SModemLines> ReadLines() const = 0;
    // Raises (bHigh) or lowers an output line; false with errno when the port refuses.
    [[nodiscard]] virtual bool SetOutput(EModemOutput line, bool bHigh) = 0;
    // Starts (bOn) or ends a break on the transmit line; false with errno when the port refuses.
    [[nodiscard]] virtual bool SetBreak(bool bOn) = 0;
    // Whether the driver drives RTS itself, as it does under RTS/CTS flow control.
    [[nodiscard]] virtual bool DriverOwnsRts() const = 0;
};

// The input lines as the window shows them: "CTS DSR DCD RI", each name replaced by "-" while its
// line is low; "lines: n/a" for a port without modem lines.
[[nodiscard]] std::string ModemLinesText(const std::optional<SModemLines>& lines);
