#include "support/testmain.h"

#include "mainwnd/loopback.h"
#include "mainwnd/sheetfixture.h"

#include "comm/socketcomm.h"

#include <atomic>
#include <thread>

// The receive pump: hands everything one notification found pending to the Test Data page as one
// buffer, and never gathers more than 65000 bytes (the whole thousands within 64 KiB) in one
// delivery, so that a flooding peer cannot hold the window.
class TestReceivePump : public QObject, public CSheetTest {
    Q_OBJECT

private:
    CFd m_peer;

    [[nodiscard]] qsizetype TotalReceived() const {
        qsizetype nTotal = 0;
        for (const QByteArray& delivery : m_pSheet->m_deliveries) {
            nTotal += delivery.size();
        }
        return nTotal;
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

    // What was pending when the notification came, in deliveries of at most 65000 bytes.
    void pendingBytesMakeOneDelivery_data() {
        QTest::addColumn<int>("pending");
        QTest::addColumn<QList<int>>("deliveries");
        QTest::newRow("1") << 1 << QList<int>{1};
        QTest::newRow("999") << 999 << QList<int>{999};
        QTest::newRow("1000") << 1000 << QList<int>{1000};
        QTest::newRow("2500") << 2500 << QList<int>{2500};
        QTest::newRow("3000") << 3000 << QList<int>{3000};
        QTest::newRow("64999") << 64999 << QList<int>{64999};
        QTest::newRow("65000: one full delivery") << 65000 << QList<int>{65000};
        QTest::newRow("65001: the last byte in the next") << 65001 << QList<int>{65000, 1};
        QTest::newRow("65536") << 65536 << QList<int>{65000, 536};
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

    // What was pending when a notification began is taken in deliveries of at most 64 KiB, in
    // order, none lost.
    void largePendingIsSplitIntoCappedDeliveries() {
        const QByteArray bytes = Pattern(200000);
        QVERIFY(WriteAll(m_peer.Get(), bytes)); // loopback buffers all of it; no event runs

        QTRY_COMPARE_WITH_TIMEOUT(Sheet().Received().size(), bytes.size(), 20000);

        QCOMPARE(Sheet().Received(), bytes);
        QCOMPARE(Sheet().m_deliveries.first().size(), 65000);
        for (const QByteArray& delivery : Sheet().m_deliveries) {
            QVERIFY(delivery.size() <= 65000);
        }
    }

    // A peer that sends without pause: every delivery stays within 64 KiB, the window keeps
    // handling other events meanwhile, and every byte arrives in order.
    void floodingPeer() {
        QVERIFY(Sheet().SetActivePage(1)); // as a user watching the bytes come in
        const QByteArray bytes = Pattern(8 * 1024 * 1024);
        std::atomic<bool> bSent{false};
        std::thread writer([this, &bytes, &bSent] { bSent = WriteAll(m_peer.Get(), bytes); });
        // Other events still run while the flood lasts: a timer ticks between deliveries.
        bool bTickedMidway = false;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [this, &bytes, &bTickedMidway] {
            const qsizetype nReceived = TotalReceived();
            bTickedMidway = bTickedMidway || (nReceived > 0 && nReceived < bytes.size());
        });
        ticker.start(1);

        const bool bAllIn =
            QTest::qWaitFor([this, &bytes] { return TotalReceived() >= bytes.size(); }, 120000);
        ::shutdown(m_peer.Get(), SHUT_RDWR); // a writer left waiting must not hang the test
        writer.join();

        QVERIFY(bAllIn);
        QVERIFY(bSent);
        QCOMPARE(Sheet().Received(), bytes);
        qsizetype nLargest = 0;
        for (const QByteArray& delivery : Sheet().m_deliveries) {
            nLargest = std::max(nLargest, delivery.size());
        }
        QVERIFY(nLargest <= 65000);
        QVERIFY(bTickedMidway);
    }

    void handlersReturnOne() {
        QCOMPARE(Sheet().SendMessage(WM_COMM_RECEIVE), LRESULT{1});
        QCOMPARE(Sheet().m_deliveries, QList<QByteArray>{QByteArray()});
    }
};

VEXLIN_TEST_MAIN(TestReceivePump)
#include "tst_receivepump.moc"
