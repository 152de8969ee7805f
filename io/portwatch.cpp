/*
 * Polls for a path with a repeating timer: Start sets the path and restarts the clock, and Look
 * compares that clock with the limit on each tick.
 */
#include "io/portwatch.h"

#include <QFileInfo>

CPortWatch::CPortWatch(std::chrono::milliseconds limit, QObject* pParent)
    : QObject(pParent), m_limit(limit) {
    m_timer.setInterval(kLookIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &CPortWatch::Look);
}

void CPortWatch::Start(const QString& strPath) {
    m_strPath = strPath;
    m_since.start();
    m_timer.start();
}

void CPortWatch::Stop() {
    m_timer.stop();
}

void CPortWatch::Look() {
    if (QFileInfo::exists(m_strPath)) {
        emit Present();
        if (!IsWatching()) {
            return; // a handler stopped the watch
        }
    }
    // Tested after the look, so a path found on the last tick is reported before Expired.
    if (m_since.elapsed() >= m_limit.count()) {
        m_timer.stop();
        emit Expired();
    }
}
