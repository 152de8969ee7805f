#include "io/msgtarget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <atomic>
#include <condition_variable>

// What a sender waits on: the message's way from queued to handled (or dropped). The sender, the
// queued event and the gate share it, so whichever of them goes first leaves nothing dangling.
class CSendState {
public:
    // On the target's thread, before the handler: false when the sender gave up, so the message
    // must not be handled.
    bool Begin() {
        std::lock_guard lock(m_mutex);
        if (m_bCancelled) {
            return false;
        }
        m_phase = Phase::Running;
        return true;
    }

    void Finish(LRESULT result) {
        std::lock_guard lock(m_mutex);
        m_phase = Phase::Finished;
        m_result = result;
        m_cv.notify_all();
    }

    // The message will never be handled (its event is destroyed unhandled).
    void Drop() {
        std::lock_guard lock(m_mutex);
        if (m_phase != Phase::Finished) {
            m_phase = Phase::Dropped;
        }
        m_cv.notify_all();
    }

    void Cancel() {
        std::lock_guard lock(m_mutex);
        m_bCancelled = true;
        m_cv.notify_all();
    }

    // The sender's side: true with the result once handled; false when dropped or cancelled first.
    bool Wait(LRESULT* pResult) {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] {
            return m_bCancelled || m_phase == Phase::Finished || m_phase == Phase::Dropped;
        });
        if (m_phase != Phase::Finished) {
            return false;
        }
        if (pResult != nullptr) {
            *pResult = m_result;
        }
        return true;
    }

private:
    enum class Phase { Queued, Running, Finished, Dropped };

    std::mutex m_mutex;
    std::condition_variable m_cv;
    Phase m_phase = Phase::Queued;
    bool m_bCancelled = false;
    LRESULT m_result = 0;
};

namespace {

std::atomic<CMsgTarget*> g_pMsgTarget{nullptr};

// A queued message. A sent one carries its sender's state; destroying the event unhandled (the
// target died first) releases that sender.
class CMessageEvent : public QEvent {
public:
    CMessageEvent(UINT nMsg, WPARAM wParam, LPARAM lParam, std::shared_ptr<CSendState> pState)
        : QEvent(TypeId()), m_nMsg(nMsg), m_wParam(wParam), m_lParam(lParam),
          m_pState(std::move(pState)) {}
    ~CMessageEvent() override {
        if (m_pState) {
            m_pState->Drop();
        }
    }
    CMessageEvent(const CMessageEvent&) = delete;
    CMessageEvent& operator=(const CMessageEvent&) = delete;

    [[nodiscard]] static QEvent::Type TypeId() {
        static const auto s_type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return s_type;
    }

    const UINT m_nMsg;
    const WPARAM m_wParam;
    const LPARAM m_lParam;
    const std::shared_ptr<CSendState> m_pState;
};

} // namespace

// Lives on the target's thread; destroying it (with the target) destroys the events still queued
// for it, which releases their senders.
class CMsgReceiver : public QObject {
public:
    explicit CMsgReceiver(CMsgTarget& rTarget) : m_rTarget(rTarget) {}

    void Post(UINT nMsg, WPARAM wParam, LPARAM lParam, std::shared_ptr<CSendState> pState) {
        QCoreApplication::postEvent(this,
                                    new CMessageEvent(nMsg, wParam, lParam, std::move(pState)));
    }

protected:
    bool event(QEvent* pEvent) override {
        if (pEvent->type() != CMessageEvent::TypeId()) {
            return QObject::event(pEvent);
        }
        const auto& message = static_cast<const CMessageEvent&>(*pEvent);
        const std::shared_ptr<CSendState>& pState = message.m_pState;
        if (!pState) {
            m_rTarget.WindowProc(message.m_nMsg, message.m_wParam, message.m_lParam);
        } else if (pState->Begin()) {
            // The handler may destroy the target and this receiver; only the event and the state
            // are used after it.
            pState->Finish(
                m_rTarget.WindowProc(message.m_nMsg, message.m_wParam, message.m_lParam));
        }
        return true;
    }

private:
    CMsgTarget& m_rTarget;
};

void CSendGate::Cancel() {
    std::lock_guard lock(m_mutex);
    m_bCancelled = true;
    if (m_pCurrent) {
        m_pCurrent->Cancel();
    }
}

bool CSendGate::IsCancelled() const {
    std::lock_guard lock(m_mutex);
    return m_bCancelled;
}

void CSendGate::Queue(const std::shared_ptr<CSendState>& pState,
                      const std::function<void()>& post) {
    std::lock_guard lock(m_mutex);
    m_pCurrent = pState;
    if (m_bCancelled) {
        pState->Cancel();
        return;
    }
    post();
}

void CSendGate::Unregister(const std::shared_ptr<CSendState>& pState) {
    std::lock_guard lock(m_mutex);
    if (m_pCurrent == pState) {
        m_pCurrent.reset();
    }
}

CMsgTarget::CMsgTarget() : m_pReceiver(std::make_unique<CMsgReceiver>(*this)) {}

CMsgTarget::~CMsgTarget() {
    CMsgTarget* pSelf = this;
    g_pMsgTarget.compare_exchange_strong(pSelf, nullptr);
}

LRESULT CMsgTarget::SendMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) {
    const bool bOwnThread = IsOwnThread();
    Q_ASSERT_X(bOwnThread, "CMsgTarget::SendMessage",
               "another thread must use SendMessageFromThread");
    return bOwnThread ? WindowProc(nMsg, wParam, lParam) : 0;
}

void CMsgTarget::PostMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) {
    m_pReceiver->Post(nMsg, wParam, lParam, nullptr);
}

bool CMsgTarget::SendMessageFromThread(UINT nMsg, WPARAM wParam, LPARAM lParam, CSendGate& gate,
                                       LRESULT* pResult) {
    if (gate.IsCancelled()) {
        return false;
    }
    if (IsOwnThread()) {
        // Waiting for our own event loop would never end.
        const LRESULT result = WindowProc(nMsg, wParam, lParam);
        if (pResult != nullptr) {
            *pResult = result;
        }
        return true;
    }
    auto pState = std::make_shared<CSendState>();
    gate.Queue(pState, [&] { m_pReceiver->Post(nMsg, wParam, lParam, pState); });
    // From here on the target may already be gone; only the shared state is touched.
    const bool bHandled = pState->Wait(pResult);
    gate.Unregister(pState);
    return bHandled;
}

bool CMsgTarget::IsOwnThread() const {
    return QThread::currentThread() == m_pReceiver->thread();
}

CMsgTarget* AfxGetMsgTarget() {
    return g_pMsgTarget.load();
}

void AfxSetMsgTarget(CMsgTarget* pTarget) {
    g_pMsgTarget.store(pTarget);
}
