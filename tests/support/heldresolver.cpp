#include "support/heldresolver.h"

#include "io/hostinfo.h"
#include "io/namelookup.h"

#include <QTest>

#include <condition_variable>
#include <mutex>

struct CHeldResolver::SState {
    mutable std::mutex mutex;
    std::condition_variable released;
    bool bReleased = false;
    int nCalls = 0;
    QString lastName;
    std::thread::id lastThread;
};

CHeldResolver::CHeldResolver() : m_pState(std::make_shared<SState>()) {
    // The worker may still be in a call when the test ends: the call owns a share of the state.
    CNameLookup::SetResolver([pState = m_pState](const QString& hostName) {
        std::unique_lock lock(pState->mutex);
        ++pState->nCalls;
        pState->lastName = hostName;
        pState->lastThread = std::this_thread::get_id();
        // The wait gives up the mutex while it sleeps, so Calls and Release can still take it.
        // Once bReleased is set, later calls pass without sleeping.
        pState->released.wait(lock, [&pState] { return pState->bReleased; });
        // Unlocked before the real lookup, which may be slow and would otherwise block the
        // accessors.
        lock.unlock();
        // The reserved top-level name never resolves: no query leaves the machine for it.
        if (hostName.endsWith(QLatin1String(".invalid"))) {
            return std::vector<in_addr>{};
        }
        return ResolveIPv4(hostName);
    });
}

CHeldResolver::~CHeldResolver() {
    Release();
    // Back to the system's resolver, which the test main installed.
    CNameLookup::SetResolver(ResolveIPv4);
}

void CHeldResolver::Release() {
    {
        const std::lock_guard lock(m_pState->mutex);
        m_pState->bReleased = true;
    }
    m_pState->released.notify_all();
}

int CHeldResolver::Calls() const {
    const std::lock_guard lock(m_pState->mutex);
    return m_pState->nCalls;
}

bool CHeldResolver::WaitForCalls(int nCalls) const {
    return QTest::qWaitFor([this, nCalls] { return Calls() >= nCalls; }, 20000);
}

QString CHeldResolver::LastName() const {
    const std::lock_guard lock(m_pState->mutex);
    return m_pState->lastName;
}

std::thread::id CHeldResolver::LastThread() const {
    const std::lock_guard lock(m_pState->mutex);
    return m_pState->lastThread;
}
