#pragma once

class IWaitMonitor;

// How a CWriteWait ended: the descriptor takes more bytes (or reports an error or a hang-up), or
// Finish was called; the monitor's user cancelled, or the loop was ended from outside (the
// application quits); or the owner abandoned the wait (it closed, perhaps it is gone).
enum class EWriteWait { Ready, Cancelled, Abandoned };

// The wait of an object that must sometimes wait for its descriptor (a socket, a serial port),
// held as a member of that object. Each Wait runs a nested event loop that keeps the window
// painting and handles every event but user input: timers, posted messages and other
// descriptors' notifications run meanwhile. The commands of controls and menus do not (a
// CCommandLock is held), not even those of the accessibility tree, whose actions are posted calls
// and timers. A monitor, when given, is told of the wait and may cancel it; while its own modal
// window shows, user input is let through to that window (see IWaitMonitor).
//
// Anything that runs meanwhile may close the owner, or even delete it (nested loops, see
// docs/ARCHITECTURE.md). So the owner's Close calls Abandon before it closes the descriptor (the
// destructor of the wait abandons too), and a Wait that returns Abandoned has touched nothing of
// its owner since: the code that waited must then return at once, touching nothing of its object
// either.
class CWriteWait {
public:
    CWriteWait() = default;
    ~CWriteWait();
    CWriteWait(const CWriteWait&) = delete;
    CWriteWait& operator=(const CWriteWait&) = delete;

    // Waits until hFd is writable (hFd -1: until Finish). A Wait while another one of the same
    // object is under way is refused with Cancelled at once.
    [[nodiscard]] EWriteWait Wait(int hFd, IWaitMonitor* pMonitor = nullptr);
    // Ends the wait under way with Ready, for code that waits for something other than a
    // descriptor (a result delivered to this thread); nothing when none is under way.
    void Finish();
    // Stops watching the descriptor at once and ends the wait under way with Abandoned.
    void Abandon();
    [[nodiscard]] bool IsWaiting() const { return m_pUnderWay != nullptr; }

private:
    struct SUnderWay;

    // Lives on the stack of the Wait under way, so that the wait needs nothing of this object
    // once it was abandoned.
    SUnderWay* m_pUnderWay = nullptr;
};
