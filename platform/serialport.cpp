#include "platform/serialport.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>

#include <fcntl.h>
#include <poll.h>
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

using Clock = std::chrono::steady_clock;

// Waits until hPort takes more bytes; false with ETIMEDOUT once the deadline has passed.
[[nodiscard]] bool WaitWritable(int hPort, Clock::time_point deadline) {
    for (;;) {
        const auto nLeftMs =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd waitFor{hPort, POLLOUT, 0};
        const int nReady =
            nLeftMs <= 0
                ? 0
                : ::poll(&waitFor, 1, static_cast<int>(std::min<std::int64_t>(nLeftMs, INT_MAX)));
        if (nReady > 0) {
            return true;
        }
        if (nReady == 0) {
            errno = ETIMEDOUT;
            return false;
        }
        if (errno != EINTR) {
            return false;
        }
    }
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

bool CSerialPort::Configure(const CLineSettings& settings) const {
    return m_savedLine.Apply(m_hPort, settings);
}

ssize_t CSerialPort::Read(void* pBuffer, std::size_t nMax) const {
    return ::read(m_hPort, pBuffer, nMax);
}

bool CSerialPort::Write(const void* pBytes, std::size_t nLength, std::int64_t nTimeoutMs) const {
    const auto deadline = Clock::now() + std::chrono::milliseconds(nTimeoutMs);
    const auto* pNext = static_cast<const unsigned char*>(pBytes);
    while (nLength > 0) {
        const ssize_t nWritten = ::write(m_hPort, pNext, nLength);
        if (nWritten > 0) {
            pNext += nWritten;
            nLength -= static_cast<std::size_t>(nWritten);
            continue;
        }
        if (nWritten < 0 && errno == EINTR) {
            continue;
        }
        const bool bLineFull = nWritten == 0 || errno == EAGAIN;
        if (!bLineFull || !WaitWritable(m_hPort, deadline)) {
            return false;
        }
    }
    return true;
}

bool CSerialPort::Close() {
    if (!IsOpen()) {
        return true;
    }
    m_savedLine.Restore(m_hPort);
    (void)ioctl(m_hPort, TIOCNXCL);
    (void)flock(m_hPort, LOCK_UN);
    const bool bClosed = ::close(m_hPort) == 0;
    m_hPort = -1;
    return bClosed;
}
