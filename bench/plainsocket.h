#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>
#include <ctime>

// What the benches' plain peers and clients share, written as a plain program would.
namespace bench {

// The monotonic clock, in nanoseconds.
inline std::int64_t NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// 127.0.0.1 at nPort.
inline sockaddr_in Loopback(int nPort) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(nPort));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

} // namespace bench
