#include "support/testmain.h"

#include "mainwnd/loopback.h"
#include "mainwnd/sheetfixture.h"

#include "comm/socketcomm.h"

#include <atomic>
#include <thread>

namespace {

// A real TCP channel that also notes what each of the pump's reads returned.
class CRecordingChannel : public CSocketComm {
public:
    using CSocketComm::Receive;

    int Receive(void* pBuffer, int nMax) override {
        const int nRead = CSocketComm::Receive(pBuffer, nMax);
        m_reads.append(nRead);
        m_asked.append(nMax);
        return nRead;
    }

    QList<int> m_reads;
    QList<int> m_asked;
};

} // namespace

// The receive pump: reads in 1000-byte steps until a read comes back short, hands everything one
// notification gathered to the Test Data page as one buffer, and never gathers more than 64 KiB
// in one delivery, so that a flooding peer cannot hold the window.
class TestReceivePump : public QObject, public CSheetTest {
    Q_OBJECT

private:
    CRecordingChannel* m_pChannel = nullptr;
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
        auto* pChannel = new CRecordingChannel;
        QVERIFY(pChannel->Connect(QStringLiteral("127.0.0.1"),
                                  static_cast<UINT>(LocalPort(listener.Get()))) != 0);
        Sheet().m_pCommObject = pChannel;
        m_pChannel = pChannel;
        m_peer = AcceptCaller(listener.Get());
        QVERIFY(m_peer.IsValid());
    }
    void cleanup() {
        m_peer.Reset();
        CloseSheet();
        m_pChannel = nullptr;
    }

    void readsInThousandsUntilShort_data() {
        QTest::addColumn<int>("pending");
        QTest::addColumn<QList<int>>("reads");
        QTest::newRow("2500") << 2500 << QList<int>{1000, 1000, 500};
        QTest::newRow("exactly 1000: a second, empty read") << 1000 << QList<int>{1000, 0};
        QTest::newRow("3000") << 3000 << QList<int>{1000, 1000, 1000, 0};
        QTest::newRow("1") << 1 << QList<int>{1};
        QTest::newRow("999") << 999 << QList<int>{999};
    }
    void readsInThousandsUntilShort() {
        QFETCH(int, pending);
        QFETCH(QList<int>, reads);
        const QByteArray bytes = Pattern(pending);

        QVERIFY(WriteAll(m_peer.Get(), bytes));

        QTRY_COMPARE_WITH_TIMEOUT(Sheet().m_deliveries.size(), 1, 20000);
        QCOMPARE(Sheet().m_deliveries.first(), bytes);
        QCOMPARE(m_pChannel->m_reads, reads);
        QCOMPARE(m_pChannel->m_asked, QList<int>(reads.size(), 1000));
    }

    void notificationWithoutObjectDeliversEmptyBuffer() {
        m_peer.Reset();
        delete std::exchange(Sheet().m_pCommObject, nullptr);
        m_pChannel = nullptr;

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
            QVERIFY(delivery.size() <= 64 * 1024);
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
        QVERIFY(nLargest <= 64 * 1024);
        QVERIFY(bTickedMidway);
    }

    void handlersReturnOne() {
        QCOMPARE(Sheet().SendMessage(WM_COMM_RECEIVE), LRESULT{1});
        QCOMPARE(Sheet().m_deliveries, QList<QByteArray>{QByteArray()});
    }
};

VEXLIN_TEST_MAIN(TestReceivePump)
#include "tst_receivepump.moc"
