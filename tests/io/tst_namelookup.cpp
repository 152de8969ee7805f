/*
 * Checks that CNameLookup resolves on a worker thread and delivers once on the UI thread, or not
 * at all when the lookup was dropped first. Record builds the callback that fills an SDelivery,
 * and the tests poll its count while the event loop runs. Where a CHeldResolver is used, it keeps
 * the worker inside a resolver call until Release, so a test can act at a known moment: start,
 * wait for the call, act, release, then wait for the delivery.
 */
#include "support/testmain.h"

#include "io/hostinfo.h"
#include "io/namelookup.h"
#include "support/heldresolver.h"
#include "support/localhostname.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace {

constexpr int kTimeoutMs = 20000;

// What one lookup delivered, and where.
struct SDelivery {
    int nCount = 0;
    QString firstAddress;
    bool bOnUiThread = false;
};

// The callback keeps a reference, so the SDelivery must outlive the lookup. The tests declare it
// before the CNameLookup, which is therefore destroyed first.
CNameLookup::Done Record(SDelivery& rDelivery) {
    return [&rDelivery](const std::vector<in_addr>& addresses) {
        ++rDelivery.nCount;
        rDelivery.firstAddress = addresses.empty() ? QString() : FormatIPv4(addresses.front());
        rDelivery.bOnUiThread = QThread::currentThread() == qApp->thread();
    };
}

// Releases a held resolver after a generous time unless told not to, so that a call that waits
// for the resolver fails its test instead of hanging it.
class CReleaseWatchdog {
public:
    explicit CReleaseWatchdog(CHeldResolver& rResolver)
        : m_thread([this, &rResolver] {
              std::unique_lock lock(m_mutex);
              // The predicate covers spurious wake-ups and a Stop that comes before the wait has
              // begun. The result is false only when the 20 seconds pass with m_bDone still unset.
              if (!m_done.wait_for(lock, std::chrono::seconds(20), [this] { return m_bDone; })) {
                  m_bFired = true;
                  rResolver.Release();
              }
          }) {}
    ~CReleaseWatchdog() { Stop(); }
    CReleaseWatchdog(const CReleaseWatchdog&) = delete;
    CReleaseWatchdog& operator=(const CReleaseWatchdog&) = delete;

    // True when it had to release the resolver.
    bool Stop() {
        {
            const std::lock_guard lock(m_mutex);
            // Set under the mutex so that the change can't fall between the thread's check and its
            // sleep. The lock ends before the join because the thread needs the mutex to wake up.
            m_bDone = true;
        }
        m_done.notify_all();
        // Stop may run twice, once from the test and again from the destructor; by then the thread
        // is already joined.
        if (m_thread.joinable()) {
            m_thread.join();
        }
        return m_bFired;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_bDone = false;
    std::atomic<bool> m_bFired{false};
    // Must stay the last member. Members are initialised in order of declaration, and the thread
    // may use those above as soon as it starts.
    std::thread m_thread;
};

} // namespace

class TstNameLookup : public QObject {
    Q_OBJECT
private slots:
    void resultArrivesLaterOnTheUiThread_data();
    void resultArrivesLaterOnTheUiThread();
    void oneWorkerOffTheUiThread();
    void droppedLookupNeverDelivers_data();
    void droppedLookupNeverDelivers();
    void deliveryMayDestroyTheLookup();
    void shutDownDoesNotWaitForTheResolver();
};

void TstNameLookup::resultArrivesLaterOnTheUiThread_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("dotted") << "127.0.0.1"
                            << "127.0.0.1";
    QTest::newRow("localhost") << "localhost"
                               << "127.0.0.1";
    QTest::newRow("unresolvable") << UnresolvableName() << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TstNameLookup::resultArrivesLaterOnTheUiThread() {
    QFETCH(QString, name);
    QFETCH(QString, expected);
    if (name == QLatin1String("localhost")) {
        VEXLIN_SKIP_WITHOUT_LOCALHOST();
    }
    SDelivery delivery;
    CNameLookup lookup;

    lookup.Start(name, Record(delivery));

    // The event loop has not run since Start, so a count above 0 would mean that the callback was
    // called from within Start.
    QCOMPARE(delivery.nCount, 0);
    QTRY_COMPARE_WITH_TIMEOUT(delivery.nCount, 1, kTimeoutMs);
    QVERIFY(delivery.bOnUiThread);
    QCOMPARE(delivery.firstAddress, expected);
}

void TstNameLookup::oneWorkerOffTheUiThread() {
    CHeldResolver resolver;
    SDelivery first;
    SDelivery second;
    CNameLookup firstLookup;
    CNameLookup secondLookup;
    firstLookup.Start(QStringLiteral("127.0.0.1"), Record(first));
    secondLookup.Start(QStringLiteral("127.0.0.2"), Record(second));

    QVERIFY(resolver.WaitForCalls(1));
    QCOMPARE(resolver.LastName(), QStringLiteral("127.0.0.1"));
    const std::thread::id worker = resolver.LastThread();
    QVERIFY(worker != std::this_thread::get_id());
    resolver.Release();

    // Results come back in the order of the lookups, so once the second is here the first needs no
    // wait of its own.
    QTRY_COMPARE_WITH_TIMEOUT(second.nCount, 1, kTimeoutMs);
    QCOMPARE(first.nCount, 1);
    QCOMPARE(resolver.Calls(), 2);
    QCOMPARE(resolver.LastThread(), worker);
    QCOMPARE(first.firstAddress, QStringLiteral("127.0.0.1"));
    QCOMPARE(second.firstAddress, QStringLiteral("127.0.0.2"));
}

void TstNameLookup::droppedLookupNeverDelivers_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("cancelled") << "cancel";
    QTest::newRow("destroyed") << "destroy";
    QTest::newRow("started again") << "restart";
}

// The worker takes lookups in order and their results come back in order, so the result of a
// later lookup is the marker after which the dropped one would have arrived.
void TstNameLookup::droppedLookupNeverDelivers() {
    QFETCH(QString, how);
    CHeldResolver resolver;
    SDelivery dropped;
    SDelivery again;
    SDelivery marker;
    // The optional lets one of the rows destroy the lookup at a chosen moment, while the worker is
    // still inside its call.
    std::optional<CNameLookup> lookup(std::in_place);
    CNameLookup markerLookup;
    lookup->Start(QStringLiteral("127.0.0.1"), Record(dropped));
    QVERIFY(resolver.WaitForCalls(1));

    if (how == QStringLiteral("cancel")) {
        lookup->Cancel();
    } else if (how == QStringLiteral("destroy")) {
        lookup.reset();
    } else {
        lookup->Start(QStringLiteral("127.0.0.3"), Record(again));
    }
    markerLookup.Start(QStringLiteral("127.0.0.2"), Record(marker));
    resolver.Release();

    QTRY_COMPARE_WITH_TIMEOUT(marker.nCount, 1, kTimeoutMs);
    QCOMPARE(dropped.nCount, 0);
    if (how == QStringLiteral("restart")) {
        QCOMPARE(again.nCount, 1);
        QCOMPARE(again.firstAddress, QStringLiteral("127.0.0.3"));
    }
}

void TstNameLookup::deliveryMayDestroyTheLookup() {
    auto* pLookup = new CNameLookup;
    int nDelivered = 0;
    pLookup->Start(QStringLiteral("127.0.0.1"), [&](const std::vector<in_addr>& addresses) {
        // The closure goes on using its captures after this delete, so the callback has to outlive
        // the CNameLookup it was given to.
        delete pLookup;
        pLookup = nullptr;
        nDelivered += static_cast<int>(addresses.size());
    });
    QTRY_COMPARE_WITH_TIMEOUT(nDelivered, 1, kTimeoutMs);
    QCOMPARE(pLookup, nullptr);
}

void TstNameLookup::shutDownDoesNotWaitForTheResolver() {
    CHeldResolver resolver;
    SDelivery held;
    SDelivery marker;
    CNameLookup heldLookup;
    heldLookup.Start(QStringLiteral("127.0.0.1"), Record(held));
    QVERIFY(resolver.WaitForCalls(1));

    {
        CReleaseWatchdog watchdog(resolver);
        CNameLookup::ShutDown();
        // If ShutDown waited for the held call, the watchdog would release it after 20 seconds and
        // Stop would return true, which fails the test instead of hanging it.
        QVERIFY2(!watchdog.Stop(), "shutting down waited for the resolver call in hand");
    }

    // A new worker takes the next lookup while the old one is still in its call.
    CNameLookup markerLookup;
    markerLookup.Start(QStringLiteral("127.0.0.2"), Record(marker));
    // The count includes the held call, so 2 means that another worker has reached the resolver
    // while the first is still in it.
    QVERIFY(resolver.WaitForCalls(2));
    resolver.Release();
    QTRY_COMPARE_WITH_TIMEOUT(marker.nCount, 1, kTimeoutMs);
    QCOMPARE(held.nCount, 0);
}

VEXLIN_TEST_MAIN(TstNameLookup)
#include "tst_namelookup.moc"
