// Receive throughput of the main window: a peer process sends as fast as it can over loopback
// into the real controller (its TCP channel, receive pump and Test Data page, offscreen), and
// the same amount into a plain poll + recv loop with the same 1000-byte reads, in the same run.
//
//   bench_receive [MiB per run, default 1024] [rounds, default 2] [both | controller | plain]
//
// The third argument runs one side alone, for profiling.

#include "bench/loopbackpeer.h"
#include "common/settings.h"

#include <QApplication>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using bench::CPeer;
using bench::CResult;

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

CResult RunController(const CPeer& peer, std::uint64_t nBytes) {
    g_settings = Settings{};
    g_settings.LogRxView = 1;
    g_settings.LogTxView = 1;
    bench::CCountingSheet sheet;
    return bench::RunController(sheet, peer, nBytes);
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
            plainPeers.push_back(bench::StartPeer(nBytes));
        }
        if (bController) {
            controllerPeers.push_back(bench::StartPeer(nBytes));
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
            bPeersOk = bench::WaitForPeer(plainPeers[i]) && bPeersOk;
            bench::Print("poll+recv", plain);
            dBestPlain = std::max(dBestPlain, bench::Rate(plain));
        }
        if (bController) {
            const CResult controller = RunController(controllerPeers[i], nBytes);
            bPeersOk = bench::WaitForPeer(controllerPeers[i]) && bPeersOk;
            bench::Print("controller", controller);
            dBestController = std::max(dBestController, bench::Rate(controller));
        }
    }
    std::printf("controller / poll+recv (best of %d): %.0f %%  (target: at least 70 %%)\n", nRounds,
                dBestPlain > 0 ? 100.0 * dBestController / dBestPlain : 0.0);
    return bPeersOk ? 0 : 1;
}
