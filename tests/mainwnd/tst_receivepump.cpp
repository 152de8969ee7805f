#include "support/testmain.h"

#include "mainwnd/loopback.h"
#include "mainwnd/sheetfixture.h"

#include "comm/socketcomm.h"

#include <sys/ioctl.h>

#include <atomic>
#include <thread>

// The receive pump: hands everything one notification found pending to the Test Data page as one
// buffer, and never gathers more than 1024000 bytes (the whole thousands within 1 MiB) in one
// delivery, so that a flooding peer cannot hold the window.
class TestReceivePump : public QObject, public CSheetTest {
    Q_OBJECT

private:
    static constexpr qsizetype kCap = 1024000;

    CFd m_peer;

    [[nodiscard]] qsizetype TotalReceived() const {
        qsizetype nTotal = 0;
        for (const QByteArray& delivery : m_pSheet->m_deliveries) {
            nTotal += delivery.size();
        }
        return nTotal;
    }

    // Writes bytes from the peer in a thread of its own while the window reads them; true when
    // every byte was sent and reached the page.
    bool Flood(const QByteArray& bytes) {
        const qsizetype nTarget = TotalReceived() + bytes.size();
        std::atomic<bool> bSent{false};
        std::thread writer([this, &bytes, &bSent] { bSent = WriteAll(m_peer.Get(), bytes); });
        const bool bAllIn =
            QTest::qWaitFor([this, nTarget] { return TotalReceived() >= nTarget; }, 120000);
        if (!bAllIn) {
            ::shutdown(m_peer.Get(), SHUT_RDWR); // a writer left waiting must not hang the test
        }
        writer.join();
        return bAllIn && bSent;
    }

private slots:
    // A connected channel of the main window, and its far end.
    void init() {
        ShowSheet();
        CFd listener = ListenOnLoopback();
        auto* pChannel = new CSocketComm;
        QVERIFY(pChannel->Connect(QStringLiteral("127.0.0.1"),
                                  static_cast<UINT>(LocalPort(listener.Get()))) != 0);
        Sheet().m_pCommObject = pChannel;
        m_peer = AcceptCaller(listener.Get());
        QVERIFY(m_peer.IsValid());
    }
    void cleanup() {
        m_peer.Reset();
        CloseSheet();
    }

    // What was pending when the notification came, as one delivery.
    void pendingBytesMakeOneDelivery_data() {
        QTest::addColumn<int>("pending");
        QTest::addColumn<QList<int>>("deliveries");
        QTest::newRow("1") << 1 << QList<int>{1};
        QTest::newRow("999") << 999 << QList<int>{999};
        QTest::newRow("1000") << 1000 << QList<int>{1000};
        QTest::newRow("2500") << 2500 << QList<int>{2500};
        QTest::newRow("3000") << 3000 << QList<int>{3000};
        QTest::newRow("64999") << 64999 << QList<int>{64999};
        QTest::newRow("65000") << 65000 << QList<int>{65000};
        QTest::newRow("65536") << 65536 << QList<int>{65536};
    }
    void pendingBytesMakeOneDelivery() {
        QFETCH(int, pending);
        QFETCH(QList<int>, deliveries);
        const QByteArray bytes = Pattern(pending);

        QVERIFY(WriteAll(m_peer.Get(), bytes)); // loopback buffers all of it; no event runs

        QTRY_COMPARE_WITH_TIMEOUT(TotalReceived(), bytes.size(), 20000);
        QCOMPARE(Sheet().Received(), bytes);
        QList<int> sizes;
        for (const QByteArray& delivery : Sheet().m_deliveries) {
            sizes.append(static_cast<int>(delivery.size()));
        }
        QCOMPARE(sizes, deliveries);
    }

    void notificationWithoutObjectDeliversEmptyBuffer() {
        m_peer.Reset();
        delete std::exchange(Sheet().m_pCommObject, nullptr);

        QCOMPARE(Sheet().SendMessage(WM_COMM_RECEIVE), LRESULT{1});

        QCOMPARE(Sheet().m_deliveries, QList<QByteArray>{QByteArray()});
        QCOMPARE(Boxes().Count(), 0);
    }

    // What was pending when a notification began is taken in deliveries of at most 1024000
    // bytes, in order, none lost. A flood first lets the system's receive buffer grow beyond one
    // delivery, as it grows for a fast peer.
    void largePendingIsSplitIntoCappedDeliveries() {
        QVERIFY(Flood(Pattern(8 * 1024 * 1024)));
        Sheet().m_deliveries.clear();

        // No event runs while the peer writes: whatever the link took waits for the window.
        const QByteArray offered = Pattern(3 * kCap);
        qsizetype nSent = 0;
        while (nSent < offered.size()) {
            const ssize_t n = ::send(m_peer.Get(), offered.constData() + nSent,
                                     static_cast<std::size_t>(offered.size() - nSent),
                                     MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n <= 0) {
                break; // the link holds no more
            }
            nSent += n;
        }
        int nPending = 0;
        const auto* pChannel = dynamic_cast<CSocketComm*>(Sheet().m_pCommObject);
        QVERIFY(pChannel != nullptr);
        QCOMPARE(::ioctl(pChannel->m_hSocket, FIONREAD, &nPending), 0);
        if (nPending <= kCap) {
            QSKIP(qPrintable(QStringLiteral("this system keeps only %1 bytes pending on a loopback "
                                            "socket, not more than one delivery")
                                 .arg(nPending)));
        }
        const QByteArray bytes = offered.first(nSent);

        QTRY_COMPARE_WITH_TIMEOUT(TotalReceived(), bytes.size(), 20000);

        QCOMPARE(Sheet().Received(), bytes);
        QCOMPARE(Sheet().m_deliveries.first().size(), kCap);
        for (const QByteArray& delivery : Sheet().m_deliveries) {
            QVERIFY(delivery.size() <= kCap);
        }
    }

    // A peer that sends without pause: every delivery stays within the cap, the window keeps
    // handling other events meanwhile, and every byte arrives in order.
    void floodingPeer() {
        QVERIFY(Sheet().SetActivePage(1)); // as a user watching the bytes come in
        const QByteArray bytes = Pattern(8 * 1024 * 1024);
        // Other events still run while the flood lasts: a timer ticks between deliveries.
        bool bTickedMidway = false;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [this, &bytes, &bTickedMidway] {
            const qsizetype nReceived = TotalReceived();
            bTickedMidway = bTickedMidway || (nReceived > 0 && nReceived < bytes.size());
        });
        ticker.start(1);

        QVERIFY(Flood(bytes));

        QCOMPARE(Sheet().Received(), bytes);
        qsizetype nLargest = 0;
        for (const QByteArray& delivery : Sheet().m_deliveries) {
            nLargest = std::max(nLargest, delivery.size());
        }
        QVERIFY(nLargest <= kCap);
        QVERIFY(bTickedMidway);
    }

    void handlersReturnOne() {
        QCOMPARE(Sheet().SendMessage(WM_COMM_RECEIVE), LRESULT{1});
        QCOMPARE(Sheet().m_deliveries, QList<QByteArray>{QByteArray()});
    }
};

VEXLIN_TEST_MAIN(TestReceivePump)
#include "tst_receivepump.moc"
