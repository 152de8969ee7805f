#pragma once

#include <QString>

#include <memory>
#include <thread>

// A resolver for the name-lookup worker that holds every call until released and then answers
// as the system's resolver does (a name under the reserved top-level name "invalid" with no
// address, without asking anyone): a slow name server, under the test's control. It is in use from
// construction to destruction; its destructor releases what is still held.
class CHeldResolver {
public:
    CHeldResolver();
    ~CHeldResolver();
    CHeldResolver(const CHeldResolver&) = delete;
    CHeldResolver& operator=(const CHeldResolver&) = delete;

    // Lets the held calls, and every later one, go on.
    void Release();
    // Calls that have begun, held or not.
    [[nodiscard]] int Calls() const;
    // Waits (running the event loop) until nCalls calls have begun; false after a generous time.
    [[nodiscard]] bool WaitForCalls(int nCalls) const;
    // The name of the latest call, and the thread it ran on.
    [[nodiscard]] QString LastName() const;
    [[nodiscard]] std::thread::id LastThread() const;

    struct SState;

private:
    std::shared_ptr<SState> m_pState;
};
