#pragma once

#include "io/wintypes.h"

#include <functional>
#include <memory>
#include <mutex>

class CSendState;
class CMsgReceiver;

// Releases a thread that waits in CMsgTarget::SendMessageFromThread. Once cancelled it stays
// cancelled: the current wait returns at once and every later send is refused without being
// delivered. The gate must outlive the threads that send through it; one thread sends through a
// gate at a time.
class CSendGate {
public:
    CSendGate() = default;
    CSendGate(const CSendGate&) = delete;
    CSendGate& operator=(const CSendGate&) = delete;

    void Cancel();
    [[nodiscard]] bool IsCancelled() const;

private:
    friend class CMsgTarget;
    // Counts the send as pending and queues it (post) in one step, so that a send seen pending is
    // always queued and its handler sees it pending. A cancelled gate cancels the state and queues
    // nothing.
    void Queue(const std::shared_ptr<CSendState>& pState, const std::function<void()>& post);
    void Unregister(const std::shared_ptr<CSendState>& pState);

    mutable std::mutex m_mutex;
    bool m_bCancelled = false;
    std::shared_ptr<CSendState> m_pCurrent;
};

// Something that takes numbered messages on the thread that made it, without being a widget:
// windows derive from it, and so does whatever listens to the channels where there is no window.
// The message map is the switch in the WindowProc override.
//
// SendMessage calls WindowProc directly; it is for the target's own thread only (another thread's
// call asserts in a debug build and is refused with 0 otherwise, since nothing could cancel its
// wait). PostMessage queues the message; posted messages are handled in the order posted, also
// inside nested event loops (modal dialogs, message boxes). A thread other than the target's uses
// SendMessageFromThread, which queues the message and waits until the target's thread has handled
// it, or until its gate is cancelled. A target destroyed with messages still queued drops them,
// and their senders return false. A sender must know the target exists while it sends (its owner
// cancels the gate and joins the sending thread before destroying the target).
class CMsgTarget {
public:
    CMsgTarget();
    virtual ~CMsgTarget();
    CMsgTarget(const CMsgTarget&) = delete;
    CMsgTarget& operator=(const CMsgTarget&) = delete;

    LRESULT SendMessage(UINT nMsg, WPARAM wParam = 0, LPARAM lParam = 0);
    void PostMessage(UINT nMsg, WPARAM wParam = 0, LPARAM lParam = 0);
    // From another thread. Returns true with *pResult filled when the message was handled, false
    // when the gate was (or became) cancelled or the target was destroyed before that. On the
    // target's own thread it calls WindowProc directly (unless the gate is cancelled).
    bool SendMessageFromThread(UINT nMsg, WPARAM wParam, LPARAM lParam, CSendGate& gate,
                               LRESULT* pResult = nullptr);

protected:
    virtual LRESULT WindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam) = 0;

private:
    friend class CMsgReceiver;
    [[nodiscard]] bool IsOwnThread() const;

    // Takes the queued messages on the target's thread.
    std::unique_ptr<CMsgReceiver> m_pReceiver;
};

// The target that channels notify: the main window, or what stands in for it where there is
// none; nullptr for none. A destroyed target is forgotten.
[[nodiscard]] CMsgTarget* AfxGetMsgTarget();
void AfxSetMsgTarget(CMsgTarget* pTarget);
