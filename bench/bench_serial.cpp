// Receive throughput of the serial channel: a peer writes as fast as it can into the controlling
// end of a pseudo-terminal, and the bytes travel through CSerialComm, its reader thread and a
// main-window stand-in that runs the program's 1000-byte receive pump into a receive entry. The
// same amount goes, in the same run, into a plain poll + read loop with the same 1000-byte reads
// on a pair set up the same way.
//
//   bench_serial [MiB per run, default 64] [rounds, default 3]

#include "comm/serialcomm.h"
#include "common/bytebuffer.h"
#include "common/messages.h"
#include "io/serialport.h"
#include "windowing/wnd.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kPumpStep = 1000;
const std::string kLine = "115200,N,8,1";

// A pseudo-terminal whose controlling end a thread fills with nBytes, as fast as it takes them.
class CPtyPeer {
public:
    explicit CPtyPeer(std::uint64_t nBytes) : m_nBytes(nBytes) {
        int hMaster = -1;
        int hTerminal = -1;
        if (openpty(&hMaster, &hTerminal, nullptr, nullptr, nullptr) != 0) {
            std::perror("openpty");
            std::exit(1);
        }
        termios tio{};
        tcgetattr(hMaster, &tio);
        cfmakeraw(&tio);
        tcsetattr(hMaster, TCSANOW, &tio);
        m_hMaster = hMaster;
        // Held open so that the controlling end never sees a hang-up between our opens.
        m_hTerminal = hTerminal;
        m_strTerminal = ttyname(hTerminal);
    }
    ~CPtyPeer() {
        if (m_writer.joinable()) {
            m_writer.join();
        }
        ::close(m_hMaster);
        ::close(m_hTerminal);
    }
    CPtyPeer(const CPtyPeer&) = delete;
    CPtyPeer& operator=(const CPtyPeer&) = delete;

    [[nodiscard]] const std::string& Terminal() const { return m_strTerminal; }
    void Start() { m_writer = std::thread(&CPtyPeer::Write, this); }

private:
    void Write() const {
        std::vector<unsigned char> chunk(64 * 1024);
        for (std::size_t i = 0; i < chunk.size(); ++i) {
            chunk[i] = static_cast<unsigned char>(i * 7);
        }
        std::uint64_t nWritten = 0;
        while (nWritten < m_nBytes) {
            const std::size_t nWant = std::min<std::uint64_t>(chunk.size(), m_nBytes - nWritten);
            const ssize_t n = ::write(m_hMaster, chunk.data(), nWant);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                std::perror("peer write");
                std::exit(2);
            }
            nWritten += static_cast<std::uint64_t>(n);
        }
    }

    std::uint64_t m_nBytes;
    int m_hMaster = -1;
    int m_hTerminal = -1;
    std::string m_strTerminal;
    std::thread m_writer;
};

// The main window as far as receiving goes: the receive pump gathers each notification's bytes
// into one buffer and hands it to the receive entry, which counts them.
class CStandInWnd : public CWnd {
public:
    CStandInWnd(CCommObject& rChannel, std::uint64_t nExpected, QEventLoop& rDone)
        : m_rChannel(rChannel), m_nExpected(nExpected), m_rDone(rDone) {}

    [[nodiscard]] std::uint64_t Received() const { return m_nReceived; }

protected:
    LRESULT WindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam) override {
        if (nMsg != WM_COMM_RECEIVE) {
            return CWnd::WindowProc(nMsg, wParam, lParam);
        }
        CByteBuffer received;
        char scratch[kPumpStep];
        int nRead = 0;
        do {
            nRead = m_rChannel.Receive(scratch, kPumpStep);
            received.Append(scratch, static_cast<std::uint32_t>(nRead));
        } while (nRead == kPumpStep);
        OnDataReceived(received);
        return 1;
    }

private:
    void OnDataReceived(const CByteBuffer& received) {
        m_nReceived += received.GetLength();
        if (m_nReceived >= m_nExpected) {
            m_rDone.quit();
        }
    }

    CCommObject& m_rChannel;
    std::uint64_t m_nExpected;
    QEventLoop& m_rDone;
    std::uint64_t m_nReceived = 0;
};

[[nodiscard]] double MegabytesPerSecond(std::uint64_t nBytes, qint64 nNanoseconds) {
    return static_cast<double>(nBytes) / 1e6 / (static_cast<double>(nNanoseconds) / 1e9);
}

double RunPlainLoop(std::uint64_t nBytes) {
    CPtyPeer peer(nBytes);
    CSerialPort port;
    const auto settings = ParseLineSettings(kLine);
    if (!port.Open(peer.Terminal()) || !port.Configure(*settings)) {
        std::perror("plain loop port");
        std::exit(1);
    }
    QElapsedTimer timer;
    timer.start();
    peer.Start();
    std::uint64_t nReceived = 0;
    char scratch[kPumpStep];
    while (nReceived < nBytes) {
        pollfd waitFor{port.Handle(), POLLIN, 0};
        if (::poll(&waitFor, 1, -1) < 0 && errno != EINTR) {
            std::perror("plain loop poll");
            std::exit(1);
        }
        const ssize_t nRead = port.Read(scratch, sizeof scratch);
        nReceived += static_cast<std::uint64_t>(std::max<ssize_t>(nRead, 0));
    }
    return MegabytesPerSecond(nBytes, timer.nsecsElapsed());
}

double RunChannel(std::uint64_t nBytes) {
    CPtyPeer peer(nBytes);
    CSerialComm channel(peer.Terminal(), kLine);
    QEventLoop done;
    CStandInWnd wnd(channel, nBytes, done);
    AfxSetMainWnd(&wnd);
    if (channel.Open(0) == 0) {
        std::fprintf(stderr, "channel did not open\n");
        std::exit(1);
    }
    QElapsedTimer timer;
    timer.start();
    peer.Start();
    done.exec();
    const qint64 nElapsed = timer.nsecsElapsed();
    channel.Close();
    AfxSetMainWnd(nullptr);
    if (wnd.Received() != nBytes) {
        std::fprintf(stderr, "channel delivered %llu of %llu bytes\n",
                     static_cast<unsigned long long>(wnd.Received()),
                     static_cast<unsigned long long>(nBytes));
        std::exit(1);
    }
    return MegabytesPerSecond(nBytes, nElapsed);
}

[[nodiscard]] double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::uint64_t nMiB = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 64;
    const int nRounds = argc > 2 ? std::atoi(argv[2]) : 3;
    QApplication app(argc, argv);
    const std::uint64_t nBytes = std::max<std::uint64_t>(nMiB, 1) << 20;

    std::vector<double> plain;
    std::vector<double> channel;
    for (int nRound = 0; nRound < std::max(nRounds, 1); ++nRound) {
        plain.push_back(RunPlainLoop(nBytes));
        channel.push_back(RunChannel(nBytes));
        std::printf("round %d: plain poll+read %.1f MB/s, CSerialComm + pump %.1f MB/s\n",
                    nRound + 1, plain.back(), channel.back());
    }
    const double dPlain = Median(plain);
    const double dChannel = Median(channel);
    std::printf("median of %zu rounds, %llu MiB each: plain %.1f MB/s, channel %.1f MB/s, "
                "ratio %.0f %%\n",
                plain.size(), static_cast<unsigned long long>(nBytes >> 20), dPlain, dChannel,
                100.0 * dChannel / dPlain);
    return 0;
}
