// The one unit that speaks termios2: <asm/termbits.h> must not meet <termios.h> here.
#include "io/serialtermios.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <array>
#include <cerrno>
#include <utility>

namespace {

// The rates that have a speed code of their own; the rest run on the free speed.
constexpr std::array<std::pair<std::uint32_t, tcflag_t>, 30> kSpeedCodes{{
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
}};

// A listed rate such as 9600 yields its own code, B9600; one such as 31250 yields BOTHER, which
// tells the kernel to take the number from c_ispeed and c_ospeed.
[[nodiscard]] tcflag_t SpeedCode(std::uint32_t nBaudRate) {
    for (const auto& [nRate, code] : kSpeedCodes) {
        if (nRate == nBaudRate) {
            return code;
        }
    }
    return BOTHER;
}

[[nodiscard]] tcflag_t ParityFlags(EParity parity) {
    switch (parity) {
    case EParity::Odd:
        return PARENB | PARODD;
    case EParity::Even:
        return PARENB;
    // CMSPAR makes the parity bit constant: 1 with PARODD, 0 without it.
    case EParity::Mark:
        return PARENB | CMSPAR | PARODD;
    case EParity::Space:
        return PARENB | CMSPAR;
    case EParity::None:
        break;
    }
    return 0;
}

[[nodiscard]] tcflag_t SizeFlag(int nDataBits) {
    switch (nDataBits) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    // Any count other than 5, 6 or 7 runs as 8 data bits.
    default:
        return CS8;
    }
}

// The start and stop characters of XON/XOFF.
constexpr cc_t kXon = 0x11;
constexpr cc_t kXoff = 0x13;

} // namespace

// CSTOPB is a single flag that chooses between one and two stop bits, so one and a half can't be
// expressed.
bool SystemRunsStopBits(EStopBits stopBits) {
    return stopBits != EStopBits::OneAndHalf;
}

// Edits rTio in place and keeps the flags it doesn't name. The refusal comes before the first
// change, so a false return leaves rTio as it was.
bool MakeRawLine(termios2& rTio, const CLineSettings& settings, EFlowControl flow) {
    if (!SystemRunsStopBits(settings.stopBits)) {
        errno = EINVAL;
        return false;
    }
    // Input bytes reach the program exactly as they came off the line: no parity marking or
    // stripping, no CR/LF mapping, no software flow control.
    rTio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | INPCK | ISTRIP | INLCR |
                                           IGNCR | ICRNL | IUCLC | IXON | IXANY | IXOFF);
    rTio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    rTio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);

    const tcflag_t speed = SpeedCode(settings.nBaudRate);
    // Each field is cleared before the new bits are merged in, or an old speed, size or parity
    // would mix with the new one. The input speed has its own field, IBSHIFT bits above the output
    // speed. CLOCAL below makes the line ignore the carrier signal.
    rTio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT) | CSIZE | CSTOPB | PARENB |
                                           PARODD | CMSPAR | CRTSCTS);
    rTio.c_cflag |= CREAD | CLOCAL | speed | (speed << IBSHIFT) | SizeFlag(settings.nDataBits) |
                    ParityFlags(settings.parity) |
                    (settings.stopBits == EStopBits::Two ? CSTOPB : 0);
    rTio.c_ispeed = settings.nBaudRate;
    rTio.c_ospeed = settings.nBaudRate;

    if (flow == EFlowControl::RtsCts) {
        rTio.c_cflag |= CRTSCTS;
    } else if (flow == EFlowControl::XonXoff) {
        // Turns back on two of the flags cleared above, for this mode alone.
        rTio.c_iflag |= IXON | IXOFF;
        rTio.c_cc[VSTART] = kXon;
        rTio.c_cc[VSTOP] = kXoff;
    }

    // With both at zero a read returns at once with what is there, possibly 0 bytes.
    rTio.c_cc[VMIN] = 0;
    rTio.c_cc[VTIME] = 0;
    return true;
}

CSavedLine::CSavedLine() = default;
CSavedLine::~CSavedLine() = default;

// The new settings replace m_pSaved only once they have been read, so a failed Save leaves the
// earlier state in place.
bool CSavedLine::Save(int hPort) {
    auto pSaved = std::make_unique<termios2>();
    if (ioctl(hPort, TCGETS2, pSaved.get()) != 0) {
        return false;
    }
    m_pSaved = std::move(pSaved);
    return true;
}

bool CSavedLine::Apply(int hPort, const CLineSettings& settings, EFlowControl flow) const {
    if (!m_pSaved) {
        errno = ENOTTY;
        return false;
    }
    // Starts from the saved settings, not the line's present ones, so repeated calls don't build
    // on each other and m_pSaved stays fit for Restore.
    termios2 tio = *m_pSaved;
    return MakeRawLine(tio, settings, flow) && ioctl(hPort, TCSETS2, &tio) == 0;
}

// Puts the settings back once: the copy is dropped even if the ioctl fails, and Apply then refuses
// until the next Save. The caller's errno survives.
void CSavedLine::Restore(int hPort) {
    if (m_pSaved) {
        const int nSavedErrno = errno;
        (void)ioctl(hPort, TCSETS2, m_pSaved.get());
        errno = nSavedErrno;
        m_pSaved.reset();
    }
}
