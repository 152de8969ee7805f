#include "platform/wnd.h"

#include "platform/winapp.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <atomic>
#include <condition_variable>

// What a sender waits on: the message's way from queued to handled (or dropped). The sender, the
// queued event and the gate share it, so whichever of them goes first leaves nothing dangling.
class CSendState {
public:
    // On the window's thread, before the handler: false when the sender gave up, so the message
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

std::atomic<CWnd*> g_pMainWnd{nullptr};

// A queued message. A sent one carries its sender's state; destroying the event unhandled (the
// window died first) releases that sender.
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

bool CSendGate::HasPendingSend() const {
    std::lock_guard lock(m_mutex);
    return m_pCurrent != nullptr;
}

void CSendGate::Register(const std::shared_ptr<CSendState>& pState) {
    std::lock_guard lock(m_mutex);
    m_pCurrent = pState;
    if (m_bCancelled) {
        pState->Cancel();
    }
}

void CSendGate::Unregister(const std::shared_ptr<CSendState>& pState) {
    std::lock_guard lock(m_mutex);
    if (m_pCurrent == pState) {
        m_pCurrent.reset();
    }
}

CWnd::CWnd(QWidget* pParent) : QDialog(pParent) {}

CWnd::~CWnd() {
    CWnd* pSelf = this;
    // The exchange clears the pointer only while it still names this window, so destroying some
    // other dialog leaves the main window set.
    g_pMainWnd.compare_exchange_strong(pSelf, nullptr);
}

LRESULT CWnd::SendMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) {
    if (IsOwnThread()) {
        return WindowProc(nMsg, wParam, lParam);
    }
    CSendGate gate;
    LRESULT result = 0;
    SendMessageFromThread(nMsg, wParam, lParam, gate, &result);
    return result;
}

void CWnd::PostMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) {
    QCoreApplication::postEvent(this, new CMessageEvent(nMsg, wParam, lParam, nullptr));
}

bool CWnd::SendMessageFromThread(UINT nMsg, WPARAM wParam, LPARAM lParam, CSendGate& gate,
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
    QCoreApplication::postEvent(this, new CMessageEvent(nMsg, wParam, lParam, pState));
    // From here on the window may already be gone; only the shared state is touched.
    gate.Register(pState);
    const bool bHandled = pState->Wait(pResult);
    gate.Unregister(pState);
    return bHandled;
}

CWnd* CWnd::GetParent() const {
    return GetParentWnd(this);
}

LRESULT CWnd::WindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam) {
    return nMsg == WM_COMMAND ? OnCommand(wParam, lParam) : 0;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (CWnd* pParent = GetParent()) {
        return static_cast<BOOL>(pParent->SendMessage(WM_COMMAND, wParam, lParam));
    }
    // Only commands (menu items, clicks) reach the application, not a control's other
    // notifications that happen to share a command's id.
    CWinApp* pApp = AfxGetApp();
    if (pApp == nullptr || HIWORD(wParam) != BN_CLICKED) {
        return FALSE;
    }
    return pApp->OnCommand(LOWORD(wParam));
}

bool CWnd::event(QEvent* pEvent) {
    if (pEvent->type() != CMessageEvent::TypeId()) {
        return QDialog::event(pEvent);
    }
    const auto& message = static_cast<const CMessageEvent&>(*pEvent);
    const std::shared_ptr<CSendState>& pState = message.m_pState;
    if (!pState) {
        WindowProc(message.m_nMsg, message.m_wParam, message.m_lParam);
    } else if (pState->Begin()) {
        // The handler may destroy this window; only the event and the state are used after it.
        pState->Finish(WindowProc(message.m_nMsg, message.m_wParam, message.m_lParam));
    }
    return true;
}

bool CWnd::IsOwnThread() const {
    return QThread::currentThread() == thread();
}

CWnd* GetParentWnd(const QWidget* pWidget) {
    for (QWidget* pAncestor = pWidget != nullptr ? pWidget->parentWidget() : nullptr;
         pAncestor != nullptr; pAncestor = pAncestor->parentWidget()) {
        if (auto* pWnd = qobject_cast<CWnd*>(pAncestor)) {
            return pWnd;
        }
    }
    return nullptr;
}

CWnd* AfxGetMainWnd() {
    return g_pMainWnd.load();
}

void AfxSetMainWnd(CWnd* pWnd) {
    g_pMainWnd.store(pWnd);
}
