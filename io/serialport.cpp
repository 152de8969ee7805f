#include "io/serialport.h"

#include "io/waitmonitor.h"

#include <cerrno>
#include <charconv>
#include <utility>

#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// The number n of a "COMn" name; 0 for any other name.
[[nodiscard]] unsigned ComNumber(const std::string& strName) {
    if (strName.size() < 4 || strncasecmp(strName.c_str(), "COM", 3) != 0) {
        return 0;
    }
    unsigned nNumber = 0;
    const char* pEnd = strName.data() + strName.size();
    const auto [pStop, ec] = std::from_chars(strName.data() + 3, pEnd, nNumber);
    return ec == std::errc{} && pStop == pEnd ? nNumber : 0;
}

// Closes hFd keeping the errno of the failure that made us give it up.
void Abandon(int hFd) {
    const int nSavedErrno = errno;
    ::close(hFd);
    errno = nSavedErrno;
}

} // namespace

std::string SerialDevicePath(const std::string& strName) {
    const unsigned nCom = ComNumber(strName);
    return nCom > 0 ? "/dev/ttyS" + std::to_string(nCom - 1) : strName;
}

CSerialPort::~CSerialPort() {
    Close();
}

bool CSerialPort::Open(const std::string& strPath) {
    if (IsOpen()) {
        errno = EBUSY;
        return false;
    }
    const int hPort = ::open(strPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (hPort < 0) {
        // A serial driver answers EIO when the port's hardware is not there.
        if (errno == EIO) {
            errno = ENODEV;
        }
        return false;
    }
    m_hPort = hPort;
    if (!isatty(m_hPort) || !TakeExclusively() || !m_savedLine.Save(m_hPort)) {
        Abandon(m_hPort);
        m_hPort = -1;
        return false;
    }
    return true;
}

bool CSerialPort::TakeExclusively() const {
    // The lock keeps out other programs that lock (and root, which TIOCEXCL does not stop);
    // TIOCEXCL keeps out the ones that do not.
    if (flock(m_hPort, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            errno = EBUSY;
        }
        return false;
    }
    return ioctl(m_hPort, TIOCEXCL) == 0;
}

bool CSerialPort::Configure(const CLineSettings& settings, EFlowControl flow) {
    if (!m_savedLine.Apply(m_hPort, settings, flow)) {
        return false;
    }
    m_bRtsFlow = flow == EFlowControl::RtsCts;
    return true;
}

std::optional<SModemLines> CSerialPort::ReadLines() const {
    int nBits = 0;
    if (!IsOpen() || ioctl(m_hPort, TIOCMGET, &nBits) != 0) {
        return std::nullopt;
    }
    const auto high = [nBits](int nLine) { return (nBits & nLine) != 0; };
    return SModemLines{high(TIOCM_DTR), high(TIOCM_RTS), high(TIOCM_CTS),
                       high(TIOCM_DSR), high(TIOCM_CAR), high(TIOCM_RNG)};
}

bool CSerialPort::SetOutput(EModemOutput line, bool bHigh) {
    if (!IsOpen()) {
        errno = EBADF;
        return false;
    }
    const int nBits = line == EModemOutput::Dtr ? TIOCM_DTR : TIOCM_RTS;
    return ioctl(m_hPort, bHigh ? TIOCMBIS : TIOCMBIC, &nBits) == 0;
}

bool CSerialPort::SetBreak(bool bOn) {
    if (!IsOpen()) {
        errno = EBADF;
        return false;
    }
    if (ioctl(m_hPort, bOn ? TIOCSBRK : TIOCCBRK) != 0) {
        return false;
    }
    m_bBreakOn = bOn;
    return true;
}

ssize_t CSerialPort::Read(void* pBuffer, std::size_t nMax) const {
    return ::read(m_hPort, pBuffer, nMax);
}

int CSerialPort::Pending() const {
    int nPending = 0;
    return ioctl(m_hPort, FIONREAD, &nPending) == 0 ? nPending : 0;
}

std::size_t CSerialPort::Write(const void* pBytes, std::size_t nLength, IWaitMonitor* pMonitor) {
    if (m_wait.IsWaiting()) {
        // Called from something that runs while another Write waits: its bytes would land in the
        // middle of the other's.
        errno = EALREADY;
        return 0;
    }
    const auto* pFirst = static_cast<const unsigned char*>(pBytes);
    std::size_t nDone = 0;
    while (nDone < nLength) {
        const ssize_t nWritten = ::write(m_hPort, pFirst + nDone, nLength - nDone);
        if (nWritten > 0) {
            nDone += static_cast<std::size_t>(nWritten);
            continue;
        }
        if (nWritten < 0 && errno == EINTR) {
            continue;
        }
        if (nWritten < 0 && errno != EAGAIN) {
            return nDone;
        }
        if (pMonitor != nullptr) {
            pMonitor->Progress(static_cast<std::int64_t>(nDone),
                               static_cast<std::int64_t>(nLength));
        }
        const EWriteWait eWait = m_wait.Wait(m_hPort, pMonitor);
        if (eWait != EWriteWait::Ready) {
            errno = eWait == EWriteWait::Abandoned ? EBADF : ECANCELED;
            return nDone;
        }
    }
    return nDone;
}

bool CSerialPort::Close() {
    if (!IsOpen()) {
        return true;
    }
    // Before the descriptor closes: the wait must never watch a descriptor number that is closed.
    m_wait.Abandon();
    if (m_bBreakOn) {
        // A break left on would hold the line low for whoever opens the port next.
        (void)SetBreak(false);
    }
    m_savedLine.Restore(m_hPort);
    (void)ioctl(m_hPort, TIOCNXCL);
    (void)flock(m_hPort, LOCK_UN);
    const bool bClosed = ::close(m_hPort) == 0;
    m_hPort = -1;
    m_bRtsFlow = false;
    m_bBreakOn = false;
    return bClosed;
}
