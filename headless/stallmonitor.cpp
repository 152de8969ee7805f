/*
 * Cancels a wait that makes no progress in time, using a clock that Start and Progress restart and
 * a timer that runs only during a wait.
 */
#include "headless/stallmonitor.h"

#include <algorithm>

CStallMonitor::CStallMonitor() {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        // Progress leaves the timer alone: with 5000 ms allowed and progress at 3000, it fires at
        // 5000 and is armed for 3000 more.
        if (m_sinceProgress.elapsed() < m_nAllowedMs) {
            ArmTimer();
            return;
        }
        m_bExpired = true;
        if (m_wake) {
            m_wake();
        }
    });
}

void CStallMonitor::Start(int nAllowedMs) {
    m_nAllowedMs = nAllowedMs;
    // An interrupt is not cleared, so it outlasts Start.
    m_bExpired = false;
    m_sinceProgress.start();
}

void CStallMonitor::Interrupt() {
    m_bInterrupted = true;
    if (m_wake) {
        m_wake();
    }
}

void CStallMonitor::WaitBegins(std::function<void()> wake) {
    m_wake = std::move(wake);
    ArmTimer();
}

void CStallMonitor::WaitEnds() {
    m_timer.stop();
    m_wake = nullptr;
}

void CStallMonitor::Progress(std::int64_t /*nDone*/, std::int64_t /*nTotal*/) {
    m_sinceProgress.start();
}

void CStallMonitor::ArmTimer() {
    m_timer.start(static_cast<int>(std::max<qint64>(0, m_nAllowedMs - m_sinceProgress.elapsed())));
}
