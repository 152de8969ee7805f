// Send All throughput of the main window: the bytes in the real Test Data page (offscreen), the
// transmit log on (in /dev/shm, so that the figure is about the program, not the disk), Send All
// clicked, into a loopback peer process that only reads. Beside it, in the same run, a plain
// non-blocking send + poll loop sends the same bytes to the same kind of peer.
//
//   bench_send [MB per run, default 100] [rounds, default 3]
//
// The peer stamps the arrival of the first and of the last byte (CLOCK_MONOTONIC, shared by both
// processes), so the rate is the bytes over the time from the click (or the plain loop's start)
// until the peer has them all. The time until the click returns (the window is free again, the log
// written) is printed too.

#include "comm/socketcomm.h"
#include "common/bytebuffer.h"
#include "common/settings.h"
#include "mainwnd/propsht.h"
#include "resources/resource.h"

#include "plainsocket.h"

#include <QAbstractButton>
#include <QApplication>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace {

using bench::NowNs;

// What the peer saw: when the first and the last of the bytes arrived.
struct SArrival {
    std::int64_t nFirstNs = 0;
    std::int64_t nLastNs = 0;
};

struct CSink {
    pid_t pid = -1;
    int nPort = 0;
    int hReport = -1; // the peer writes its SArrival here once it has every byte
};

// A child process that listens on loopback, takes one caller and reads nBytes from it as fast as
// they come, then reports the arrival times and reads on until the caller closes. Fork it before
// the application object exists, so that it holds no Qt state.
CSink StartSink(std::uint64_t nBytes) {
    const int listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int report[2] = {-1, -1};
    if (listenFd < 0 || ::bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd, 1) != 0 ||
        ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        ::pipe2(report, O_CLOEXEC) != 0) {
        std::perror("sink");
        std::exit(1);
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        const int fd = ::accept(listenFd, nullptr, nullptr);
        std::vector<char> chunk(256 * 1024);
        std::uint64_t nTaken = 0;
        SArrival arrival;
        for (;;) {
            const ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            if (nTaken == 0) {
                arrival.nFirstNs = NowNs();
            }
            nTaken += static_cast<std::uint64_t>(n);
            if (nTaken >= nBytes && arrival.nLastNs == 0) {
                arrival.nLastNs = NowNs();
                (void)::write(report[1], &arrival, sizeof arrival);
            }
        }
        _exit(nTaken == nBytes ? 0 : 2);
    }
    ::close(listenFd);
    ::close(report[1]);
    return {pid, ntohs(addr.sin_port), report[0]};
}

// Waits for the peer's report; false when it ended without one.
bool AwaitArrival(const CSink& sink, SArrival& rArrival) {
    return ::read(sink.hReport, &rArrival, sizeof rArrival) == sizeof rArrival;
}

bool Finish(CSink& sink) {
    ::close(sink.hReport);
    int nStatus = 0;
    return ::waitpid(sink.pid, &nStatus, 0) == sink.pid && WIFEXITED(nStatus) &&
           WEXITSTATUS(nStatus) == 0;
}

struct SResult {
    double dMBps = 0;
    double dFirstByteMs = 0;
    double dReturnMs = 0;
};

SResult Measure(std::uint64_t nBytes, std::int64_t nStartNs, std::int64_t nReturnNs,
                const SArrival& arrival) {
    const double dSeconds = static_cast<double>(arrival.nLastNs - nStartNs) / 1e9;
    return {static_cast<double>(nBytes) / dSeconds / 1e6,
            static_cast<double>(arrival.nFirstNs - nStartNs) / 1e6,
            static_cast<double>(nReturnNs - nStartNs) / 1e6};
}

void Print(const char* pszName, const SResult& result) {
    std::printf("%-14s %8.1f MB/s   first byte after %7.1f ms   returned after %7.1f ms\n", pszName,
                result.dMBps, result.dFirstByteMs, result.dReturnMs);
}

int ConnectTo(int nPort) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(nPort));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        std::perror("connect");
        std::exit(1);
    }
    return fd;
}

// The plain loop: send what the socket takes without waiting, then poll until it takes more.
bool RunPlainLoop(CSink& sink, const CByteBuffer& bytes, SResult& rResult) {
    const int fd = ConnectTo(sink.nPort);
    const std::int64_t nStartNs = NowNs();
    std::uint32_t nSent = 0;
    while (nSent < bytes.GetLength()) {
        const ssize_t n = ::send(fd, bytes.GetData() + nSent, bytes.GetLength() - nSent,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            nSent += static_cast<std::uint32_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd pfd{fd, POLLOUT, 0};
            (void)::poll(&pfd, 1, -1);
        } else {
            std::perror("plain send");
            break;
        }
    }
    const std::int64_t nReturnNs = NowNs();
    SArrival arrival;
    const bool bArrived = AwaitArrival(sink, arrival);
    ::close(fd);
    rResult = Measure(bytes.GetLength(), nStartNs, nReturnNs, arrival);
    return Finish(sink) && bArrived;
}

// The main window, with its channel reachable so that the benchmark can hand it its link.
class CBenchSheet : public CPropSht {
public:
    using CPropSht::m_pCommObject;
    using CPropSht::m_testDataPage;
};

// The program: the main window on its Test Data page with the bytes in its transmit pane,
// connected to the peer, and Send All clicked.
bool RunSendAll(CSink& sink, const CByteBuffer& bytes, const std::string& strLog,
                SResult& rResult) {
    g_settings = Settings{};
    g_settings.LogRxView = 1;
    g_settings.LogTxView = 1;
    CBenchSheet sheet;
    AfxSetMainWnd(&sheet);
    sheet.Create();
    sheet.show();
    sheet.SetActivePage(1);
    // Leaving the Connect Settings page took its fields into the settings; the log goes on now.
    g_settings.LogTxFile = 1;
    g_settings.TxLogPath = strLog;
    CPropPg4& page = sheet.m_testDataPage;
    if (!page.m_txPane.AddData(&bytes, nullptr)) {
        std::fprintf(stderr, "the pane did not take the bytes\n");
        return false;
    }
    auto* pChannel = new CSocketComm;
    if (pChannel->Connect(QStringLiteral("127.0.0.1"), static_cast<UINT>(sink.nPort)) == 0) {
        std::fprintf(stderr, "the window could not connect\n");
        delete pChannel;
        return false;
    }
    pChannel->m_bConnected = 1;
    sheet.m_pCommObject = pChannel;
    auto* pSendAll = qobject_cast<QAbstractButton*>(page.GetDlgItem(IDC_SEND_ALL));
    QApplication::processEvents();

    const std::int64_t nStartNs = NowNs();
    pSendAll->click();
    const std::int64_t nReturnNs = NowNs();
    SArrival arrival;
    const bool bArrived = AwaitArrival(sink, arrival);
    rResult = Measure(bytes.GetLength(), nStartNs, nReturnNs, arrival);
    delete std::exchange(sheet.m_pCommObject, nullptr);
    AfxSetMainWnd(nullptr);
    ::unlink(strLog.c_str());
    return Finish(sink) && bArrived;
}

} // namespace

int main(int argc, char** argv) {
    const std::uint64_t nMB = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100;
    const int nRounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const std::uint64_t nBytes = nMB * 1000 * 1000;

    // One peer per measurement, all forked before Qt starts any thread.
    std::vector<CSink> plainSinks;
    std::vector<CSink> sendAllSinks;
    for (int i = 0; i < nRounds; ++i) {
        plainSinks.push_back(StartSink(nBytes));
        sendAllSinks.push_back(StartSink(nBytes));
    }

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    std::vector<std::uint8_t> pattern(nBytes);
    std::uint64_t nState = 0x9E3779B97F4A7C15ull;
    for (std::uint8_t& rByte : pattern) {
        nState = nState * 6364136223846793005ull + 1442695040888963407ull;
        rByte = static_cast<std::uint8_t>(nState >> 56);
    }
    CByteBuffer bytes;
    if (!bytes.Append(pattern.data(), static_cast<std::uint32_t>(nBytes))) {
        std::fprintf(stderr, "no memory for the bytes\n");
        return 1;
    }
    const std::string strLog = "/dev/shm/bench_send_" + std::to_string(::getpid()) + ".log";

    double dBestPlain = 0;
    double dBestSendAll = 0;
    bool bOk = true;
    for (int i = 0; i < nRounds; ++i) {
        SResult plain;
        bOk = RunPlainLoop(plainSinks[i], bytes, plain) && bOk;
        Print("send+poll", plain);
        SResult sendAll;
        bOk = RunSendAll(sendAllSinks[i], bytes, strLog, sendAll) && bOk;
        Print("Send All", sendAll);
        dBestPlain = std::max(dBestPlain, plain.dMBps);
        dBestSendAll = std::max(dBestSendAll, sendAll.dMBps);
    }
    std::printf("Send All / send+poll (best of %d, %llu MB): %.0f %%  (target: at least 80 %%)\n",
                nRounds, static_cast<unsigned long long>(nMB),
                dBestPlain > 0 ? 100.0 * dBestSendAll / dBestPlain : 0.0);
    return bOk ? 0 : 1;
}
