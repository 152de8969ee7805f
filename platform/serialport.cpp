#include "platform/serialport.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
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

bool CSerialPort::Configure(const CLineSettings& settings) const {
    return m_savedLine.Apply(m_hPort, settings);
}

ssize_t CSerialPort::Read(void* pBuffer, std::size_t nMax) const {
    return ::read(m_hPort, pBuffer, nMax);
}

int CSerialPort::Pending() const {
    int nPending = 0;
    return ioctl(m_hPort, FIONREAD, &nPending) == 0 ? nPending : 0;
}

bool CSerialPort::Write(const void* pBytes, std::size_t nLength, std::int64_t nTimeoutMs,
                        std::int64_t nPerByteMs) {
    if (m_pWait != nullptr) {
        // Called from something that runs while another Write waits: its bytes would land in the
        // middle of the other's.
        errno = EALREADY;
        return false;
    }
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
        if (nWritten < 0 && errno != EAGAIN) {
            return false;
        }
        // The line is full. It is given time from its last progress, for the bytes still to go.
        const auto nLeft = static_cast<std::int64_t>(std::min<std::size_t>(nLength, INT_MAX));
        const std::int64_t nWaitMs =
            std::min<std::int64_t>(nTimeoutMs + nPerByteMs * nLeft, INT_MAX);
        CWriteWait wait;
        m_pWait = &wait;
        const EWriteWait eWait = wait.Wait(m_hPort, static_cast<int>(nWaitMs));
        if (eWait == EWriteWait::Abandoned) {
            errno = EBADF;
            return false;
        }
        m_pWait = nullptr;
        if (eWait != EWriteWait::Writable) {
            errno = eWait == EWriteWait::TimedOut ? ETIMEDOUT : ECANCELED;
            return false;
        }
    }
    return true;
}

bool CSerialPort::Close() {
    if (!IsOpen()) {
        return true;
    }
    // Before the descriptor closes: the wait must never watch a descriptor number that is closed.
    if (m_pWait != nullptr) {
        std::exchange(m_pWait, nullptr)->Abandon();
    }
    m_savedLine.Restore(m_hPort);
    (void)ioctl(m_hPort, TIOCNXCL);
    (void)flock(m_hPort, LOCK_UN);
    const bool bClosed = ::close(m_hPort) == 0;
    m_hPort = -1;
    return bClosed;
}
