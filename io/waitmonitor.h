#pragma once

#include <cstdint>
#include <functional>

// How a wait that may last (a send waiting for the link to take more, a connect under way) keeps
// the user informed and learns that the user gave up. Code that waits never shows anything
// itself, and no channel ever creates a widget: whoever starts the operation for a user passes a
// monitor (the main window passes its CWaitWindow); a caller without a user (the check runner)
// passes none, and the wait then simply lasts until it ends by itself.
//
// The waiting code (CWriteWait does all of this for a descriptor) calls, on the user-interface
// thread:
//  - WaitBegins(wake) before each of its waits (one operation may wait many times). The monitor
//    counts its second from the first. It calls wake() later, never from inside WaitBegins, to
//    end the current wait early: when the user cancels, and when TakesUserInput changes, so that
//    the wait runs its loop again with the right input filter.
//  - WaitEnds() after each wait, however it ended; wake is not called after that.
//  - Progress(nDone, nTotal) whenever the operation got further (bytes sent of bytes to send).
//  - IsCancelled() before each turn of its loop: once true it stays true, and the operation
//    stops and fails with ECANCELED.
//  - TakesUserInput() before each turn of its loop: true while the monitor's own modal window is
//    shown, so that its Cancel can be clicked. Other windows are then blocked by modality, and
//    their commands stay dropped by the CCommandLock that every wait holds.
//
// A connect, for example: create a CWaitWindow(pMainWnd, "Connecting") with the text
// "Connecting to HOST:PORT", hand it to the socket (CAsyncSocket::SetWaitMonitor) for the time of
// the call, and take IsCancelled() (or the socket's ECANCELED) afterwards as the reason.
class IWaitMonitor {
public:
    virtual void WaitBegins(std::function<void()> wake) = 0;
    virtual void WaitEnds() = 0;
    virtual void Progress(std::int64_t nDone, std::int64_t nTotal) = 0;
    [[nodiscard]] virtual bool IsCancelled() const = 0;
    [[nodiscard]] virtual bool TakesUserInput() const = 0;

protected:
    ~IWaitMonitor() = default;
};
