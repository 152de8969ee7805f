// A check run end to end: the built program sends a file and expects the same bytes back from a
// loopback echo peer. Beside it, in the same run and over the same peer, a plain C++ client that
// sends and receives with poll(), and, for the start-up, socat sending one byte.
//   bench_check [MB] [rounds]

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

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

extern char** environ;

namespace {

// CLOCK_MONOTONIC is one clock for the whole system, so a time the forked peer takes can be
// subtracted from one taken in this process. Setting the wall clock does not disturb it.
std::int64_t NowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

sockaddr_in Loopback(int nPort) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(nPort));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

// Echoes one connection until its end; the time its first byte came goes to hReport.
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
    int hReport = -1; // first-byte times, one per connection
};

// The echo peer: a process of its own that serves one connection after another.
SPeer StartEchoPeer() {
    SPeer peer;
    // Close-on-exec, here and on the pipe, keeps the programs started by RunProgram from
    // inheriting these descriptors.
    const int hListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the kernel pick a free port, which getsockname reads back below.
    const sockaddr_in addr = Loopback(0);
    socklen_t nLength = sizeof addr;
    sockaddr_in bound{};
    int pipeFds[2];
    if (::bind(hListen, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(hListen, 4) != 0 ||
        ::getsockname(hListen, reinterpret_cast<sockaddr*>(&bound), &nLength) != 0 ||
        ::pipe2(pipeFds, O_CLOEXEC) != 0) {
        // pid is still -1 here, which main takes as the sign that there is no peer.
        return peer;
    }
    peer.nPort = ntohs(bound.sin_port);
    peer.pid = ::fork();
    // The child never leaves this block: it serves until accept fails or main sends SIGTERM.
    // Connections are handled strictly in turn, so their first-byte times enter the pipe in the
    // order the clients ran.
    if (peer.pid == 0) {
        for (;;) {
            const int hConn = ::accept(hListen, nullptr, nullptr);
            if (hConn < 0) {
                _exit(0);
            }
            EchoConnection(hConn, pipeFds[1]);
            ::close(hConn);
        }
    }
    ::close(hListen);
    ::close(pipeFds[1]);
    // The parent has just closed its copy of the write end, so a read from hReport reports the end
    // of the pipe if the peer dies.
    peer.hReport = pipeFds[0];
    return peer;
}

// Waits for the next time in the pipe; 0 means that no whole value came. Call it once after each
// connection that sent data, even if the figure is not wanted, or the next caller gets the time of
// an earlier connection.
std::int64_t FirstByteNs(const SPeer& peer) {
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

// Runs a program to its end; its exit status, -1 when it did not run or end normally.
int RunProgram(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // The pointers borrow the strings in args, which must stay unchanged until the spawn is done.
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so the first argument must be the path of the program.
    const int nError = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int nStatus = 0;
    // The order of these tests matters: after a failed spawn pid cannot be relied on, and waitpid
    // with -1 would wait for any child, the echo peer included.
    if (nError != 0 || ::waitpid(pid, &nStatus, 0) != pid || !WIFEXITED(nStatus)) {
        return -1;
    }
    return WEXITSTATUS(nStatus);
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

} // namespace

int main(int argc, char** argv) {
    const std::size_t nMB = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100;
    const int nRounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const SPeer peer = StartEchoPeer();
    if (peer.pid <= 0) {
        std::fprintf(stderr, "no echo peer\n");
        return 1;
    }
    // Megabytes are decimal here: 100 gives 100,000,000 bytes.
    std::vector<char> bytes(nMB * 1000 * 1000);
    std::uint64_t nState = 0x9E3779B97F4A7C15ull;
    for (char& rByte : bytes) {
        nState = nState * 6364136223846793005ull + 1442695040888963407ull;
        // Takes the top byte of the state, since the low bits of such a generator modulo a power
        // of two repeat soon: the lowest byte cycles after at most 256 steps. The fixed start
        // gives the same data on each run.
        rByte = static_cast<char>(nState >> 56);
    }
    // /dev/shm is held in memory, which keeps disk speed out of the figures, and the process id
    // keeps simultaneous runs apart.
    const std::string strFile = "/dev/shm/bench_check_" + std::to_string(::getpid()) + ".bin";
    const std::string strOne = strFile + ".one";
    if (!WriteFile(strFile, bytes) || !WriteFile(strOne, {'\x5a'})) {
        std::fprintf(stderr, "cannot write %s\n", strFile.c_str());
        return 1;
    }
    const std::string strSocat = "/usr/bin/socat";
    bool bOk = true;
    // Larger than any real time in milliseconds, so the first round replaces it.
    double dBestPlain = 1e30;
    double dBestCheck = 1e30;
    double dBestStart = 1e30;
    double dBestSocatStart = 1e30;
    for (int i = 0; i < nRounds; ++i) {
        std::int64_t nStart = NowNs();
        // The client stands before "&& bOk" so that it still runs after an earlier failure; the
        // other way round, the short circuit would skip it and leave its time meaningless. The
        // runs below keep the same order.
        bOk = PlainEchoClient(peer.nPort, bytes) && bOk;
        const double dPlain = static_cast<double>(NowNs() - nStart) / 1e6;
        (void)FirstByteNs(peer);

        nStart = NowNs();
        bOk = RunProgram(CheckArgs(peer.nPort, "--send=" + strFile, "--expect=" + strFile)) == 0 &&
              bOk;
        const double dCheck = static_cast<double>(NowNs() - nStart) / 1e6;
        // Counted from before the spawn, so it covers process start, option handling and
        // connecting, up to the peer's first recv.
        const double dCheckFirst = static_cast<double>(FirstByteNs(peer) - nStart) / 1e6;

        nStart = NowNs();
        bOk = RunProgram(CheckArgs(peer.nPort, "--send-hex=5a", "--expect-hex=5a")) == 0 && bOk;
        const double dStart = static_cast<double>(FirstByteNs(peer) - nStart) / 1e6;

        nStart = NowNs();
        const std::string strTarget = "TCP:127.0.0.1:" + std::to_string(peer.nPort);
        // With -u socat only copies from the file to the connection and does not wait for an echo
        // to compare.
        bOk = RunProgram({strSocat, "-u", "OPEN:" + strOne, strTarget}) == 0 && bOk;
        const double dSocatStart = static_cast<double>(FirstByteNs(peer) - nStart) / 1e6;

        std::printf("round %d: %zu MB echo: plain client %.0f ms, check %.0f ms (first byte after "
                    "%.1f ms); start to first byte: check %.1f ms, socat %.1f ms\n",
                    i + 1, nMB, dPlain, dCheck, dCheckFirst, dStart, dSocatStart);
        // The smallest time of all rounds is kept, as other load on the machine can only add to a
        // time.
        dBestPlain = std::min(dBestPlain, dPlain);
        dBestCheck = std::min(dBestCheck, dCheck);
        dBestStart = std::min(dBestStart, dStart);
        dBestSocatStart = std::min(dBestSocatStart, dSocatStart);
    }
    ::unlink(strFile.c_str());
    ::unlink(strOne.c_str());
    ::kill(peer.pid, SIGTERM);
    ::waitpid(peer.pid, nullptr, 0);
    // Each best may come from a different round: plain times of 210 and 200 ms with check times of
    // 260 and 280 ms give 260 / 200 = 1.30.
    std::printf("check / plain client (best of %d, %zu MB): %.2f  (target: at most 1.5)\n", nRounds,
                nMB, dBestCheck / dBestPlain);
    std::printf("start to first byte (best of %d): check %.1f ms, socat %.1f ms  (target: check at "
                "most 50 ms)\n",
                nRounds, dBestStart, dBestSocatStart);
    // The status tells only whether the runs succeeded; a missed time target is printed but does
    // not change it.
    return bOk ? 0 : 1;
}
