// The whole receive path under a flood, with nothing lost: a peer process sends a pseudo-random
// stream over loopback into the real main window (offscreen) showing its Test Data page, with
// the display and the receive log on. In the same run socat writes the same stream from the same
// kind of peer to a file, and so does a plain loop (this program started again with --loop: poll,
// one recv of up to 64 KiB a wake-up, write to the file), the reference that the window's pump is
// held against. All files must hash like the stream. While the flood runs, a probe
// asks the window to repaint 10 ms after each of its paints and records how late the paint
// came: how long the window takes to answer. The files lie in /dev/shm. Each round prints its
// shares; the last lines give their median and range over the rounds.
//
// Then the same stream comes over TLS (TLS 1.3, the cipher both clients prefer) from a peer with a
// self-signed certificate that both verify: once into the window through its TLS channel, and
// once into `openssl s_client`, which writes it to a file, the reference for the TLS channel.
//
//   bench_flood [MiB per run, default 1024] [rounds, default 1] [shown | hidden | conversation]
//               [receive window in bytes, default 500]
//
// The offscreen platform is used unless QT_QPA_PLATFORM names another (xcb under Xvfb).
//
// With "hidden" the window stays on its start page during the flood, as when the user never
// looked at the data; the bench then shows the Test Data page and times that first display of
// everything received. With "conversation" the Conversation page is in view during the flood
// (the Test Data page was shown before it), its rows following the traffic within its Keep
// (default 64 MiB); the bench says how much the process's peak memory grew during the flood.

#include "bench/loopbackpeer.h"
#include "bench/tlspeer.h"
#include "comm/tlscomm.h"
#include "common/settings.h"
#include "link/linkopener.h"
#include "pages/conversationrows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using bench::CPeer;
using bench::CResult;

constexpr int kProbeMs = 10;

// A two-pixel widget in the window's corner. Each paint asks for the next one kProbeMs later;
// each paint records how long after that moment it came.
class CRepaintProbe : public QWidget {
public:
    explicit CRepaintProbe(QWidget* pWindow) : QWidget(pWindow) {
        setGeometry(0, 0, 2, 2);
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            m_bAsked = true;
            update();
        });
        m_clock.start();
    }
    void Start() {
        m_nStartNs = m_clock.nsecsElapsed();
        raise();
        show();
        AskLater();
    }
    void Stop() { m_timer.stop(); }
    [[nodiscard]] const std::vector<double>& LatenciesMs() const { return m_latenciesMs; }
    // When the worst paint came, in seconds after the probe started.
    [[nodiscard]] double WorstAtSeconds() const { return m_dWorstAt; }

protected:
    void paintEvent(QPaintEvent* /*pEvent*/) override {
        if (!m_bAsked) {
            return;
        }
        const qint64 nNow = m_clock.nsecsElapsed();
        const double dLatencyMs = static_cast<double>(nNow - m_nDueNs) / 1e6;
        if (dLatencyMs > m_dWorstMs) {
            m_dWorstMs = dLatencyMs;
            m_dWorstAt = static_cast<double>(nNow - m_nStartNs) / 1e9;
        }
        m_latenciesMs.push_back(dLatencyMs);
        AskLater();
    }

private:
    void AskLater() {
        m_bAsked = false;
        m_nDueNs = m_clock.nsecsElapsed() + kProbeMs * 1'000'000LL;
        m_timer.start(kProbeMs);
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_nStartNs = 0;
    qint64 m_nDueNs = 0;
    double m_dWorstMs = -1;
    double m_dWorstAt = 0;
    bool m_bAsked = false;
    std::vector<double> m_latenciesMs;
};

// The main window with the probe, started by the first delivery; it also times the longest
// delivery (display and log), to tell a slow delivery from a slow event loop.
class CProbedSheet : public bench::CCountingSheet {
public:
    CRepaintProbe m_probe{this};
    double m_dLongestDeliveryMs = 0;

    [[nodiscard]] const CConversationRows& ConversationRows() const {
        return m_conversationPage.Rows();
    }

protected:
    void DeliverReceived(CByteBuffer* pData) override {
        if (m_result.nDeliveries == 0) {
            m_probe.Start();
        }
        QElapsedTimer clock;
        clock.start();
        bench::CCountingSheet::DeliverReceived(pData);
        m_dLongestDeliveryMs =
            std::max(m_dLongestDeliveryMs, static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
};

struct CFloodRun {
    CResult result;
    double dFirstDisplayMs = 0; // showing the Test Data page after a hidden flood
    std::vector<double> latenciesMs;
    double dWorstAt = 0;
    double dLongestDeliveryMs = 0;
    double dPeakBeforeMiB = 0;
    std::uint64_t nRowsHeld = 0;
    std::uint64_t nRowsTotal = 0;
    std::uint64_t nRowBytes = 0;
};

// The process's peak resident memory (VmHWM), in MiB.
double PeakMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    return 0;
}

CFloodRun
RunController(const CPeer& peer, std::uint64_t nBytes, const QString& logPath, bench::EPage page,
              int nWindow,
              const std::function<CCommObject*(const CPeer&)>& connect = bench::ConnectTcp) {
    g_settings = Settings{};
    g_settings.RxViewBytes = nWindow;
    g_settings.LogRxView = 1;
    g_settings.LogTxView = 1;
    g_settings.LogRxFile = 1;
    g_settings.RxLogPath = logPath.toStdString();
    CProbedSheet sheet;
    CFloodRun run;
    run.dPeakBeforeMiB = PeakMiB();
    run.result = bench::RunController(sheet, peer, nBytes, page, connect);
    sheet.m_probe.Stop();
    run.latenciesMs = sheet.m_probe.LatenciesMs();
    run.dWorstAt = sheet.m_probe.WorstAtSeconds();
    run.dLongestDeliveryMs = sheet.m_dLongestDeliveryMs;
    const CConversationRows& rows = sheet.ConversationRows();
    run.nRowsHeld = rows.Count();
    run.nRowsTotal = rows.Total();
    for (std::uint64_t n = rows.First(); n < rows.End(); ++n) {
        run.nRowBytes += rows.Row(n).nLength;
    }
    if (page == bench::EPage::Start) {
        QElapsedTimer clock;
        clock.start();
        sheet.SetActivePage(1);
        sheet.repaint();
        run.dFirstDisplayMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    }
    return run;
}

// socat reading the peer's stream and writing it to a file, from its start to its end.
CResult RunSocat(const QString& socat, const CPeer& peer, std::uint64_t nBytes,
                 const QString& path) {
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(socat, {QStringLiteral("-u"), QStringLiteral("TCP:127.0.0.1:%1").arg(peer.nPort),
                          QStringLiteral("OPEN:%1,creat,trunc").arg(path)});
    const bool bDone = process.waitForFinished(-1) && process.exitCode() == 0;
    CResult result;
    result.dSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    result.nBytes = bDone ? nBytes : 0;
    return result;
}

// The window's TLS channel, connected to the peer and verified against its certificate; nullptr
// when it could not connect. The protocol and cipher it agreed on go to rstrCipher.
CCommObject* ConnectTls(const CPeer& peer, const bench::CTlsIdentity& identity,
                        QString& rstrCipher) {
    auto* pChannel =
        new CTlsComm(STlsOptions{{}, QString::fromStdString(identity.strCertFile), {}});
    if (ConnectTlsLink(*pChannel, QStringLiteral("127.0.0.1"), static_cast<UINT>(peer.nPort),
                       nullptr) ||
        pChannel->m_bConnected == 0) {
        delete pChannel;
        return nullptr;
    }
    rstrCipher = pChannel->Peer().strProtocol + u' ' + pChannel->Peer().strCipher;
    return pChannel;
}

// openssl s_client verifying the peer's certificate and writing what it receives to a file, from
// its start to its end.
CResult RunSClient(const CPeer& peer, std::uint64_t nBytes, const QString& path,
                   const bench::CTlsIdentity& identity) {
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(path);
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral("openssl"),
                  {QStringLiteral("s_client"), QStringLiteral("-quiet"),
                   QStringLiteral("-verify_return_error"), QStringLiteral("-CAfile"),
                   QString::fromStdString(identity.strCertFile), QStringLiteral("-connect"),
                   QStringLiteral("127.0.0.1:%1").arg(peer.nPort)});
    const bool bDone = process.waitForFinished(-1) && process.exitCode() == 0;
    CResult result;
    result.dSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    result.nBytes = bDone ? nBytes : 0;
    return result;
}

// The plain loop: connects to the peer on 127.0.0.1:nPort and writes what it sends to pszPath,
// polling and reading up to 64 KiB a wake-up. 0 once the peer closed and every byte is written.
int RunPlainLoop(int nPort, const char* pszPath) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(nPort));
    const int out = ::open(pszPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || out < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::fcntl(fd, F_SETFL, O_NONBLOCK) != 0) {
        std::perror("loop");
        return 1;
    }
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        pollfd wake{fd, POLLIN, 0};
        if (::poll(&wake, 1, -1) < 0 && errno != EINTR) {
            return 1;
        }
        const ssize_t nRead = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (nRead == 0) {
            return ::close(out) == 0 ? 0 : 1;
        }
        if (nRead < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                continue;
            }
            return 1;
        }
        for (ssize_t nDone = 0; nDone < nRead;) {
            const ssize_t nWritten =
                ::write(out, buffer.data() + nDone, static_cast<std::size_t>(nRead - nDone));
            if (nWritten < 0 && errno != EINTR) {
                return 1;
            }
            nDone += std::max<ssize_t>(nWritten, 0);
        }
    }
}

// This program as the plain loop, in a process of its own as socat is.
CResult RunLoopProcess(const CPeer& peer, std::uint64_t nBytes, const QString& path) {
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--loop"), QString::number(peer.nPort), path});
    const bool bDone = process.waitForFinished(-1) && process.exitCode() == 0;
    CResult result;
    result.dSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    result.nBytes = bDone ? nBytes : 0;
    return result;
}

QByteArray FileHash(const QString& path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) {
        return QByteArrayLiteral("(unreadable)");
    }
    return hash.result().toHex();
}

double Percentile(std::vector<double> values, double dFraction) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto nIndex =
        static_cast<std::size_t>(dFraction * static_cast<double>(values.size() - 1));
    return values[nIndex];
}

// The rounds' shares of one kind: their median and range.
void PrintRounds(const char* pszName, const std::vector<double>& shares) {
    if (shares.empty()) {
        return;
    }
    std::printf("%s over %zu rounds: median %.0f %%, lowest %.0f %%, highest %.0f %%\n", pszName,
                shares.size(), Percentile(shares, 0.5),
                *std::min_element(shares.begin(), shares.end()),
                *std::max_element(shares.begin(), shares.end()));
}

// a as a share of b, in per cent.
double Percent(const CResult& a, const CResult& b) {
    return bench::Rate(b) > 0 ? 100.0 * bench::Rate(a) / bench::Rate(b) : 0.0;
}

void PrintLatencies(const CFloodRun& run) {
    const std::vector<double>& latencies = run.latenciesMs;
    std::printf("repaint latency: %zu probes, median %.2f ms, 99th %.2f ms, worst %.2f ms "
                "(%.2f s into the flood; goal: at most 50 ms)\n",
                latencies.size(), Percentile(latencies, 0.5), Percentile(latencies, 0.99),
                Percentile(latencies, 1.0), run.dWorstAt);
    std::printf("longest delivery (display and log): %.2f ms\n", run.dLongestDeliveryMs);
}

QByteArray CompareHash(const char* pszName, const QString& path, const QByteArray& expected) {
    const QByteArray hash = FileHash(path);
    std::printf("        %-8s %s %s\n", pszName, hash.constData(),
                hash == expected ? "identical" : "DIFFERENT");
    return hash;
}

// The TLS half of a round: s_client and the window, each from a TLS peer of its own.
bool RunTlsRound(const CPeer& clientPeer, const CPeer& windowPeer,
                 const bench::CTlsIdentity& identity, std::uint64_t nBytes, const QString& folder,
                 bench::EPage page, int nWindow, const QByteArray& expected) {
    const QString logPath = folder + QStringLiteral("/tls-rx.log");
    const QString clientPath = folder + QStringLiteral("/s_client.bin");
    const CResult viaClient = RunSClient(clientPeer, nBytes, clientPath, identity);
    bool bOk = bench::WaitForPeer(clientPeer);
    QString strSession;
    const CFloodRun flood =
        RunController(windowPeer, nBytes, logPath, page, nWindow,
                      [&](const CPeer& peer) { return ConnectTls(peer, identity, strSession); });
    bOk = bench::WaitForPeer(windowPeer) && bOk;

    std::printf("%-14s %8.1f MB/s  (%.2f s)\n", "s_client", bench::Rate(viaClient) / 1e6,
                viaClient.dSeconds);
    bench::Print("TLS controller", flood.result);
    std::printf("TLS controller / s_client: %.0f %%  (target: at least 80 %%); session %s\n",
                Percent(flood.result, viaClient), qPrintable(strSession));
    PrintLatencies(flood);
    std::printf("SHA-256 stream   %s\n", expected.constData());
    bOk = CompareHash("rx log", logPath, expected) == expected && bOk;
    bOk = CompareHash("s_client", clientPath, expected) == expected && bOk;
    QFile::remove(logPath);
    QFile::remove(clientPath);
    return bOk;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--loop") == 0) {
        return RunPlainLoop(std::atoi(argv[2]), argv[3]);
    }
    const std::uint64_t nMiB = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const int nRounds = argc > 2 ? std::atoi(argv[2]) : 1;
    const char* pszPage = argc > 3 ? argv[3] : "shown";
    const bench::EPage page = std::strcmp(pszPage, "hidden") == 0 ? bench::EPage::Start
                              : std::strcmp(pszPage, "conversation") == 0
                                  ? bench::EPage::Conversation
                                  : bench::EPage::TestData;
    const int nWindow = argc > 4 ? std::atoi(argv[4]) : 500;
    const std::uint64_t nBytes = nMiB * 1024 * 1024;

    // The peers' processes end with _exit: only this one removes the folder. Its files lie in
    // memory, as each run's three files of 1 GiB would otherwise have the disk's write-back slow
    // whichever writer comes last.
    QTemporaryDir dir(QStringLiteral("/dev/shm/vexlin-flood-XXXXXX"));
    const bench::CTlsIdentity identity =
        dir.isValid() ? bench::MakeTlsIdentity(dir.path().toStdString()) : bench::CTlsIdentity{};
    if (!dir.isValid() || identity.strCertFile.empty()) {
        std::fprintf(stderr, "a folder in /dev/shm or the openssl command is missing\n");
        return 1;
    }
    // One peer per measurement, all forked before Qt starts any thread.
    std::vector<CPeer> socatPeers;
    std::vector<CPeer> loopPeers;
    std::vector<CPeer> controllerPeers;
    std::vector<CPeer> clientTlsPeers;
    std::vector<CPeer> controllerTlsPeers;
    for (int i = 0; i < nRounds; ++i) {
        socatPeers.push_back(bench::StartPeer(nBytes));
        loopPeers.push_back(bench::StartPeer(nBytes));
        controllerPeers.push_back(bench::StartPeer(nBytes));
        clientTlsPeers.push_back(bench::StartTlsPeer(nBytes, identity));
        controllerTlsPeers.push_back(bench::StartTlsPeer(nBytes, identity));
    }

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
    if (socat.isEmpty()) {
        std::fprintf(stderr, "socat is missing\n");
        return 1;
    }
    const QByteArray expected = bench::StreamHash(nBytes);

    bool bOk = true;
    std::vector<double> toLoop;
    std::vector<double> toSocat;
    for (int i = 0; i < nRounds; ++i) {
        // New files each round, removed once hashed: the folder holds one round's files at most.
        const QString logPath = dir.filePath(QStringLiteral("rx-%1.log").arg(i));
        const QString socatPath = dir.filePath(QStringLiteral("socat-%1.bin").arg(i));
        const QString loopPath = dir.filePath(QStringLiteral("loop-%1.bin").arg(i));
        const CResult viaSocat = RunSocat(socat, socatPeers[i], nBytes, socatPath);
        bOk = bench::WaitForPeer(socatPeers[i]) && bOk;
        // Every other round the window goes before the loop, so that neither always runs on what
        // the one before it left (a warm or a busy machine).
        CResult viaLoop;
        const auto runLoop = [&] {
            viaLoop = RunLoopProcess(loopPeers[i], nBytes, loopPath);
            bOk = bench::WaitForPeer(loopPeers[i]) && bOk;
        };
        if (i % 2 == 0) {
            runLoop();
        }
        const CFloodRun flood = RunController(controllerPeers[i], nBytes, logPath, page, nWindow);
        bOk = bench::WaitForPeer(controllerPeers[i]) && bOk;
        if (i % 2 != 0) {
            runLoop();
        }
        toLoop.push_back(Percent(flood.result, viaLoop));
        toSocat.push_back(Percent(flood.result, viaSocat));

        std::printf("%-12s %8.1f MB/s  (%.2f s)\n", "socat", bench::Rate(viaSocat) / 1e6,
                    viaSocat.dSeconds);
        std::printf("%-12s %8.1f MB/s  (%.2f s)\n", "plain loop", bench::Rate(viaLoop) / 1e6,
                    viaLoop.dSeconds);
        bench::Print("controller", flood.result);
        std::printf("controller / plain loop: %.0f %%  (target: at least 80 %%)\n", toLoop.back());
        std::printf("controller / socat: %.0f %%  (never below 90 %%)\n", toSocat.back());
        PrintLatencies(flood);
        if (page == bench::EPage::Conversation) {
            std::printf("conversation: %llu of %llu rows kept, %.1f MiB of bytes (Keep %d MiB); "
                        "peak resident memory %.1f MiB before the flood, %.1f MiB after "
                        "(goal: at most Keep + 64 MiB more)\n",
                        static_cast<unsigned long long>(flood.nRowsHeld),
                        static_cast<unsigned long long>(flood.nRowsTotal),
                        static_cast<double>(flood.nRowBytes) / (1024.0 * 1024.0),
                        g_settings.ConversationMiB, flood.dPeakBeforeMiB, PeakMiB());
        }
        if (page == bench::EPage::Start) {
            std::printf("first display of the Test Data page afterwards: %.1f ms\n",
                        flood.dFirstDisplayMs);
        }
        std::printf("receive window %d bytes; peak resident memory %.1f MiB\n", nWindow, PeakMiB());
        const QByteArray logHash = FileHash(logPath);
        const QByteArray socatHash = FileHash(socatPath);
        const QByteArray loopHash = FileHash(loopPath);
        std::printf("SHA-256 stream %s\n        rx log %s %s\n        socat  %s %s\n"
                    "        loop   %s %s\n",
                    expected.constData(), logHash.constData(),
                    logHash == expected ? "identical" : "DIFFERENT", socatHash.constData(),
                    socatHash == expected ? "identical" : "DIFFERENT", loopHash.constData(),
                    loopHash == expected ? "identical" : "DIFFERENT");
        bOk = bOk && logHash == expected && socatHash == expected && loopHash == expected;
        QFile::remove(logPath);
        QFile::remove(socatPath);
        QFile::remove(loopPath);
        bOk = RunTlsRound(clientTlsPeers[i], controllerTlsPeers[i], identity, nBytes, dir.path(),
                          page, nWindow, expected) &&
              bOk;
    }
    PrintRounds("controller / plain loop", toLoop);
    PrintRounds("controller / socat", toSocat);
    return bOk ? 0 : 1;
}
