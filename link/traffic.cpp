#include "link/traffic.h"

#include <vector>

void CTrafficHub::Add(ITrafficListener* pListener) {
    m_listeners.push_back(pListener);
}

void CTrafficHub::Received(std::span<const std::uint8_t> bytes, TrafficClock::time_point read) {
    Tell({ETrafficDirection::Received, bytes, read});
}

void CTrafficHub::Sent(std::span<const std::uint8_t> bytes, TrafficClock::time_point accepted,
                       int nRuleLine) {
    if (!bytes.empty()) {
        Tell({ETrafficDirection::Sent, bytes, accepted, nRuleLine});
    }
}

void CTrafficHub::Link(ELinkEvent kind, int nReason, TrafficClock::time_point at) {
    Tell(SLinkEvent{kind, nReason, at});
}

void CTrafficHub::Unmatched(std::uint64_t nBytes, TrafficClock::time_point at) {
    Tell(SLinkEvent{ELinkEvent::Unmatched, 0, at, nBytes});
}

void CTrafficHub::Tell(const STrafficChunk& chunk) {
    for (ITrafficListener* pListener : m_listeners) {
        pListener->OnTraffic(chunk);
    }
}

void CTrafficHub::Tell(const SLinkEvent& event) {
    for (ITrafficListener* pListener : m_listeners) {
        pListener->OnLinkEvent(event);
    }
}
