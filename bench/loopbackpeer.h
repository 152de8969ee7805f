#pragma once

// What the receive benchmarks share: a peer process that sends a fixed pseudo-random stream over
// loopback, and the main window receiving it, counting what its pump hands to the Test Data page.

#include "comm/socketcomm.h"
#include "common/bytebuffer.h"
#include "common/messages.h"
#include "mainwnd/propsht.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace bench {

// Block nIndex of the stream, 8 bytes (splitmix64): fast enough that the peer never waits on it,
// and no two blocks alike, so that a lost, doubled or reordered block changes the hash.
inline std::uint64_t StreamBlock(std::uint64_t nIndex) {
    std::uint64_t z = (nIndex + 1) * 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

constexpr std::size_t kChunk = 64 * 1024;

// Fills chunk nChunk of the stream (kChunk bytes).
inline void FillChunk(std::uint64_t nChunk, std::vector<char>& chunk) {
    chunk.resize(kChunk);
    const std::uint64_t nFirst = nChunk * (kChunk / 8);
    for (std::size_t n = 0; n < kChunk / 8; ++n) {
        const std::uint64_t nBlock = StreamBlock(nFirst + n);
        std::memcpy(chunk.data() + n * 8, &nBlock, 8);
    }
}

// SHA-256 of the first nBytes of the stream.
inline QByteArray StreamHash(std::uint64_t nBytes) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::vector<char> chunk;
    for (std::uint64_t nChunk = 0; nChunk * kChunk < nBytes; ++nChunk) {
        FillChunk(nChunk, chunk);
        hash.addData(QByteArrayView(chunk.data(), static_cast<qsizetype>(std::min<std::uint64_t>(
                                                      kChunk, nBytes - nChunk * kChunk))));
    }
    return hash.result().toHex();
}

struct CPeer {
    pid_t pid = -1;
    int nPort = 0;
};

// A child process that listens on loopback, takes one caller and serves it with serve, which
// says whether it did; it exits then (status 0 when it did). Fork it before the application object
// exists, so that it holds no Qt state.
inline CPeer ForkPeer(const std::function<bool(int fd)>& serve) {
    const int listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listenFd < 0 || ::bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd, 1) != 0 ||
        ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        std::perror("peer socket");
        std::exit(1);
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::accept(listenFd, nullptr, nullptr);
        _exit(fd >= 0 && serve(fd) ? 0 : 2);
    }
    ::close(listenFd);
    return {pid, ntohs(addr.sin_port)};
}

// A peer that sends its caller the first nBytes of the stream as fast as the socket takes them
// and closes.
inline CPeer StartPeer(std::uint64_t nBytes) {
    return ForkPeer([nBytes](int fd) {
        std::vector<char> chunk;
        for (std::uint64_t nChunk = 0; nChunk * kChunk < nBytes; ++nChunk) {
            FillChunk(nChunk, chunk);
            const std::size_t nLength = std::min<std::uint64_t>(kChunk, nBytes - nChunk * kChunk);
            for (std::size_t nSent = 0; nSent < nLength;) {
                const ssize_t n = ::send(fd, chunk.data() + nSent, nLength - nSent, MSG_NOSIGNAL);
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n <= 0) {
                    return false;
                }
                nSent += static_cast<std::size_t>(n);
            }
        }
        return true;
    });
}

// True when the peer sent everything.
inline bool WaitForPeer(const CPeer& peer) {
    int nStatus = 0;
    return ::waitpid(peer.pid, &nStatus, 0) == peer.pid && WIFEXITED(nStatus) &&
           WEXITSTATUS(nStatus) == 0;
}

struct CResult {
    double dSeconds = 0;
    std::uint64_t nBytes = 0;
    std::uint64_t nDeliveries = 0;
};

inline double Rate(const CResult& result) {
    return result.dSeconds > 0 ? static_cast<double>(result.nBytes) / result.dSeconds : 0;
}

inline void Print(const char* pszName, const CResult& result) {
    std::printf("%-12s %8.1f MB/s  %10.0f deliveries/s  (%llu bytes, %llu deliveries, %.2f s)\n",
                pszName, Rate(result) / 1e6,
                static_cast<double>(result.nDeliveries) / result.dSeconds,
                static_cast<unsigned long long>(result.nBytes),
                static_cast<unsigned long long>(result.nDeliveries), result.dSeconds);
}

// The main window, counting what its pump hands to the Test Data page; the run ends when the
// target is reached or the peer closes.
class CCountingSheet : public CPropSht {
public:
    using CPropSht::m_pCommObject;
    std::uint64_t m_nTarget = 0;
    CResult m_result;
    QEventLoop* m_pLoop = nullptr;

protected:
    void DeliverReceived(CByteBuffer* pData) override {
        m_result.nBytes += pData->GetLength();
        ++m_result.nDeliveries;
        CPropSht::DeliverReceived(pData);
        if (m_result.nBytes >= m_nTarget && m_pLoop != nullptr) {
            m_pLoop->quit();
        }
    }
    LRESULT WindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam) override {
        const LRESULT result = CPropSht::WindowProc(nMsg, wParam, lParam);
        if (nMsg == WM_COMM_CLOSE && m_pLoop != nullptr) {
            m_pLoop->quit();
        }
        return result;
    }
};

// A TCP client channel connected to the peer; nullptr when it could not connect.
inline CCommObject* ConnectTcp(const CPeer& peer) {
    auto* pChannel = new CSocketComm;
    if (pChannel->Connect(QStringLiteral("127.0.0.1"), static_cast<UINT>(peer.nPort)) == 0) {
        delete pChannel;
        return nullptr;
    }
    pChannel->m_bConnected = 1;
    return pChannel;
}

// The sheet's pages, as the user picks them.
enum class EPage { Start = 0, TestData = 1, Conversation = 2 };

// Shows the sheet on its Test Data page, as a user watching the data would (or on the page
// given; the Conversation page after the Test Data page, so that the receive pane keeps the
// window the settings give rather than what it keeps before it was ever shown), connects it to
// the peer with connect (by default as a TCP client) and receives until nBytes arrived or the
// peer closed. The settings are the caller's.
inline CResult
RunController(CCountingSheet& sheet, const CPeer& peer, std::uint64_t nBytes,
              EPage page = EPage::TestData,
              const std::function<CCommObject*(const CPeer&)>& connect = ConnectTcp) {
    AfxSetMainWnd(&sheet);
    sheet.Create();
    sheet.show();
    if (page == EPage::Conversation) {
        sheet.SetActivePage(static_cast<int>(EPage::TestData));
    }
    sheet.SetActivePage(static_cast<int>(page));
    sheet.m_nTarget = nBytes;
    QEventLoop loop;
    sheet.m_pLoop = &loop;

    QElapsedTimer clock;
    clock.start();
    CCommObject* pChannel = connect(peer);
    if (pChannel == nullptr) {
        std::fprintf(stderr, "controller could not connect\n");
        return {};
    }
    sheet.m_pCommObject = pChannel;
    loop.exec();
    sheet.m_result.dSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    sheet.m_pLoop = nullptr;
    return sheet.m_result;
}

} // namespace bench
