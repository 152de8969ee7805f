#pragma once

#include "io/linesettings.h"

#include <memory>

// The kernel's termios2 record, which carries any baud rate. Its header clashes with <termios.h>,
// so only serialtermios.cpp (and tests that check flags) include it; everything else handles the
// record through this interface.
struct termios2;

// Turns rTio into a raw line with the framing of settings and the flow control flow (none, RTS/CTS
// by the driver, or XON/XOFF both ways with DC1 and DC3): no echo, no signal characters, no
// character translation (CR and LF pass untouched), modem lines ignored, reads that return at
// once with what has arrived. A rate with its own speed code uses it, any other rate the
// kernel's free speed (BOTHER). False with errno EINVAL, rTio unchanged, for a framing that a
// Linux line cannot run: stop bits that SystemRunsStopBits refuses.
// Whether the serial lines of this system can be set to stopBits: termios has one stop bit or
// two, so 1.5 cannot be set on Linux.
[[nodiscard]] bool SystemRunsStopBits(EStopBits stopBits);

[[nodiscard]] bool MakeRawLine(termios2& rTio, const CLineSettings& settings,
                               EFlowControl flow = EFlowControl::None);

// A port's line settings from before it was configured, so that closing can put them back.
class CSavedLine {
public:
    CSavedLine();
    ~CSavedLine();
    CSavedLine(const CSavedLine&) = delete;
    CSavedLine& operator=(const CSavedLine&) = delete;

    // Reads the settings of hPort; false with errno when hPort is no terminal.
    [[nodiscard]] bool Save(int hPort);
    // The saved settings made raw with the framing of settings and the flow control flow, applied
    // to hPort at once. False with errno when nothing was saved, the framing cannot be run, or
    // the driver refuses it.
    [[nodiscard]] bool Apply(int hPort, const CLineSettings& settings, EFlowControl flow) const;
    // Puts the saved settings back, once; a port that hung up keeps what it has.
    void Restore(int hPort);

private:
    std::unique_ptr<termios2> m_pSaved;
};
