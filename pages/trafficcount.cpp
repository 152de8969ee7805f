/*
 * Totals the bytes each way and times replies: a send arms m_sendEnd, and the next non-empty
 * delivery uses it up.
 */
#include "pages/trafficcount.h"

void CTrafficCount::Restart(Clock::time_point now) {
    *this = CTrafficCount(now);
}

void CTrafficCount::AddSent(std::uint64_t nAccepted, Clock::time_point now) {
    if (nAccepted == 0) {
        return;
    }
    m_nSent += nAccepted;
    m_sendEnd = now;
    m_reply.reset();
}

void CTrafficCount::AddReceived(std::uint64_t nBytes, Clock::time_point now) {
    if (nBytes == 0) {
        return;
    }
    m_nReceived += nBytes;
    if (m_sendEnd) {
        // An arrival stamped before the send's end counts as zero, not negative.
        m_reply = std::max(now - *m_sendEnd, Clock::duration::zero());
        // Later deliveries keep this time: arrivals 5 and 9 ms after a send show 5.0.
        m_sendEnd.reset();
    }
}

QString CTrafficCount::Text() const {
    const QString reply =
        m_reply
            ? QString::number(std::chrono::duration<double, std::milli>(*m_reply).count(), 'f', 1)
            : QStringLiteral("\u2014");
    return QStringLiteral("Sent: %1 bytes   Received: %2 bytes   Reply: %3 ms")
        .arg(m_nSent)
        .arg(m_nReceived)
        .arg(reply);
}
