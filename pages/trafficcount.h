#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

// The traffic of the current link: bytes the link accepted for sending and bytes received since
// the link was made, and the reply time, from the end of the most recent send to the first byte
// received after it, on a monotonic clock. Before any link the counts start at the object's
// creation.
class CTrafficCount {
public:
    using Clock = std::chrono::steady_clock;

    explicit CTrafficCount(Clock::time_point start = Clock::now()) : m_start(start) {}

    // A new link: both counts go to 0, the reply time is unknown.
    void Restart(Clock::time_point now);
    // A send ended at `now`, with nAccepted bytes taken by the link; a send that took none
    // leaves the reply time alone.
    void AddSent(std::uint64_t nAccepted, Clock::time_point now);
    // A delivery of nBytes arrived at `now`.
    void AddReceived(std::uint64_t nBytes, Clock::time_point now);

    [[nodiscard]] Clock::time_point LinkStart() const { return m_start; }
    // "Sent: N bytes   Received: M bytes   Reply: T ms", T to one decimal, "—" while unknown.
    [[nodiscard]] QString Text() const;

private:
    Clock::time_point m_start;
    std::uint64_t m_nSent = 0;
    std::uint64_t m_nReceived = 0;
    std::optional<Clock::time_point> m_sendEnd; // the send that waits for its reply
    std::optional<Clock::duration> m_reply;
};
