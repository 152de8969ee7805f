#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The traffic of a link as its listeners hear it: each delivery of the receive pump and each send
// that the link accepted, with a monotonic time taken when the bytes were read or accepted, and
// the link's events. The bytes are a view of the caller's own: valid only during the call. A
// responder's answer is a send that names its rule, and bytes that no rule matched are an event.
using TrafficClock = std::chrono::steady_clock;

enum class ETrafficDirection { Received, Sent };

// The far end of one datagram: who sent it, or where it went.
struct SDatagramPeer {
    in_addr address{};
    std::uint16_t nPort = 0;
};

struct STrafficChunk {
    ETrafficDirection direction = ETrafficDirection::Received;
    std::span<const std::uint8_t> bytes;
    TrafficClock::time_point at;
    // Set on a datagram link: the chunk is one datagram (an empty one too), to or from this peer.
    std::optional<SDatagramPeer> datagram = std::nullopt;
    // A send that answered a rule of the responder: the rule's line in its file; 0 otherwise.
    int nRuleLine = 0;
};

// The peer of a datagram link's address, as the traffic interface carries it; nothing for none.
[[nodiscard]] std::optional<SDatagramPeer> DatagramPeer(const std::optional<sockaddr_in>& address);

enum class ELinkEvent {
    Made,         // a connect, or a port that opened
    Accepted,     // a caller that a listener took
    ClosedByPeer, // the peer closed (a front end that cannot tell, also a device that went away)
    ClosedHere,   // this program closed it
    DeviceGone,   // the link's device went away
    Reopened,     // a device that went away was opened again: a link made anew
    SendShort,    // a send ended before the link took all its bytes
    BreakSent,    // a break on the serial line
    LineToggled,  // an output line of the serial port changed
    Unmatched,    // received bytes that the responder dropped, as no rule matched them
    // A passive link listens on its port again, its caller having left.
    ListeningAgain,
};

struct SLinkEvent {
    ELinkEvent kind = ELinkEvent::Made;
    // Why it closed or why a send stopped short, an errno value; 0 for an orderly close and for
    // the other events.
    int nReason = 0;
    TrafficClock::time_point at;
    // The event in words, as a view of the traffic shows it ("Connected to 127.0.0.1:7000");
    // empty when the teller gives none.
    std::string strWhat;
    // A link made, accepted or reopened: how a check reaches the same far end again, as the link
    // line of a check file ("tcp 127.0.0.1:7000", "listen 7000", "serial /dev/ttyS0,4800,E,7,1").
    std::string strLink;
    // SendShort: the bytes the link took, of nTotal. Unmatched: how many bytes the responder
    // dropped.
    std::uint64_t nCount = 0;
    std::uint64_t nTotal = 0;
};

class ITrafficListener {
public:
    virtual ~ITrafficListener() = default;
    virtual void OnTraffic(const STrafficChunk& chunk) = 0;
    virtual void OnLinkEvent(const SLinkEvent& event) = 0;
};

// Where a front end tells the traffic of its link, and its listeners hear it, in the order they
// were added. A listener is added once and must outlive its membership; empty views and deliveries
// are told too (a notification that found nothing), but no send that the link took nothing of,
// unless it is an empty datagram.
class CTrafficHub {
public:
    // The listener must outlive the hub's use: listeners are told until the hub goes.
    void Add(ITrafficListener* pListener);

    void Received(std::span<const std::uint8_t> bytes, TrafficClock::time_point read,
                  std::optional<SDatagramPeer> datagram = std::nullopt);
    // nRuleLine: the responder's rule that the send answered (0: none).
    void Sent(std::span<const std::uint8_t> bytes, TrafficClock::time_point accepted,
              std::optional<SDatagramPeer> datagram = std::nullopt, int nRuleLine = 0);
    void Link(ELinkEvent kind, int nReason = 0, TrafficClock::time_point at = TrafficClock::now());
    void Link(const SLinkEvent& event);
    // The responder dropped nBytes received bytes that no rule matched.
    void Unmatched(std::uint64_t nBytes, TrafficClock::time_point at = TrafficClock::now());

private:
    void Tell(const STrafficChunk& chunk);

    std::vector<ITrafficListener*> m_listeners;
};
