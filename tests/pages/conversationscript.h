#pragma once

// What the tests of a conversation's rows tell them: bytes as views and link events, timed from
// a fixed start.

#include "link/traffic.h"

#include <QByteArray>

#include <chrono>
#include <span>
#include <string>

inline const TrafficClock::time_point kT0{};

inline std::span<const std::uint8_t> View(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}

inline SLinkEvent Event(ELinkEvent kind, TrafficClock::time_point at, const std::string& strWhat,
                        const std::string& strLink = {}) {
    SLinkEvent event;
    event.kind = kind;
    event.at = at;
    event.strWhat = strWhat;
    event.strLink = strLink;
    return event;
}
