#pragma once

// The far end of the main window's links in tests: plain blocking POSIX sockets on 127.0.0.1,
// so that what the window does is seen from outside, byte for byte.

#include <QByteArray>
#include <QDeadlineTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

// An owned descriptor.
class CFd {
public:
    CFd() = default;
    explicit CFd(int fd) : m_fd(fd) {}
    CFd(CFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    CFd& operator=(CFd&& other) noexcept {
        if (this != &other) {
            Reset(std::exchange(other.m_fd, -1));
        }
        return *this;
    }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    ~CFd() { Reset(); }

    [[nodiscard]] int Get() const { return m_fd; }
    [[nodiscard]] bool IsValid() const { return m_fd >= 0; }
    void Reset(int fd = -1) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

inline sockaddr_in LoopbackAddress(int nPort) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(nPort));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

inline int LocalPort(int fd) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        return -1;
    }
    return ntohs(addr.sin_port);
}

// A listening socket on 127.0.0.1 and a port the system chose.
inline CFd ListenOnLoopback() {
    CFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in addr = LoopbackAddress(0);
    if (!fd.IsValid() ||
        ::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd.Get(), 5) != 0) {
        return {};
    }
    return fd;
}

// A port on which nothing listens (it was free a moment ago).
inline int UnusedPort() {
    CFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in addr = LoopbackAddress(0);
    if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        return -1;
    }
    return LocalPort(fd.Get());
}

// Waits up to nTimeoutMs for fd to become readable (a caller, data or the end of the stream).
inline bool WaitReadable(int fd, int nTimeoutMs = 10000) {
    pollfd pfd{fd, POLLIN, 0};
    int nReady = 0;
    do {
        nReady = ::poll(&pfd, 1, nTimeoutMs);
    } while (nReady < 0 && errno == EINTR);
    return nReady == 1;
}

// The next caller of a listening socket; invalid when none came within the timeout.
inline CFd AcceptCaller(int listenFd, int nTimeoutMs = 10000) {
    if (!WaitReadable(listenFd, nTimeoutMs)) {
        return {};
    }
    return CFd(::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC));
}

// A blocking connection to 127.0.0.1:nPort; invalid when refused.
inline CFd ConnectToLoopback(int nPort) {
    CFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in addr = LoopbackAddress(nPort);
    if (!fd.IsValid() ||
        ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        return {};
    }
    return fd;
}

inline bool WriteAll(int fd, const QByteArray& bytes) {
    qsizetype nDone = 0;
    while (nDone < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + nDone,
                                 static_cast<std::size_t>(bytes.size() - nDone), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        nDone += n;
    }
    return true;
}

// Reads until nBytes arrived, the stream ended or the timeout passed (a socket or a terminal).
inline QByteArray ReadUpTo(int fd, qsizetype nBytes, int nTimeoutMs = 10000) {
    QByteArray bytes;
    QDeadlineTimer deadline(nTimeoutMs);
    char chunk[4096];
    while (bytes.size() < nBytes && WaitReadable(fd, static_cast<int>(deadline.remainingTime()))) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) {
            break;
        }
        bytes.append(chunk, n);
    }
    return bytes;
}

// True when the peer closed its end: the stream ends (or is reset) within the timeout.
inline bool SeesEndOfStream(int fd, int nTimeoutMs = 10000) {
    QDeadlineTimer deadline(nTimeoutMs);
    char chunk[4096];
    while (WaitReadable(fd, static_cast<int>(deadline.remainingTime()))) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) {
            return true;
        }
    }
    return false;
}

// Bytes counting up modulo 251: a pattern in which a lost, repeated or moved byte shows.
inline QByteArray Pattern(qsizetype nBytes) {
    QByteArray bytes(nBytes, Qt::Uninitialized);
    for (qsizetype i = 0; i < nBytes; ++i) {
        bytes[i] = static_cast<char>(i % 251);
    }
    return bytes;
}
