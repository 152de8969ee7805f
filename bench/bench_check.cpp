// A check run end to end: the built program sends a file and expects the same bytes back from a
// loopback echo peer, its peak of memory of its own (not mapped from files) sampled meanwhile.
// Beside it, in the same run and over the same peer, a plain C++ client that sends and receives
// with poll(), and, for the start-up, socat sending one byte. Then a poll loop: the check sends a
// Modbus TCP request and expects its reply (a pattern with a length field and wildcards), 1000
// rounds, against a loopback responder, beside a plain send/recv loop that does the same; each
// loop is timed by the responder, from the first request to the last reply. And the 100-request
// poll as a user runs it, with the default settle time, start to end.
//   bench_check [MiB] [rounds]

#include "plainsocket.h"
#include "quietspawn.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

using bench::Loopback;
using bench::NowNs;

// The echo: echoes one connection until its end; the time its first byte came goes to hReport.
void EchoConnection(int hConn, int hReport) {
    std::vector<char> buffer(256 * 1024);
    bool bFirst = true;
    for (;;) {
        const ssize_t nRead = ::recv(hConn, buffer.data(), buffer.size(), 0);
        // Zero is the client's orderly end and a negative value an error; both finish this
        // connection.
        if (nRead <= 0) {
            break;
        }
        if (bFirst) {
            const std::int64_t nNs = NowNs();
            (void)!::write(hReport, &nNs, sizeof nNs);
            bFirst = false;
        }
        // send may take only part of the block, so the rest is offered again until all of it is
        // out. MSG_NOSIGNAL turns a vanished client into an error return; SIGPIPE would end the
        // peer and every later measurement with it.
        for (ssize_t nDone = 0; nDone < nRead;) {
            const ssize_t nSent = ::send(hConn, buffer.data() + nDone,
                                         static_cast<std::size_t>(nRead - nDone), MSG_NOSIGNAL);
            if (nSent <= 0) {
                return;
            }
            nDone += nSent;
        }
    }
}

struct SPeer {
    pid_t pid = -1;
    int nPort = 0;
    int hReport = -1; // one time for each connection
};

// A peer in a process of its own that serves one connection after another with serve.
SPeer StartPeer(void (*serve)(int hConn, int hReport)) {
    SPeer peer;
    const int hListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in addr = Loopback(0);
    socklen_t nLength = sizeof addr;
    sockaddr_in bound{};
    int pipeFds[2];
    if (::bind(hListen, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(hListen, 4) != 0 ||
        ::getsockname(hListen, reinterpret_cast<sockaddr*>(&bound), &nLength) != 0 ||
        ::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return peer;
    }
    peer.nPort = ntohs(bound.sin_port);
    peer.pid = ::fork();
    if (peer.pid == 0) {
        for (;;) {
            const int hConn = ::accept(hListen, nullptr, nullptr);
            if (hConn < 0) {
                _exit(0);
            }
            serve(hConn, pipeFds[1]);
            ::close(hConn);
        }
    }
    ::close(hListen);
    ::close(pipeFds[1]);
    peer.hReport = pipeFds[0];
    return peer;
}

// The next time that the peer reported: when the echo's first byte came, or how long the
// responder's loop took.
std::int64_t ReportedNs(const SPeer& peer) {
    std::int64_t nNs = 0;
    return ::read(peer.hReport, &nNs, sizeof nNs) == sizeof nNs ? nNs : 0;
}

// The reference: sends everything and takes the echo at the same time; true when it all came
// back unchanged.
bool PlainEchoClient(int nPort, const std::vector<char>& bytes) {
    const int hSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in addr = Loopback(nPort);
    if (::connect(hSocket, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        return false;
    }
    ::fcntl(hSocket, F_SETFL, O_NONBLOCK);
    std::vector<char> received(bytes.size());
    std::size_t nSent = 0;
    std::size_t nReceived = 0;
    // Sending and receiving must alternate: the peer stops reading while its own send is blocked,
    // so a client that sent everything first could fill the buffers both ways and stall.
    while (nReceived < bytes.size()) {
        // POLLOUT is asked for only while bytes remain to be sent. A writable socket would
        // otherwise make poll return at once, over and over, while the echo is awaited.
        pollfd pfd{hSocket, static_cast<short>(POLLIN | (nSent < bytes.size() ? POLLOUT : 0)), 0};
        if (::poll(&pfd, 1, 10000) <= 0) {
            break;
        }
        if ((pfd.revents & POLLOUT) != 0) {
            const ssize_t n =
                ::send(hSocket, bytes.data() + nSent,
                       std::min<std::size_t>(bytes.size() - nSent, 1 << 20), MSG_NOSIGNAL);
            // A failed send counts as nothing sent, and the same bytes are offered again after the
            // next poll.
            nSent += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
        if ((pfd.revents & POLLIN) != 0) {
            const ssize_t n =
                ::recv(hSocket, received.data() + nReceived, received.size() - nReceived, 0);
            if (n <= 0) {
                break;
            }
            nReceived += static_cast<std::size_t>(n);
        }
    }
    ::close(hSocket);
    // The count matters beside the comparison: received has its full length from the start, filled
    // with zeros, so an echo cut short just before zero bytes would still compare equal.
    return nReceived == bytes.size() && received == bytes;
}

// Starts a program, its output going nowhere; its process, -1 when it did not start.
// The exit status of a process that ended as nStatus says; -1 when it did not end normally.
int ExitStatus(int nStatus) {
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
}

// Runs a program to its end; its exit status, -1 when it did not run or end normally.
int RunProgram(const std::vector<std::string>& args) {
    const pid_t pid = bench::SpawnQuiet(args);
    int nStatus = 0;
    if (pid < 0 || ::waitpid(pid, &nStatus, 0) != pid) {
        return -1;
    }
    return ExitStatus(nStatus);
}

bool WriteFile(const std::string& strPath, const std::vector<char>& bytes) {
    FILE* pFile = std::fopen(strPath.c_str(), "wb");
    const bool bOk =
        pFile != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), pFile) == bytes.size();
    // fclose runs even after a short write, so the handle is released, and its result counts
    // because buffered bytes may fail only when flushed.
    return pFile != nullptr && std::fclose(pFile) == 0 && bOk;
}

// strSend and strExpect are complete options, such as "--send-hex=5a", so the same call serves
// both files and single bytes.
std::vector<std::string> CheckArgs(int nPort, const std::string& strSend,
                                   const std::string& strExpect) {
    return {VEXLIN_BINARY, "check",   "--tcp",     "127.0.0.1:" + std::to_string(nPort),
            strSend,       strExpect, "--timeout", "30",
            "--settle",    "0"};
}

// The memory of its own that a process holds now (RssAnon), in KiB; -1 when it cannot be read.
long AnonymousKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string strKey;
    while (status >> strKey) {
        if (strKey == "RssAnon:") {
            long nKiB = -1;
            status >> nKiB;
            return nKiB;
        }
    }
    return -1;
}

struct SMeasured {
    int nExit = -1;
    long nPeakAnonKiB = -1;
};

// Runs a program to its end as RunProgram does, sampling its memory of its own every millisecond.
SMeasured RunSampled(const std::vector<std::string>& args) {
    SMeasured measured;
    const pid_t pid = bench::SpawnQuiet(args);
    if (pid < 0) {
        return measured;
    }
    int nStatus = 0;
    const timespec pause{0, 1'000'000};
    while (::waitpid(pid, &nStatus, WNOHANG) == 0) {
        measured.nPeakAnonKiB = std::max(measured.nPeakAnonKiB, AnonymousKiB(pid));
        ::nanosleep(&pause, nullptr);
    }
    measured.nExit = ExitStatus(nStatus);
    return measured;
}

// A Modbus TCP request for two holding registers, and the reply the responder gives it.
constexpr std::uint8_t kRequest[12] = {0x00, 0x01, 0x00, 0x00, 0x00, 0x06,
                                       0x01, 0x03, 0x00, 0x00, 0x00, 0x02};
constexpr std::uint8_t kReply[13] = {0x00, 0x01, 0x00, 0x00, 0x00, 0x07, 0x01,
                                     0x03, 0x04, 0x00, 0x0A, 0x00, 0x0B};
const char* const kRequestHex = "00 01 00 00 00 06 01 03 00 00 00 02";
const char* const kReplyPattern = "<tid:2> 00 00 [len16be] 01 03 04 ?? ?? ?? ??";

bool ReadExactly(int hConn, std::uint8_t* pBytes, std::size_t nLength) {
    for (std::size_t nDone = 0; nDone < nLength;) {
        const ssize_t n = ::recv(hConn, pBytes + nDone, nLength - nDone, 0);
        if (n <= 0) {
            return false;
        }
        nDone += static_cast<std::size_t>(n);
    }
    return true;
}

// The responder: answers each request of one connection until its end; the time from the first
// request to the last reply goes to hReport.
void RespondConnection(int hConn, int hReport) {
    const int nOne = 1;
    ::setsockopt(hConn, IPPROTO_TCP, TCP_NODELAY, &nOne, sizeof nOne);
    std::uint8_t request[sizeof kRequest];
    std::int64_t nFirstNs = 0;
    std::int64_t nLastNs = 0;
    while (ReadExactly(hConn, request, sizeof request)) {
        if (nFirstNs == 0) {
            nFirstNs = NowNs();
        }
        std::uint8_t reply[sizeof kReply];
        std::memcpy(reply, kReply, sizeof reply);
        std::memcpy(reply, request, 2);
        if (::send(hConn, reply, sizeof reply, MSG_NOSIGNAL) != sizeof reply) {
            break;
        }
        nLastNs = NowNs();
    }
    const std::int64_t nLoopNs = nLastNs - nFirstNs;
    (void)!::write(hReport, &nLoopNs, sizeof nLoopNs);
}

// The reference poll loop: a request, then its reply read whole, nRequests times; true when every
// reply was the one expected.
bool PlainPollLoop(int nPort, int nRequests) {
    const int hSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in addr = Loopback(nPort);
    if (::connect(hSocket, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        return false;
    }
    bool bOk = true;
    for (int n = 0; n < nRequests && bOk; ++n) {
        std::uint8_t reply[sizeof kReply];
        bOk = ::send(hSocket, kRequest, sizeof kRequest, MSG_NOSIGNAL) == sizeof kRequest &&
              ReadExactly(hSocket, reply, sizeof reply) &&
              std::memcmp(reply, kReply, sizeof reply) == 0;
    }
    ::close(hSocket);
    return bOk;
}

std::vector<std::string> PollArgs(int nPort, int nRequests, bool bDefaultSettle) {
    std::vector<std::string> args{VEXLIN_BINARY,  "check",
                                  "--tcp",        "127.0.0.1:" + std::to_string(nPort),
                                  "--send-hex",   kRequestHex,
                                  "--expect-hex", kReplyPattern,
                                  "--repeat",     std::to_string(nRequests)};
    if (!bDefaultSettle) {
        args.insert(args.end(), {"--settle", "0"});
    }
    return args;
}

double LoopMs(const SPeer& responder) {
    return static_cast<double>(ReportedNs(responder)) / 1e6;
}

} // namespace

// The echo of nMiB MiB, check against the plain client, nRounds times; the best of each.
bool EchoRounds(std::size_t nMiB, int nRounds) {
    const SPeer peer = StartPeer(EchoConnection);
    if (peer.pid <= 0) {
        std::fprintf(stderr, "no echo peer\n");
        return false;
    }
    std::vector<char> bytes(nMiB << 20);
    std::uint64_t nState = 0x9E3779B97F4A7C15ull;
    for (char& rByte : bytes) {
        nState = nState * 6364136223846793005ull + 1442695040888963407ull;
        rByte = static_cast<char>(nState >> 56);
    }
    const std::string strFile = "/dev/shm/bench_check_" + std::to_string(::getpid()) + ".bin";
    const std::string strOne = strFile + ".one";
    if (!WriteFile(strFile, bytes) || !WriteFile(strOne, {'\x5a'})) {
        std::fprintf(stderr, "cannot write %s\n", strFile.c_str());
        return false;
    }
    const std::string strSocat = "/usr/bin/socat";
    bool bOk = true;
    double dBestPlain = 1e30;
    double dBestCheck = 1e30;
    double dBestStart = 1e30;
    double dBestSocatStart = 1e30;
    long nPeakKiB = 0;
    for (int i = 0; i < nRounds; ++i) {
        std::int64_t nStart = NowNs();
        bOk = PlainEchoClient(peer.nPort, bytes) && bOk;
        const double dPlain = static_cast<double>(NowNs() - nStart) / 1e6;
        (void)ReportedNs(peer);

        nStart = NowNs();
        const SMeasured echo =
            RunSampled(CheckArgs(peer.nPort, "--send=" + strFile, "--expect=" + strFile));
        bOk = echo.nExit == 0 && bOk;
        const double dCheck = static_cast<double>(NowNs() - nStart) / 1e6;
        const double dCheckFirst = static_cast<double>(ReportedNs(peer) - nStart) / 1e6;
        nPeakKiB = std::max(nPeakKiB, echo.nPeakAnonKiB);

        nStart = NowNs();
        bOk = RunProgram(CheckArgs(peer.nPort, "--send-hex=5a", "--expect-hex=5a")) == 0 && bOk;
        const double dStart = static_cast<double>(ReportedNs(peer) - nStart) / 1e6;

        nStart = NowNs();
        const std::string strTarget = "TCP:127.0.0.1:" + std::to_string(peer.nPort);
        bOk = RunProgram({strSocat, "-u", "OPEN:" + strOne, strTarget}) == 0 && bOk;
        const double dSocatStart = static_cast<double>(ReportedNs(peer) - nStart) / 1e6;

        std::printf("round %d: %zu MiB echo: plain client %.0f ms, check %.0f ms (first byte after "
                    "%.1f ms, own memory at most %.1f MiB); start to first byte: check %.1f ms, "
                    "socat %.1f ms\n",
                    i + 1, nMiB, dPlain, dCheck, dCheckFirst,
                    static_cast<double>(echo.nPeakAnonKiB) / 1024, dStart, dSocatStart);
        dBestPlain = std::min(dBestPlain, dPlain);
        dBestCheck = std::min(dBestCheck, dCheck);
        dBestStart = std::min(dBestStart, dStart);
        dBestSocatStart = std::min(dBestSocatStart, dSocatStart);
    }
    ::unlink(strFile.c_str());
    ::unlink(strOne.c_str());
    ::kill(peer.pid, SIGTERM);
    ::waitpid(peer.pid, nullptr, 0);
    std::printf("check / plain client (best of %d, %zu MiB echo): %.2f  (target: at most 1.2)\n",
                nRounds, nMiB, dBestCheck / dBestPlain);
    std::printf("check's own memory (RssAnon) at most: %.1f MiB  (target: below 32 MiB)\n",
                static_cast<double>(nPeakKiB) / 1024);
    std::printf("start to first byte (best of %d): check %.1f ms, socat %.1f ms  (target: check at "
                "most 50 ms)\n",
                nRounds, dBestStart, dBestSocatStart);
    return bOk;
}

// The poll loop of 1000 requests, check against the plain loop, nRounds times; then the
// 100-request poll with the defaults.
bool PollRounds(int nRounds) {
    constexpr int kRequests = 1000;
    constexpr int kUserRequests = 100;
    const SPeer responder = StartPeer(RespondConnection);
    if (responder.pid <= 0) {
        std::fprintf(stderr, "no responder\n");
        return false;
    }
    bool bOk = true;
    double dBestPlain = 1e30;
    double dBestCheck = 1e30;
    double dBestUser = 1e30;
    for (int i = 0; i < nRounds; ++i) {
        bOk = PlainPollLoop(responder.nPort, kRequests) && bOk;
        const double dPlain = LoopMs(responder);
        bOk = RunProgram(PollArgs(responder.nPort, kRequests, false)) == 0 && bOk;
        const double dCheck = LoopMs(responder);
        const std::int64_t nStart = NowNs();
        bOk = RunProgram(PollArgs(responder.nPort, kUserRequests, true)) == 0 && bOk;
        const double dUser = static_cast<double>(NowNs() - nStart) / 1e6;
        (void)LoopMs(responder);
        std::printf("round %d: %d-request poll loop: plain %.1f ms, check %.1f ms; %d-request poll "
                    "with the defaults, start to end: %.0f ms\n",
                    i + 1, kRequests, dPlain, dCheck, kUserRequests, dUser);
        dBestPlain = std::min(dBestPlain, dPlain);
        dBestCheck = std::min(dBestCheck, dCheck);
        dBestUser = std::min(dBestUser, dUser);
    }
    ::kill(responder.pid, SIGTERM);
    ::waitpid(responder.pid, nullptr, 0);
    std::printf("check / plain poll loop (best of %d, %d requests): %.2f  (target: at most 1.5)\n",
                nRounds, kRequests, dBestCheck / dBestPlain);
    std::printf("%d-request poll with the defaults (best of %d): %.0f ms  (target: well under "
                "1000 ms)\n",
                kUserRequests, nRounds, dBestUser);
    return bOk;
}

int main(int argc, char** argv) {
    const std::size_t nMiB = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100;
    const int nRounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const bool bEcho = EchoRounds(nMiB, nRounds);
    const bool bPoll = PollRounds(nRounds);
    return bEcho && bPoll ? 0 : 1;
}
