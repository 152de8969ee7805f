#include "io/namelookup.h"

#include <QCoreApplication>
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>

struct SLookupJob {
    SLookupJob(QString strName, CNameLookup::Resolver fnResolve, CNameLookup::Done fn)
        : name(std::move(strName)), resolve(std::move(fnResolve)), fnDone(std::move(fn)) {}

    const QString name;
    const CNameLookup::Resolver resolve;
    // User-interface thread only; empty once delivered or dropped.
    CNameLookup::Done fnDone;
    // Written by the user-interface thread; the worker skips a dropped lookup that still waits.
    std::atomic<bool> bDropped{false};
};

namespace {

// What the user-interface thread and the worker share. The worker owns a share of it, so that a
// worker left to finish a resolver call after shutdown still finds it.
struct SShared {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::deque<std::shared_ptr<SLookupJob>> queue;
    // Where results are posted; null once the user-interface side has shut down.
    QObject* pInbox = nullptr;
    // The lookup whose resolver call the worker is in, if any.
    std::shared_ptr<SLookupJob> pCurrent;
};

// On the user-interface thread.
void Drop(SLookupJob& job) {
    job.bDropped = true;
    job.fnDone = nullptr;
}

void Deliver(SLookupJob& job, const std::vector<in_addr>& addresses) {
    if (!job.fnDone) {
        return;
    }
    // The function may destroy the lookup that holds the job; the posted call keeps it alive.
    const CNameLookup::Done fnDone = std::exchange(job.fnDone, nullptr);
    fnDone(addresses);
}

void Run(SShared& shared, const std::stop_token& stop) {
    std::unique_lock lock(shared.mutex);
    for (;;) {
        shared.wake.wait(lock, stop, [&shared] { return !shared.queue.empty(); });
        if (stop.stop_requested()) {
            return;
        }
        const std::shared_ptr<SLookupJob> pJob = std::move(shared.queue.front());
        shared.queue.pop_front();
        if (pJob->bDropped) {
            continue;
        }
        shared.pCurrent = pJob;
        lock.unlock();
        std::vector<in_addr> addresses =
            pJob->resolve ? pJob->resolve(pJob->name) : std::vector<in_addr>{};
        lock.lock();
        shared.pCurrent.reset();
        // Posted under the lock, so that the inbox cannot go while the call is posted.
        if (shared.pInbox != nullptr && !pJob->bDropped) {
            QMetaObject::invokeMethod(
                shared.pInbox,
                [pJob, addresses = std::move(addresses)] { Deliver(*pJob, addresses); },
                Qt::QueuedConnection);
        }
    }
}

class CLookupWorker {
public:
    CLookupWorker() : m_pShared(std::make_shared<SShared>()) {
        m_pShared->pInbox = &m_inbox;
        m_thread = std::jthread(
            [pShared = m_pShared](const std::stop_token& stop) { Run(*pShared, stop); });
    }
    ~CLookupWorker() {
        bool bBusy = false;
        {
            const std::lock_guard lock(m_pShared->mutex);
            m_pShared->pInbox = nullptr;
            for (const std::shared_ptr<SLookupJob>& pJob : m_pShared->queue) {
                Drop(*pJob);
            }
            m_pShared->queue.clear();
            bBusy = m_pShared->pCurrent != nullptr;
            if (bBusy) {
                Drop(*m_pShared->pCurrent);
            }
        }
        m_thread.request_stop();
        if (bBusy) {
            // A resolver call cannot be interrupted: the worker ends on its own once it returns.
            m_thread.detach();
        }
        // Otherwise the thread is idle and the member's destructor joins it at once.
    }
    CLookupWorker(const CLookupWorker&) = delete;
    CLookupWorker& operator=(const CLookupWorker&) = delete;

    void Queue(std::shared_ptr<SLookupJob> pJob) {
        {
            const std::lock_guard lock(m_pShared->mutex);
            m_pShared->queue.push_back(std::move(pJob));
        }
        m_pShared->wake.notify_one();
    }

private:
    std::shared_ptr<SShared> m_pShared;
    QObject m_inbox;
    // Last, so that it is joined before the inbox goes.
    std::jthread m_thread;
};

// User-interface thread only; each lookup takes a copy.
CNameLookup::Resolver& CurrentResolver() {
    static CNameLookup::Resolver s_resolver;
    return s_resolver;
}

std::unique_ptr<CLookupWorker>& WorkerSlot() {
    static std::unique_ptr<CLookupWorker> s_pWorker;
    return s_pWorker;
}

CLookupWorker& Worker() {
    std::unique_ptr<CLookupWorker>& rpWorker = WorkerSlot();
    if (!rpWorker) {
        Q_ASSERT(QCoreApplication::instance() != nullptr);
        rpWorker = std::make_unique<CLookupWorker>();
        // The worker goes with the application object, while its event loop's objects exist.
        qAddPostRoutine(CNameLookup::ShutDown);
    }
    return *rpWorker;
}

} // namespace

CNameLookup::CNameLookup() = default;

CNameLookup::~CNameLookup() {
    Cancel();
}

void CNameLookup::Start(const QString& hostName, Done fnDone) {
    Cancel();
    Q_ASSERT_X(CurrentResolver(), "CNameLookup::Start", "no resolver installed");
    m_pJob = std::make_shared<SLookupJob>(hostName, CurrentResolver(), std::move(fnDone));
    Worker().Queue(m_pJob);
}

void CNameLookup::Cancel() {
    if (const std::shared_ptr<SLookupJob> pJob = std::exchange(m_pJob, nullptr)) {
        Drop(*pJob);
    }
}

void CNameLookup::SetResolver(Resolver resolver) {
    CurrentResolver() = std::move(resolver);
}

void CNameLookup::ShutDown() {
    WorkerSlot().reset();
}
