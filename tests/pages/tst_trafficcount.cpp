#include "support/testmain.h"

#include "pages/trafficcount.h"

using namespace std::chrono_literals;

namespace {
const CTrafficCount::Clock::time_point t0{};
const char* const kNone = "\u2014";

// The traffic line for these counts and reply time.
QString Line(int nSent, int nReceived, const char* pszReply) {
    return QStringLiteral("Sent: %1 bytes   Received: %2 bytes   Reply: %3 ms")
        .arg(nSent)
        .arg(nReceived)
        .arg(QString::fromUtf8(pszReply));
}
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
        QCOMPARE(count.Text(), Line(0, 5, kNone));
        count.AddSent(3, t0 + 10ms);
        count.AddReceived(0, t0 + 11ms); // an empty delivery is no reply
        QCOMPARE(count.Text(), Line(3, 5, kNone));
        count.AddReceived(2, t0 + 14ms);
        QCOMPARE(count.Text(), Line(3, 7, "4.0"));
        count.AddReceived(2, t0 + 30ms); // later bytes of the same reply change nothing
        QCOMPARE(count.Text(), Line(3, 9, "4.0"));
        count.AddSent(0, t0 + 40ms); // a send the link took nothing of is no send
        QCOMPARE(count.Text(), Line(3, 9, "4.0"));
        count.AddSent(1, t0 + 50ms); // a new send waits for its own reply
        QCOMPARE(count.Text(), Line(4, 9, kNone));
        count.AddReceived(1, t0 + 57ms);
        QCOMPARE(count.Text(), Line(4, 10, "7.0"));
    }

    void restartStartsAgain() {
        CTrafficCount count(t0);
        count.AddSent(3, t0 + 1ms);
        count.AddReceived(4, t0 + 2ms);
        count.AddSent(3, t0 + 3ms);
        count.Restart(t0 + 1s);
        QCOMPARE(count.Text(), Line(0, 0, kNone));
        QCOMPARE(count.LinkStart(), t0 + 1s);
        // The send before the restart was of the old link: no reply is timed from it.
        count.AddReceived(1, t0 + 2s);
        QCOMPARE(count.Text(), Line(0, 1, kNone));
    }
};

VEXLIN_TEST_MAIN(TestTrafficCount)
#include "tst_trafficcount.moc"
