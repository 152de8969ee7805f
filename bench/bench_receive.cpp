// Receive throughput of the main window: a peer process sends as fast as it can over loopback
// into the real controller (its TCP channel, receive pump and Test Data page, offscreen), and
// the same amount into a plain poll + recv loop with the same 1000-byte reads, in the same run.
//
//   bench_receive [MiB per run, default 1024] [rounds, default 2] [both | controller | plain]
//
// The third argument runs one side alone, for profiling.

#include "comm/socketcomm.h"
#include "common/bytebuffer.h"
#include "common/messages.h"
#include "common/settings.h"
#include "mainwnd/propsht.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct CPeer {
    pid_t pid = -1;
    int nPort = 0;
};

// A child process that listens on loopback, takes one caller and sends it nBytes as fast as the
// socket takes them. Forked before the application object exists, so it holds no Qt state.
CPeer StartPeer(std::uint64_t nBytes) {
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
        std::vector<char> chunk(64 * 1024, 'v');
        std::uint64_t nSent = 0;
        while (fd >= 0 && nSent < nBytes) {
            const std::size_t nWant = std::min<std::uint64_t>(chunk.size(), nBytes - nSent);
            const ssize_t n = ::send(fd, chunk.data(), nWant, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                _exit(2);
            }
            nSent += static_cast<std::uint64_t>(n);
        }
        _exit(0);
    }
    ::close(listenFd);
    return {pid, ntohs(addr.sin_port)};
}

bool WaitForPeer(const CPeer& peer) {
    int nStatus = 0;
    return ::waitpid(peer.pid, &nStatus, 0) == peer.pid && WIFEXITED(nStatus) &&
           WEXITSTATUS(nStatus) == 0;
}

struct CResult {
    double dSeconds = 0;
    std::uint64_t nBytes = 0;
    std::uint64_t nDeliveries = 0;
};

// The plain loop: wait for the socket, then read 1000 bytes at a time until a read is short.
CResult RunPlainLoop(const CPeer& peer, std::uint64_t nBytes) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(peer.nPort));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    CResult result;
    std::array<char, 1000> scratch{};
    QElapsedTimer clock;
    clock.start();
    bool bEnded = false;
    while (!bEnded && result.nBytes < nBytes) {
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, -1) < 0) {
            continue;
        }
        ++result.nDeliveries;
        ssize_t n = 0;
        do {
            n = ::recv(fd, scratch.data(), scratch.size(), 0);
            if (n > 0) {
                result.nBytes += static_cast<std::uint64_t>(n);
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                bEnded = true;
            }
        } while (n == static_cast<ssize_t>(scratch.size()));
    }
    result.dSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    ::close(fd);
    return result;
}

// The main window, counting what its pump hands to the Test Data page.
class CCountingSheet : public CPropSht {
public:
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
    // A peer that ended early ends the run too, short.
    LRESULT WindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam) override {
        const LRESULT result = CPropSht::WindowProc(nMsg, wParam, lParam);
        if (nMsg == WM_COMM_CLOSE && m_pLoop != nullptr) {
            m_pLoop->quit();
        }
        return result;
    }
};

CResult RunController(const CPeer& peer, std::uint64_t nBytes) {
    g_settings = Settings{};
    g_settings.LogRxView = 1;
    g_settings.LogTxView = 1;
    CCountingSheet sheet;
    AfxSetMainWnd(&sheet);
    sheet.Create();
    sheet.show();
    sheet.SetActivePage(1); // the Test Data page shows what arrives, as a user watching would
    sheet.m_nTarget = nBytes;
    QEventLoop loop;
    sheet.m_pLoop = &loop;

    QElapsedTimer clock;
    clock.start();
    auto* pChannel = new CSocketComm;
    if (pChannel->Connect(QStringLiteral("127.0.0.1"), static_cast<UINT>(peer.nPort)) == 0) {
        std::fprintf(stderr, "controller could not connect\n");
        delete pChannel;
        return {};
    }
    sheet.m_pCommObject = pChannel;
    loop.exec();
    sheet.m_result.dSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    return sheet.m_result;
}

void Print(const char* pszName, const CResult& result) {
    const double dMBps = static_cast<double>(result.nBytes) / 1e6 / result.dSeconds;
    std::printf("%-12s %8.1f MB/s  %10.0f deliveries/s  (%llu bytes, %llu deliveries, %.2f s)\n",
                pszName, dMBps, static_cast<double>(result.nDeliveries) / result.dSeconds,
                static_cast<unsigned long long>(result.nBytes),
                static_cast<unsigned long long>(result.nDeliveries), result.dSeconds);
}

double Rate(const CResult& result) {
    return result.dSeconds > 0 ? static_cast<double>(result.nBytes) / result.dSeconds : 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::uint64_t nMiB = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const int nRounds = argc > 2 ? std::atoi(argv[2]) : 2;
    const std::string which = argc > 3 ? argv[3] : "both";
    const bool bPlain = which != "controller";
    const bool bController = which != "plain";
    const std::uint64_t nBytes = nMiB * 1024 * 1024;

    // One peer per measurement, all forked before Qt starts any thread.
    std::vector<CPeer> plainPeers;
    std::vector<CPeer> controllerPeers;
    for (int i = 0; i < nRounds; ++i) {
        if (bPlain) {
            plainPeers.push_back(StartPeer(nBytes));
        }
        if (bController) {
            controllerPeers.push_back(StartPeer(nBytes));
        }
    }

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    double dBestPlain = 0;
    double dBestController = 0;
    bool bPeersOk = true;
    for (int i = 0; i < nRounds; ++i) {
        if (bPlain) {
            const CResult plain = RunPlainLoop(plainPeers[i], nBytes);
            bPeersOk = WaitForPeer(plainPeers[i]) && bPeersOk;
            Print("poll+recv", plain);
            dBestPlain = std::max(dBestPlain, Rate(plain));
        }
        if (bController) {
            const CResult controller = RunController(controllerPeers[i], nBytes);
            bPeersOk = WaitForPeer(controllerPeers[i]) && bPeersOk;
            Print("controller", controller);
            dBestController = std::max(dBestController, Rate(controller));
        }
    }
    std::printf("controller / poll+recv (best of %d): %.0f %%  (target: at least 70 %%)\n", nRounds,
                dBestPlain > 0 ? 100.0 * dBestController / dBestPlain : 0.0);
    return bPeersOk ? 0 : 1;
}
