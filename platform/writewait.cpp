/*
 * Runs a nested Qt event loop that a write notifier, a one-shot timer or Abandon ends, and turns
 * whatever ended it into the result.
 */
#include "platform/writewait.h"

#include "platform/wnd.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

// Defined here, where QSocketNotifier is a complete type, as the unique_ptr member needs to delete
// it.
CWriteWait::CWriteWait() = default;

CWriteWait::~CWriteWait() = default;

EWriteWait CWriteWait::Wait(int hFd, int nTimeoutMs) {
    EWriteWait eResult = EWriteWait::Cancelled;
    QEventLoop loop;
    m_pNotifier = std::make_unique<QSocketNotifier>(hFd, QSocketNotifier::Write);
    QObject::connect(m_pNotifier.get(), &QSocketNotifier::activated, &loop, [&] {
        eResult = EWriteWait::Writable;
        loop.quit();
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        eResult = EWriteWait::TimedOut;
        loop.quit();
    });
    // A negative timeout leaves the timer stopped, so only the other events end the wait.
    if (nTimeoutMs >= 0) {
        timer.start(nTimeoutMs);
    }
    m_pLoop = &loop;
    const CCommandLock noCommands;
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    m_pLoop = nullptr;
    m_pNotifier.reset();
    return m_bAbandoned ? EWriteWait::Abandoned : eResult;
}

void CWriteWait::Abandon() {
    m_bAbandoned = true;
    m_pNotifier.reset();
    if (m_pLoop != nullptr) {
        m_pLoop->quit();
    }
}
