#include "link/traffic.h"

#include <vector>

void CTrafficHub::Add(ITrafficListener* pListener) {
    m_listeners.push_back(pListener);
}

void CTrafficHub::Received(std::span<const std::uint8_t> bytes, TrafficClock::time_point read) {
    Tell({ETrafficDirection::Received, bytes, read});
}

void CTrafficHub::Sent(std::span<const std::uint8_t> bytes, TrafficClock::time_point accepted) {
    if (!bytes.empty()) {
        Tell({ETrafficDirection::Sent, bytes, accepted});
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

void CTrafficHub::Tell(const STrafficChunk& chunk) {
    for (ITrafficListener* pListener : m_listeners) {
        pListener->OnTraffic(chunk);
    }
}
