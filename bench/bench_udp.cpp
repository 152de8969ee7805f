// A flood of UDP datagrams of 1 KiB received through the real main window (offscreen, its Test
// Data page shown, the receive log on), and in the same run through a plain poll + recv loop that
// writes what it receives to a file: the reference. A peer process sends each of them the same
// numbered datagrams, as fast as its socket takes them or at a given rate. Nothing may be lost
// that the kernel delivered: what each receiver got, in order and unchanged, must be exactly what
// was sent less what the kernel dropped for the receiving socket (a full receive buffer), as the
// kernel counts it in the socket's line of /proc/net/udp. The system's UDP counters of
// /proc/net/snmp are shown beside, for the whole machine.
//
//   bench_udp [datagrams, default 100000] [rounds, default 1]
//             [datagrams per second, default 0: as fast as the socket takes them]
//
// The logs go to /dev/shm, out of the disk's way.

#include "bench/loopbackpeer.h"
#include "comm/udpcomm.h"
#include "common/settings.h"
#include "link/linkopener.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kDatagram = 1024;
constexpr std::size_t kBlocks = kDatagram / 8;

// Datagram nSeq: its number, then blocks of the stream that no other datagram has.
void FillDatagram(std::uint64_t nSeq, std::vector<char>& datagram) {
    datagram.resize(kDatagram);
    std::memcpy(datagram.data(), &nSeq, 8);
    for (std::size_t n = 1; n < kBlocks; ++n) {
        const std::uint64_t nBlock = bench::StreamBlock(nSeq * kBlocks + n);
        std::memcpy(datagram.data() + n * 8, &nBlock, 8);
    }
}

// A child process that sends nCount datagrams to 127.0.0.1 on the port it reads from its pipe,
// at nRate a second (0: as fast as its socket takes them). Fork it before the application object
// exists, so that it holds no Qt state.
struct SPeer {
    pid_t pid = -1;
    int hPortPipe = -1;
};

SPeer StartPeer(std::uint64_t nCount, std::uint64_t nRate) {
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    const pid_t pid = ::fork();
    if (pid != 0) {
        ::close(ends[0]);
        return {pid, ends[1]};
    }
    std::uint16_t nPort = 0;
    if (::read(ends[0], &nPort, sizeof nPort) != sizeof nPort) {
        _exit(3);
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(nPort);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        _exit(2);
    }
    std::vector<char> datagram;
    const auto start = std::chrono::steady_clock::now();
    for (std::uint64_t nSeq = 0; nSeq < nCount; ++nSeq) {
        if (nRate != 0 && nSeq % 64 == 0) {
            std::this_thread::sleep_until(start +
                                          std::chrono::microseconds(nSeq * 1'000'000 / nRate));
        }
        FillDatagram(nSeq, datagram);
        ssize_t n = 0;
        do {
            n = ::send(fd, datagram.data(), datagram.size(), 0);
        } while (n < 0 && (errno == EINTR || errno == ENOBUFS));
        if (n != static_cast<ssize_t>(kDatagram)) {
            _exit(2);
        }
    }
    _exit(0);
}

void TellPort(SPeer& rPeer, std::uint16_t nPort) {
    (void)!::write(rPeer.hPortPipe, &nPort, sizeof nPort);
    ::close(rPeer.hPortPipe);
    rPeer.hPortPipe = -1;
}

// Whether the peer has ended, without waiting; its exit status 0 once it has.
std::optional<bool> PeerEnded(const SPeer& peer) {
    int nStatus = 0;
    if (::waitpid(peer.pid, &nStatus, WNOHANG) != peer.pid) {
        return std::nullopt;
    }
    return WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0;
}

// What the kernel counts for the UDP socket bound to nPort: the bytes waiting in its receive
// queue and the datagrams it dropped.
struct SSocketCounters {
    std::uint64_t nQueued = 0;
    std::uint64_t nDrops = 0;
};

std::optional<SSocketCounters> KernelCounters(std::uint16_t nPort) {
    QFile table(QStringLiteral("/proc/net/udp"));
    if (!table.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray suffix = QByteArray::number(nPort, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 13 || !fields[1].endsWith(':' + suffix)) {
            continue;
        }
        const QList<QByteArray> queues = fields[4].split(':');
        return SSocketCounters{queues.value(1).toULongLong(nullptr, 16),
                               fields.last().toULongLong()};
    }
    return std::nullopt;
}

// The machine's UDP counters (/proc/net/snmp), by name.
std::vector<std::pair<QByteArray, std::uint64_t>> SystemCounters() {
    QFile snmp(QStringLiteral("/proc/net/snmp"));
    std::vector<std::pair<QByteArray, std::uint64_t>> counters;
    if (!snmp.open(QIODevice::ReadOnly)) {
        return counters;
    }
    QList<QByteArray> names;
    for (const QByteArray& line : snmp.readAll().split('\n')) {
        if (!line.startsWith("Udp: ")) {
            continue;
        }
        const QList<QByteArray> fields = line.mid(5).split(' ');
        if (names.isEmpty()) {
            names = fields;
            continue;
        }
        for (qsizetype i = 0; i < fields.size() && i < names.size(); ++i) {
            counters.emplace_back(names[i], fields[i].toULongLong());
        }
    }
    return counters;
}

// How a receiver did: how many datagrams it got, in how long from the first to the last, and
// what the kernel dropped for it.
struct SRun {
    std::uint64_t nReceived = 0;
    std::uint64_t nDrops = 0;
    double dSeconds = 0;
    // Once the peer has ended: whether it sent every datagram.
    std::optional<bool> peerSentAll;
    bool bCountersRead = false;
};

// Whether the flood into the socket on nPort is over for its receiver, which got nReceived: the
// peer has ended, nothing waits in the socket's queue, and what came and what the kernel dropped
// make up all that was sent. The kernel's table is read only once the peer has ended: the kernel
// walks every UDP socket of the machine for it.
bool FloodOver(const SPeer& peer, std::uint16_t nPort, std::uint64_t nReceived,
               std::uint64_t nCount, SRun& rRun) {
    rRun.peerSentAll = rRun.peerSentAll ? rRun.peerSentAll : PeerEnded(peer);
    const std::optional<SSocketCounters> counters =
        rRun.peerSentAll ? KernelCounters(nPort) : std::nullopt;
    if (!counters || counters->nQueued != 0) {
        return false;
    }
    rRun.nDrops = counters->nDrops;
    rRun.bCountersRead = true;
    return nReceived + rRun.nDrops >= nCount;
}

// Whether the file holds exactly nCount of the datagrams, whole, their numbers rising.
bool HoldsDatagramsInOrder(const QString& path, std::uint64_t nCount) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) ||
        static_cast<std::uint64_t>(file.size()) != nCount * kDatagram) {
        return false;
    }
    std::vector<char> expected;
    std::int64_t nLast = -1;
    for (std::uint64_t n = 0; n < nCount; ++n) {
        const QByteArray datagram = file.read(kDatagram);
        std::uint64_t nSeq = 0;
        std::memcpy(&nSeq, datagram.constData(), 8);
        FillDatagram(nSeq, expected);
        if (static_cast<std::int64_t>(nSeq) <= nLast ||
            std::memcmp(datagram.constData(), expected.data(), kDatagram) != 0) {
            return false;
        }
        nLast = static_cast<std::int64_t>(nSeq);
    }
    return true;
}

// The plain loop: a socket of its own, polled, each pending datagram read with recv and written
// to the file, until the peer has ended and what came and what the kernel dropped make up all
// that was sent (or nothing more comes for a second).
SRun RunPlainLoop(SPeer& rPeer, std::uint64_t nCount, const QString& path) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int out =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    socklen_t len = sizeof addr;
    if (fd < 0 || out < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        std::perror("plain loop");
        std::exit(1);
    }
    const std::uint16_t nPort = ntohs(addr.sin_port);
    SRun run;
    QElapsedTimer clock;
    std::vector<char> buffer(65536);
    qint64 nFirstNs = -1;
    qint64 nLastNs = 0;
    clock.start();
    TellPort(rPeer, nPort);
    for (int nQuietTurns = 0; nQuietTurns < 10;) {
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, 100) == 0) {
            ++nQuietTurns;
        }
        for (;;) {
            const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
            if (n < 0) {
                break;
            }
            nQuietTurns = 0;
            nLastNs = clock.nsecsElapsed();
            nFirstNs = nFirstNs < 0 ? nLastNs : nFirstNs;
            ++run.nReceived;
            (void)!::write(out, buffer.data(), static_cast<std::size_t>(n));
        }
        if (FloodOver(rPeer, nPort, run.nReceived, nCount, run)) {
            break;
        }
    }
    run.dSeconds = static_cast<double>(nLastNs - nFirstNs) / 1e9;
    ::close(out);
    ::close(fd);
    return run;
}

// The main window, timing its first and last delivery.
class CTimedSheet : public bench::CCountingSheet {
public:
    QElapsedTimer m_clock;
    qint64 m_nFirstNs = -1;
    qint64 m_nLastNs = 0;

protected:
    void DeliverReceived(CByteBuffer* pData) override {
        m_nLastNs = m_clock.nsecsElapsed();
        m_nFirstNs = m_nFirstNs < 0 ? m_nLastNs : m_nFirstNs;
        bench::CCountingSheet::DeliverReceived(pData);
    }
};

// The window on its Test Data page with its UDP channel made as Connect makes it (without a
// remote: the peer is the one who sends), until the peer has ended and what came and what the
// kernel dropped make up all that was sent (or nothing more comes for a second).
SRun RunWindow(SPeer& rPeer, std::uint64_t nCount, const QString& logPath) {
    g_settings = Settings{};
    g_settings.ConnectionType = static_cast<int>(ID_CONNECT_UDP);
    g_settings.LogRxView = 1;
    g_settings.LogTxView = 1;
    g_settings.LogRxFile = 1;
    g_settings.RxLogPath = logPath.toStdString();
    CTimedSheet sheet;
    AfxSetMainWnd(&sheet);
    sheet.Create();
    sheet.show();
    sheet.SetActivePage(1);
    sheet.m_nTarget = UINT64_MAX;

    auto* pChannel = new CUdpComm;
    if (OpenUdpLink(*pChannel, 0, QString(), 0, nullptr)) {
        std::fprintf(stderr, "the window's UDP link could not be made\n");
        std::exit(1);
    }
    sheet.m_pCommObject = pChannel;
    const auto nPort = static_cast<std::uint16_t>(pChannel->LocalPort());

    SRun run;
    std::uint64_t nSeen = 0;
    int nQuietTurns = 0;
    QEventLoop loop;
    QTimer look;
    look.setInterval(100);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        nQuietTurns = sheet.m_result.nDeliveries == nSeen ? nQuietTurns + 1 : 0;
        nSeen = sheet.m_result.nDeliveries;
        if (FloodOver(rPeer, nPort, nSeen, nCount, run)) {
            loop.quit();
        }
        if (nQuietTurns >= 10) {
            loop.quit();
        }
    });
    sheet.m_clock.start();
    TellPort(rPeer, nPort);
    look.start();
    loop.exec();
    run.nReceived = sheet.m_result.nDeliveries;
    run.dSeconds = static_cast<double>(sheet.m_nLastNs - sheet.m_nFirstNs) / 1e9;
    return run;
}

// Prints the receiver's line; true when it lost nothing that the kernel delivered.
bool Report(const char* pszName, const SRun& run, std::uint64_t nCount, const QString& path) {
    const bool bInOrder = HoldsDatagramsInOrder(path, run.nReceived);
    const bool bNoneLost = run.peerSentAll.value_or(false) && run.bCountersRead &&
                           run.nReceived + run.nDrops == nCount && bInOrder;
    const double dRate = run.dSeconds > 0 ? static_cast<double>(run.nReceived) / run.dSeconds : 0;
    std::printf("%-11s %7llu received, %7llu dropped by the kernel, %9.0f datagrams/s "
                "(%6.1f MB/s, %.2f s); whole and in order: %s; none lost that the kernel "
                "delivered: %s\n",
                pszName, static_cast<unsigned long long>(run.nReceived),
                static_cast<unsigned long long>(run.nDrops), dRate,
                dRate * static_cast<double>(kDatagram) / 1e6, run.dSeconds, bInOrder ? "yes" : "NO",
                bNoneLost ? "yes" : "NO");
    return bNoneLost;
}

} // namespace

int main(int argc, char** argv) {
    const std::uint64_t nCount = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
    const int nRounds = argc > 2 ? std::atoi(argv[2]) : 1;
    const std::uint64_t nRate = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 0;

    // Two peers a round, all forked before Qt starts any thread.
    std::vector<SPeer> plainPeers;
    std::vector<SPeer> windowPeers;
    for (int i = 0; i < nRounds; ++i) {
        plainPeers.push_back(StartPeer(nCount, nRate));
        windowPeers.push_back(StartPeer(nCount, nRate));
    }

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QTemporaryDir dir(QStringLiteral("/dev/shm/vexlin-udp-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "no folder in /dev/shm\n");
        return 1;
    }
    std::printf("%llu datagrams of %zu bytes, %s\n", static_cast<unsigned long long>(nCount),
                kDatagram,
                nRate == 0 ? "as fast as the sender's socket takes them"
                           : qPrintable(QStringLiteral("%1 a second").arg(nRate)));
    bool bOk = true;
    for (int i = 0; i < nRounds; ++i) {
        const QString plainPath = dir.filePath(QStringLiteral("plain-%1.bin").arg(i));
        const QString logPath = dir.filePath(QStringLiteral("rx-%1.log").arg(i));
        const auto before = SystemCounters();
        const SRun plain = RunPlainLoop(plainPeers[i], nCount, plainPath);
        const SRun window = RunWindow(windowPeers[i], nCount, logPath);
        const auto after = SystemCounters();
        bOk = Report("plain loop", plain, nCount, plainPath) && bOk;
        bOk = Report("window", window, nCount, logPath) && bOk;
        const auto rate = [](const SRun& run) {
            return run.dSeconds > 0 ? static_cast<double>(run.nReceived) / run.dSeconds : 0.0;
        };
        std::printf("window / plain loop: %.0f %% of the datagrams a second\n",
                    rate(plain) > 0 ? 100.0 * rate(window) / rate(plain) : 0.0);
        std::printf("the machine's UDP counters during the round (other programs' too):");
        for (std::size_t n = 0; n < after.size() && n < before.size(); ++n) {
            std::printf(" %s +%llu", after[n].first.constData(),
                        static_cast<unsigned long long>(after[n].second - before[n].second));
        }
        std::printf("\n");
        QFile::remove(plainPath);
        QFile::remove(logPath);
    }
    return bOk ? 0 : 1;
}
