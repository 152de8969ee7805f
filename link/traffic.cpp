/*
 * Turns what a front end reports into chunks and events and passes each one on, synchronously, to
 * the listeners in turn. Received and sent bytes go through Tell, while events go through the Link
 * overload that takes a whole event.
 */
#include "link/traffic.h"

#include <string>

#include <arpa/inet.h>

#include <vector>

std::optional<SDatagramPeer> DatagramPeer(const std::optional<sockaddr_in>& address) {
    if (!address) {
        return std::nullopt;
    }
    // The port leaves network byte order here, while the address keeps it, as in_addr does.
    return SDatagramPeer{address->sin_addr, ntohs(address->sin_port)};
}

void CTrafficHub::Add(ITrafficListener* pListener) {
    m_listeners.push_back(pListener);
}

void CTrafficHub::Received(std::span<const std::uint8_t> bytes, TrafficClock::time_point read,
                           std::optional<SDatagramPeer> datagram) {
    // The rule line is left at its default of 0, since only sends answer a rule.
    Tell({ETrafficDirection::Received, bytes, read, datagram});
}

void CTrafficHub::Sent(std::span<const std::uint8_t> bytes, TrafficClock::time_point accepted,
                       std::optional<SDatagramPeer> datagram, int nRuleLine) {
    // An empty send is told only with a datagram peer: there it is a real, empty datagram.
    if (!bytes.empty() || datagram) {
        Tell({ETrafficDirection::Sent, bytes, accepted, datagram, nRuleLine});
    }
}

void CTrafficHub::Link(ELinkEvent kind, int nReason, TrafficClock::time_point at) {
    SLinkEvent event;
    event.kind = kind;
    event.nReason = nReason;
    event.at = at;
    Link(event);
}

void CTrafficHub::Link(const SLinkEvent& event) {
    for (ITrafficListener* pListener : m_listeners) {
        pListener->OnLinkEvent(event);
    }
}

void CTrafficHub::Unmatched(std::uint64_t nBytes, TrafficClock::time_point at) {
    SLinkEvent event;
    event.kind = ELinkEvent::Unmatched;
    event.at = at;
    event.nCount = nBytes;
    // Gives "no rule matched 1 byte" for 1 and "no rule matched 0 bytes" for 0.
    event.strWhat =
        "no rule matched " + std::to_string(nBytes) + (nBytes == 1 ? " byte" : " bytes");
    Link(event);
}

void CTrafficHub::Tell(const STrafficChunk& chunk) {
    for (ITrafficListener* pListener : m_listeners) {
        pListener->OnTraffic(chunk);
    }
}
