#pragma once

// The far end of the main window's links in tests: plain blocking POSIX sockets on 127.0.0.1,
// so that what the window does is seen from outside, byte for byte.

#include <QByteArray>
#include <QDeadlineTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <thread>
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

// A UDP socket on 127.0.0.1 and nPort (0: a port the system chose); invalid when the port is
// taken.
inline CFd UdpOnLoopback(int nPort = 0) {
    CFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const sockaddr_in addr = LoopbackAddress(nPort);
    if (!fd.IsValid() ||
        ::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        return {};
    }
    return fd;
}

// A UDP port on which nothing listens (it was free a moment ago).
inline int UnusedUdpPort() {
    return LocalPort(UdpOnLoopback().Get());
}

// Sends one datagram from fd to 127.0.0.1:nPort.
inline bool SendDatagram(int fd, const QByteArray& bytes, int nPort) {
    const sockaddr_in addr = LoopbackAddress(nPort);
    return ::sendto(fd, bytes.constData(), static_cast<std::size_t>(bytes.size()), 0,
                    reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == bytes.size();
}

// One datagram as it arrived, and the port it came from.
struct SDatagram {
    QByteArray bytes;
    int nFromPort = 0;
};

// The next datagram on fd; nothing when none came within the timeout.
inline std::optional<SDatagram> ReceiveDatagram(int fd, int nTimeoutMs = 10000) {
    if (!WaitReadable(fd, nTimeoutMs)) {
        return std::nullopt;
    }
    QByteArray bytes(65536, Qt::Uninitialized);
    sockaddr_in from{};
    socklen_t nFromLength = sizeof from;
    const ssize_t n = ::recvfrom(fd, bytes.data(), static_cast<std::size_t>(bytes.size()), 0,
                                 reinterpret_cast<sockaddr*>(&from), &nFromLength);
    if (n < 0) {
        return std::nullopt;
    }
    bytes.truncate(n);
    return SDatagram{bytes, ntohs(from.sin_port)};
}

// A UDP echo on 127.0.0.1, on a thread of its own: each datagram goes back to its sender as it
// came, empty ones too.
class CUdpEcho {
public:
    CUdpEcho() : m_fd(UdpOnLoopback()), m_stop(::eventfd(0, EFD_CLOEXEC)) {
        m_thread = std::thread([this] { Run(); });
    }
    ~CUdpEcho() {
        const std::uint64_t nOne = 1;
        (void)!::write(m_stop.Get(), &nOne, sizeof nOne);
        m_thread.join();
    }
    CUdpEcho(const CUdpEcho&) = delete;
    CUdpEcho& operator=(const CUdpEcho&) = delete;

    [[nodiscard]] int Port() const { return LocalPort(m_fd.Get()); }
    // How many datagrams it echoed.
    [[nodiscard]] int Echoed() const { return m_nEchoed; }

private:
    void Run() {
        QByteArray buffer(65536, Qt::Uninitialized);
        for (;;) {
            pollfd fds[2] = {{m_fd.Get(), POLLIN, 0}, {m_stop.Get(), POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
                return;
            }
            if ((fds[1].revents & POLLIN) != 0) {
                return;
            }
            sockaddr_in from{};
            socklen_t nFromLength = sizeof from;
            const ssize_t n =
                ::recvfrom(m_fd.Get(), buffer.data(), static_cast<std::size_t>(buffer.size()),
                           MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &nFromLength);
            if (n >= 0 && ::sendto(m_fd.Get(), buffer.constData(), static_cast<std::size_t>(n), 0,
                                   reinterpret_cast<const sockaddr*>(&from), nFromLength) == n) {
                ++m_nEchoed;
            }
        }
    }

    CFd m_fd;
    CFd m_stop;
    std::atomic<int> m_nEchoed{0};
    std::thread m_thread;
};
