#pragma once

#include "platform/wintypes.h"

#include <QDialog>

#include <memory>
#include <mutex>

class CSendState;

// Releases a thread that waits in CWnd::SendMessageFromThread. Once cancelled it stays cancelled:
// the current wait returns at once and every later send is refused without being delivered. The
// gate must outlive the threads that send through it.
class CSendGate {
public:
    CSendGate() = default;
    CSendGate(const CSendGate&) = delete;
    CSendGate& operator=(const CSendGate&) = delete;

    void Cancel();
    [[nodiscard]] bool IsCancelled() const;

private:
    friend class CWnd;
    bool Register(const std::shared_ptr<CSendState>& pState);
    void Unregister();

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
// gate is cancelled.
class CWnd : public QDialog {
    Q_OBJECT
public:
    explicit CWnd(QWidget* pParent = nullptr);
    ~CWnd() override;

    LRESULT SendMessage(UINT nMsg, WPARAM wParam = 0, LPARAM lParam = 0);
    void PostMessage(UINT nMsg, WPARAM wParam = 0, LPARAM lParam = 0);
    // From another thread. Returns true with *pResult filled when the message was handled, false
    // when the gate was (or became) cancelled before that.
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
    // window, so unhandled commands travel up to the main window.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);

    bool event(QEvent* pEvent) override;
};

// The nearest window (CWnd) among pWidget's ancestors, pWidget excluded; nullptr for none.
[[nodiscard]] CWnd* GetParentWnd(const QWidget* pWidget);

// The window that channels notify: the application's main window, or none.
[[nodiscard]] CWnd* AfxGetMainWnd();
void AfxSetMainWnd(CWnd* pWnd);
