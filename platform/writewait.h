#pragma once

#include <memory>

class QEventLoop;
class QSocketNotifier;

// How a CWriteWait ended.
enum class EWriteWait { Writable, TimedOut, Cancelled, Abandoned };

// One wait until a descriptor takes more bytes (or reports an error or a hang-up), in a nested
// event loop that keeps the window painting and handles every event but user input: timers,
// posted messages and other descriptors' notifications run meanwhile. The commands of controls
// and menus do not (a CCommandLock is held), not even those of the accessibility tree, whose
// actions are posted calls and timers; should the object that waits be closed all the same, or
// even deleted, before the wait ends, its Close ends the wait with Abandon before it closes the
// descriptor, and the code that waited returns at once, touching nothing of its object. The
// blocking socket waits with it, and so does the serial port.
class CWriteWait {
public:
    CWriteWait();
    ~CWriteWait();
    CWriteWait(const CWriteWait&) = delete;
    CWriteWait& operator=(const CWriteWait&) = delete;

    // At most nTimeoutMs when that is not negative. Cancelled when the loop was ended from
    // outside (the application quits); Abandoned after Abandon, whatever happened before.
    [[nodiscard]] EWriteWait Wait(int hFd, int nTimeoutMs);
    // Stops watching the descriptor at once and ends the wait.
    void Abandon();

private:
    QEventLoop* m_pLoop = nullptr;
    std::unique_ptr<QSocketNotifier> m_pNotifier;
    bool m_bAbandoned = false;
};
