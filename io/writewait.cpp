/*
 * Runs a nested event loop until a descriptor can be written, Finish is called, the monitor
 * cancels or the owner abandons the wait. The state of a wait lives in Wait's own frame and the
 * object only points at it, so that code running inside the loop can end it through Finish or
 * Abandon. Both record a result and quit the loop; the first result stands unless Abandon replaces
 * it.
 */
#include "io/writewait.h"

#include "io/commandlock.h"
#include "io/waitmonitor.h"

#include <QEventLoop>
#include <QSocketNotifier>

#include <memory>
#include <optional>
#include <utility>

struct CWriteWait::SUnderWay {
    void End(EWriteWait eHow) {
        if (!end) {
            end = eHow;
        }
        pNotifier.reset();
        loop.quit();
    }

    QEventLoop loop;
    std::unique_ptr<QSocketNotifier> pNotifier;
    std::optional<EWriteWait> end;
    // The monitor ended the loop for another turn (a cancel, or a change of the input filter).
    bool bWoken = false;
};

CWriteWait::~CWriteWait() {
    Abandon();
}

EWriteWait CWriteWait::Wait(int hFd, IWaitMonitor* pMonitor) {
    if (m_pUnderWay != nullptr) {
        return EWriteWait::Cancelled;
    }
    SUnderWay underWay;
    if (hFd >= 0) {
        underWay.pNotifier = std::make_unique<QSocketNotifier>(hFd, QSocketNotifier::Write);
        QObject::connect(underWay.pNotifier.get(), &QSocketNotifier::activated, &underWay.loop,
                         [&underWay] { underWay.End(EWriteWait::Ready); });
    }
    m_pUnderWay = &underWay;
    const CCommandLock noCommands;
    if (pMonitor != nullptr) {
        pMonitor->WaitBegins([&underWay] {
            underWay.bWoken = true;
            underWay.loop.quit();
        });
    }
    while (!underWay.end) {
        if (pMonitor != nullptr && pMonitor->IsCancelled()) {
            underWay.End(EWriteWait::Cancelled);
            break;
        }
        const bool bInput = pMonitor != nullptr && pMonitor->TakesUserInput();
        // Cleared before each turn, so that an old wake cannot hide a quit that came from outside.
        underWay.bWoken = false;
        underWay.loop.exec(bInput ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
        if (!underWay.end && !underWay.bWoken) {
            // Ended from outside: the application is quitting, and waiting again would spin.
            underWay.End(EWriteWait::Cancelled);
        }
    }
    if (pMonitor != nullptr) {
        pMonitor->WaitEnds();
    }
    // An abandoned wait may have lost its owner, so the member is left alone here; Abandon has
    // already cleared it.
    if (*underWay.end != EWriteWait::Abandoned) {
        m_pUnderWay = nullptr;
    }
    return *underWay.end;
}

void CWriteWait::Finish() {
    if (m_pUnderWay != nullptr) {
        m_pUnderWay->End(EWriteWait::Ready);
    }
}

void CWriteWait::Abandon() {
    // The pointer is cleared first, so a destructor that follows Close finds nothing left to
    // abandon.
    if (SUnderWay* pUnderWay = std::exchange(m_pUnderWay, nullptr)) {
        // Abandoned wins over an end that was already seen but not yet returned.
        pUnderWay->end = EWriteWait::Abandoned;
        pUnderWay->End(EWriteWait::Abandoned);
    }
}
