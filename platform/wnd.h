#pragma once

#include "platform/wintypes.h"

#include <QDialog>

#include <memory>
#include <mutex>

class CSendState;

// Releases a thread that waits in CWnd::SendMessageFromThread. Once cancelled it stays cancelled:
// the current wait returns at once and every later send is refused without being delivered. The
// gate must outlive the threads that send through it; one thread sends through a gate at a time.
class CSendGate {
public:
    CSendGate() = default;
    CSendGate(const CSendGate&) = delete;
    CSendGate& operator=(const CSendGate&) = delete;

    void Cancel();
    [[nodiscard]] bool IsCancelled() const;
    // True from the moment a message sent through this gate is queued until its sender returns.
    [[nodiscard]] bool HasPendingSend() const;

private:
    friend class CWnd;
    // A gate that is already cancelled cancels the state at once.
    void Register(const std::shared_ptr<CSendState>& pState);
    void Unregister(const std::shared_ptr<CSendState>& pState);

    mutable std::mutex m_mutex;
    bool m_bCancelled = false;
    std::shared_ptr<CSendState> m_pCurrent;
};

// A window that takes numbered messages. Dialogs, property sheets and pages derive from it; their
// message and command maps are the switch in their WindowProc / OnCommand overrides.
//
// SendMessage on the window's own thread calls WindowProc directly. PostMessage queues the
// message; posted messages are handled in the order posted, also inside nested event loops
// (modal dialogs, message boxes). A thread other than the window's uses SendMessageFromThread,
// which queues the message and waits until the window's thread has handled it, or until its
// gate is cancelled. A window destroyed with messages still queued drops them, and their senders
// return false. A sender must know the window exists while it sends (its owner cancels the gate
// and joins the sending thread before destroying the window).
class CWnd : public QDialog {
    Q_OBJECT
public:
    explicit CWnd(QWidget* pParent = nullptr);
    ~CWnd() override;

    // From another thread it waits until handled; 0 when the window was destroyed first.
    LRESULT SendMessage(UINT nMsg, WPARAM wParam = 0, LPARAM lParam = 0);
    void PostMessage(UINT nMsg, WPARAM wParam = 0, LPARAM lParam = 0);
    // From another thread. Returns true with *pResult filled when the message was handled, false
    // when the gate was (or became) cancelled or the window was destroyed before that. On the
    // window's own thread it calls WindowProc directly (unless the gate is cancelled).
    bool SendMessageFromThread(UINT nMsg, WPARAM wParam, LPARAM lParam, CSendGate& gate,
                               LRESULT* pResult = nullptr);

    [[nodiscard]] CWnd* GetParent() const;
    void SetWindowText(const QString& text) { setWindowTitle(text); }
    [[nodiscard]] QString GetWindowText() const { return windowTitle(); }

protected:
    // The message map. The default hands WM_COMMAND to OnCommand and answers 0 to the rest.
    virtual LRESULT WindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam);
    // WM_COMMAND: the low word of wParam is the command or control id, the high word the
    // notification code. Returns TRUE when handled. The default hands the command to the parent
    // window, so unhandled commands travel up to the main window; a window without a parent
    // hands commands (notification code 0) to the application.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);

    bool event(QEvent* pEvent) override;

private:
    [[nodiscard]] bool IsOwnThread() const;
};

// While one is held, the commands of controls and menus (clicks, toggles, menu items, also those
// that a screen reader's actions cause) are dropped. The waits that keep the window painting but
// take no user input hold one: a command run inside such a wait could close or delete the very
// object that waits. User-interface thread only; nests.
class CCommandLock {
public:
    CCommandLock() { ++s_nHeld; }
    ~CCommandLock() { --s_nHeld; }
    CCommandLock(const CCommandLock&) = delete;
    CCommandLock& operator=(const CCommandLock&) = delete;
    [[nodiscard]] static bool IsHeld() { return s_nHeld > 0; }

private:
    static inline int s_nHeld = 0;
};

// The nearest window (CWnd) among pWidget's ancestors, pWidget excluded; nullptr for none.
[[nodiscard]] CWnd* GetParentWnd(const QWidget* pWidget);

// The window that channels notify: the application's main window, or none.
[[nodiscard]] CWnd* AfxGetMainWnd();
void AfxSetMainWnd(CWnd* pWnd);
