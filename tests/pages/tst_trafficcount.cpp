#include "support/testmain.h"

#include "pages/trafficcount.h"

using namespace std::chrono_literals;

namespace {
const CTrafficCount::Clock::time_point t0{};
} // namespace

// The counts and the reply time of a link, and how the traffic line writes them.
class TestTrafficCount : public QObject {
    Q_OBJECT

private slots:
    void text_data() {
        QTest::addColumn<int>("sent");
        QTest::addColumn<int>("received");
        QTest::addColumn<int>("replyMicroseconds"); // -1: none yet
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << 0 << 0 << -1
                               << QStringLiteral(
                                      "Sent: 0 bytes   Received: 0 bytes   Reply: \u2014 ms");
        QTest::newRow("plain digits, one decimal")
            << 1234567 << 1 << 12345 << "Sent: 1234567 bytes   Received: 1 bytes   Reply: 12.3 ms";
        QTest::newRow("rounds to nearest")
            << 8 << 9 << 1999 << "Sent: 8 bytes   Received: 9 bytes   Reply: 2.0 ms";
        QTest::newRow("below a tenth")
            << 1 << 1 << 40 << "Sent: 1 bytes   Received: 1 bytes   Reply: 0.0 ms";
    }
    void text() {
        QFETCH(int, sent);
        QFETCH(int, received);
        QFETCH(int, replyMicroseconds);
        QFETCH(QString, text);
        CTrafficCount count(t0);
        if (replyMicroseconds < 0) {
            count.AddReceived(static_cast<std::uint64_t>(received), t0);
            count.AddSent(static_cast<std::uint64_t>(sent), t0 + 1s);
        } else {
            count.AddSent(static_cast<std::uint64_t>(sent), t0);
            count.AddReceived(static_cast<std::uint64_t>(received),
                              t0 + std::chrono::microseconds(replyMicroseconds));
        }
        QCOMPARE(count.Text(), text);
    }

    // The reply is timed from the end of the latest send to the first bytes after it.
    void replyTime() {
        CTrafficCount count(t0);
        count.AddReceived(5, t0 + 1ms); // before any send: no reply
        QVERIFY(!count.Reply());
        count.AddSent(3, t0 + 10ms);
        count.AddReceived(0, t0 + 11ms); // an empty delivery is no reply
        QVERIFY(!count.Reply());
        count.AddReceived(2, t0 + 14ms);
        QCOMPARE(count.Reply(), std::optional<CTrafficCount::Clock::duration>(4ms));
        count.AddReceived(2, t0 + 30ms); // later bytes of the same reply change nothing
        QCOMPARE(count.Reply(), std::optional<CTrafficCount::Clock::duration>(4ms));
        count.AddSent(0, t0 + 40ms); // a send the link took nothing of is no send
        QCOMPARE(count.Reply(), std::optional<CTrafficCount::Clock::duration>(4ms));
        count.AddSent(1, t0 + 50ms); // a new send waits for its own reply
        QVERIFY(!count.Reply());
        count.AddReceived(1, t0 + 57ms);
        QCOMPARE(count.Reply(), std::optional<CTrafficCount::Clock::duration>(7ms));
        QCOMPARE(count.Sent(), 4u);
        QCOMPARE(count.Received(), 10u);
    }

    void restartStartsAgain() {
        CTrafficCount count(t0);
        count.AddSent(3, t0 + 1ms);
        count.AddReceived(4, t0 + 2ms);
        count.AddSent(3, t0 + 3ms);
        count.Restart(t0 + 1s);
        QCOMPARE(count.Sent(), 0u);
        QCOMPARE(count.Received(), 0u);
        QVERIFY(!count.Reply());
        QCOMPARE(count.LinkStart(), t0 + 1s);
        // The send before the restart was of the old link: no reply is timed from it.
        count.AddReceived(1, t0 + 2s);
        QVERIFY(!count.Reply());
    }
};

VEXLIN_TEST_MAIN(TestTrafficCount)
#include "tst_trafficcount.moc"
