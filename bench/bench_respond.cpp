// A Modbus TCP poll answered by `vexlin respond`: a plain loopback client sends 10,000 requests
// for ten holding registers, one after the other, and reads each answer. Beside it, in the same
// run and with the same client, a minimal responder written plainly here (read, compare, write).
// The two are polled in turns of a few hundred requests. Prints the requests a second of each
// (from the sum of the round trips), their ratio, and the round trips' median and 99th
// percentile, which bound the time from a request's last byte to its answer.
//   bench_respond [requests] [rounds]

#include "plainsocket.h"
#include "quietspawn.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace {

using bench::Loopback;
using bench::NowNs;

constexpr std::size_t kRequest = 12;
constexpr std::size_t kAnswer = 29;
// How many requests one responder is polled in a row before the other's turn.
constexpr int kSlice = 250;
constexpr std::array<std::uint8_t, 20> kRegisters{0x00, 0x64, 0x00, 0x65, 0x00, 0x66, 0x00,
                                                  0x67, 0x00, 0x68, 0x00, 0x69, 0x00, 0x6A,
                                                  0x00, 0x6B, 0x00, 0x6C, 0x00, 0x6D};

const char* const kRules =
    "on-hex <tid:2> 00 00 00 06 <unit:1> 03 00 00 00 0A\n"
    "reply-hex <tid> 00 00 [len16be] <unit> 03 14 00 64 00 65 00 66 00 67 00 68 00 69 00 6A 00 6B "
    "00 6C 00 6D\n";

bool ReadAll(int hSocket, std::uint8_t* pBytes, std::size_t nLength) {
    for (std::size_t nDone = 0; nDone < nLength;) {
        const ssize_t n = ::recv(hSocket, pBytes + nDone, nLength - nDone, 0);
        if (n <= 0) {
            return false;
        }
        nDone += static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteAll(int hSocket, const std::uint8_t* pBytes, std::size_t nLength) {
    return ::send(hSocket, pBytes, nLength, MSG_NOSIGNAL) == static_cast<ssize_t>(nLength);
}

std::array<std::uint8_t, kRequest> Request(std::uint16_t nTid) {
    return {static_cast<std::uint8_t>(nTid >> 8),
            static_cast<std::uint8_t>(nTid),
            0,
            0,
            0,
            6,
            0x11,
            0x03,
            0,
            0,
            0,
            0x0A};
}

std::array<std::uint8_t, kAnswer> Answer(const std::uint8_t* pRequest) {
    std::array<std::uint8_t, kAnswer> answer{pRequest[0], pRequest[1], 0,    0,   0,
                                             0x17,        pRequest[6], 0x03, 0x14};
    std::copy(kRegisters.begin(), kRegisters.end(), answer.begin() + 9);
    return answer;
}

// The plain responder: each caller's requests read, compared and answered, until the caller goes.
[[noreturn]] void PlainResponder(int hListener) {
    for (;;) {
        const int hCaller = ::accept(hListener, nullptr, nullptr);
        std::array<std::uint8_t, kRequest> request{};
        while (hCaller >= 0 && ReadAll(hCaller, request.data(), request.size())) {
            const std::array<std::uint8_t, kRequest> wanted = Request(0);
            if (!std::equal(request.begin() + 2, request.begin() + 6, wanted.begin() + 2) ||
                !std::equal(request.begin() + 7, request.end(), wanted.begin() + 7)) {
                break;
            }
            const std::array<std::uint8_t, kAnswer> answer = Answer(request.data());
            if (!WriteAll(hCaller, answer.data(), answer.size())) {
                break;
            }
        }
        ::close(hCaller);
    }
}

int Listener(int& rnPort) {
    const int hListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = Loopback(0);
    socklen_t nLength = sizeof addr;
    if (::bind(hListener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(hListener, 4) != 0 ||
        ::getsockname(hListener, reinterpret_cast<sockaddr*>(&addr), &nLength) != 0) {
        return -1;
    }
    rnPort = ntohs(addr.sin_port);
    return hListener;
}

int Connect(int nPort) {
    for (int nTry = 0; nTry < 500; ++nTry) {
        const int hSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in addr = Loopback(nPort);
        if (::connect(hSocket, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
            const int nOn = 1;
            ::setsockopt(hSocket, IPPROTO_TCP, TCP_NODELAY, &nOn, sizeof nOn);
            return hSocket;
        }
        ::close(hSocket);
        ::usleep(10'000);
    }
    return -1;
}

struct SPoll {
    double dPerSecond = 0;
    std::int64_t nMedianNs = 0;
    std::int64_t nP99Ns = 0;
    bool bOk = false;
};

// One caller's poll of a responder, slice by slice: each request's round trip is kept, and each
// answer checked.
class CPoller {
public:
    explicit CPoller(int nPort) : m_hSocket(Connect(nPort)) {}
    ~CPoller() { ::close(m_hSocket); }
    CPoller(const CPoller&) = delete;
    CPoller& operator=(const CPoller&) = delete;

    void Slice(int nRequests) {
        for (int n = 0; n < nRequests && m_bOk; ++n) {
            const std::array<std::uint8_t, kRequest> request = Request(m_nNext++);
            std::array<std::uint8_t, kAnswer> answer{};
            const std::int64_t nSent = NowNs();
            m_bOk = m_hSocket >= 0 && WriteAll(m_hSocket, request.data(), request.size()) &&
                    ReadAll(m_hSocket, answer.data(), answer.size()) &&
                    answer == Answer(request.data());
            m_trips.push_back(NowNs() - nSent);
        }
    }
    [[nodiscard]] SPoll Result() {
        SPoll poll;
        std::int64_t nTotal = 0;
        for (const std::int64_t nTrip : m_trips) {
            nTotal += nTrip;
        }
        std::sort(m_trips.begin(), m_trips.end());
        poll.bOk = m_bOk;
        poll.dPerSecond = static_cast<double>(m_trips.size()) * 1e9 / static_cast<double>(nTotal);
        poll.nMedianNs = m_trips[m_trips.size() / 2];
        poll.nP99Ns = m_trips[m_trips.size() * 99 / 100];
        return poll;
    }

private:
    int m_hSocket;
    std::uint16_t m_nNext = 0;
    bool m_bOk = true;
    std::vector<std::int64_t> m_trips;
};

pid_t StartResponder(const std::string& strProgram, const std::string& strRules, int nPort) {
    return bench::SpawnQuiet(
        {strProgram, "respond", "--listen", std::to_string(nPort), "--again", "--rules", strRules});
}

void Print(const char* pszName, const SPoll& poll) {
    std::printf("%-16s %9.0f requests/s   round trip median %5.1f us, 99%% %6.1f us%s\n", pszName,
                poll.dPerSecond, poll.nMedianNs / 1e3, poll.nP99Ns / 1e3,
                poll.bOk ? "" : "   (an answer was wrong)");
}

} // namespace

int main(int argc, char** argv) {
    const int nRequests = argc > 1 ? std::atoi(argv[1]) : 10'000;
    const int nRounds = argc > 2 ? std::atoi(argv[2]) : 3;
    int nPlainPort = 0;
    const int hListener = Listener(nPlainPort);
    if (hListener < 0) {
        std::fprintf(stderr, "no listener\n");
        return 1;
    }
    const pid_t plain = ::fork();
    if (plain == 0) {
        PlainResponder(hListener);
    }
    ::close(hListener);
    const std::string strRules = "/dev/shm/bench_respond_" + std::to_string(::getpid()) + ".rules";
    std::ofstream(strRules) << kRules;
    int nPort = 0;
    ::close(Listener(nPort));
    const pid_t vexlin = StartResponder(VEXLIN_BINARY, strRules, nPort);
    if (vexlin < 0) {
        std::fprintf(stderr, "vexlin respond did not start\n");
        return 1;
    }
    std::printf("%d requests of %zu bytes, answers of %zu bytes, over 127.0.0.1\n", nRequests,
                kRequest, kAnswer);
    for (int nRound = 0; nRound < nRounds; ++nRound) {
        // The two take turns in slices, so that what else the machine does falls on both alike.
        CPoller plainPoller(nPlainPort);
        CPoller vexlinPoller(nPort);
        for (int nDone = 0; nDone < nRequests; nDone += kSlice) {
            plainPoller.Slice(std::min(kSlice, nRequests - nDone));
            vexlinPoller.Slice(std::min(kSlice, nRequests - nDone));
        }
        const SPoll plainPoll = plainPoller.Result();
        const SPoll vexlinPoll = vexlinPoller.Result();
        Print("plain responder", plainPoll);
        Print("vexlin respond", vexlinPoll);
        std::printf("round %d: vexlin respond at %.0f %% of the plain responder's rate\n",
                    nRound + 1, 100.0 * vexlinPoll.dPerSecond / plainPoll.dPerSecond);
    }
    ::kill(vexlin, SIGTERM);
    ::kill(plain, SIGTERM);
    int nStatus = 0;
    ::waitpid(vexlin, &nStatus, 0);
    ::waitpid(plain, nullptr, 0);
    ::unlink(strRules.c_str());
    return WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0 ? 0 : 1;
}
