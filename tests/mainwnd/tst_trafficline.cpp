#include "support/testmain.h"

#include "mainwnd/loopback.h"
#include "mainwnd/sheetfixture.h"

#include "comm/socketcomm.h"
#include "resources/resource.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <sys/mman.h>

namespace {
const QString kStart = QStringLiteral("Sent: 0 bytes   Received: 0 bytes   Reply: \u2014 ms");

// Address space for a view of many bytes that nobody reads: the traffic line counts a view's
// length only.
class CUntouchedBytes {
public:
    explicit CUntouchedBytes(std::size_t nLength)
        : m_nLength(nLength), m_pBytes(::mmap(nullptr, nLength, PROT_NONE,
                                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)) {
    }
    ~CUntouchedBytes() {
        if (m_pBytes != MAP_FAILED) {
            ::munmap(m_pBytes, m_nLength);
        }
    }
    CUntouchedBytes(const CUntouchedBytes&) = delete;
    CUntouchedBytes& operator=(const CUntouchedBytes&) = delete;
    [[nodiscard]] bool IsValid() const { return m_pBytes != MAP_FAILED; }
    [[nodiscard]] std::span<const std::uint8_t> View() const {
        return {static_cast<const std::uint8_t*>(m_pBytes), m_nLength};
    }

private:
    std::size_t m_nLength;
    void* m_pBytes;
};
} // namespace

// The traffic line of the Test Data page against a real peer on 127.0.0.1.
class TestTrafficLine : public QObject, public CSheetTest {
    Q_OBJECT

private:
    [[nodiscard]] QString Line() {
        auto* pLine = qobject_cast<QLineEdit*>(Sheet().TestDataPage().GetDlgItem(IDC_TRAFFIC));
        return pLine != nullptr ? pLine->text() : QStringLiteral("(no line)");
    }
    CFd MakeLink(bool bPassive) { return MakeTcpLink(Sheet(), bPassive); }
    void SendAll(const QByteArray& bytes) {
        CByteBuffer buffer = ToBuffer(bytes);
        CPropPg4& page = Sheet().TestDataPage();
        page.ReplaceTxData(buffer);
        qobject_cast<QPushButton*>(page.GetDlgItem(IDC_SEND_ALL))->click();
    }

private slots:
    void init() {
        ShowSheet();
        QVERIFY(Sheet().SetActivePage(1));
    }
    void cleanup() { CloseSheet(); }

    void readOnlyAccessibleLineUnderTheReceivedData() {
        auto* pLine = qobject_cast<QLineEdit*>(Sheet().TestDataPage().GetDlgItem(IDC_TRAFFIC));
        QVERIFY(pLine != nullptr);
        QCOMPARE(pLine->text(), kStart);
        QVERIFY(pLine->geometry().top() >=
                Sheet().TestDataPage().GetDlgItem(IDC_RX_HEX)->geometry().bottom());
        // The whole text fits: nothing of it is cut off at the page's edge.
        QVERIFY(pLine->geometry().right() < Sheet().TestDataPage().width());
        QVERIFY(pLine->isReadOnly());
        QAccessibleInterface* pAccessible = QAccessible::queryAccessibleInterface(pLine);
        QVERIFY(pAccessible != nullptr);
        QCOMPARE(pAccessible->text(QAccessible::Name), QStringLiteral("Traffic"));
        QCOMPARE(pAccessible->text(QAccessible::Value), kStart);
        QVERIFY(pAccessible->state().readOnly);
    }

    void countsAndReplyOfALink_data() {
        QTest::addColumn<bool>("passive");
        QTest::newRow("connected") << false;
        QTest::newRow("accepted caller") << true;
    }
    void countsAndReplyOfALink() {
        QFETCH(bool, passive);
        CFd peer = MakeLink(passive);
        QVERIFY(peer.IsValid());
        QCOMPARE(Line(), kStart);
        // Bytes that came before anything was sent count, but time no reply.
        QVERIFY(WriteAll(peer.Get(), QByteArray("hello")));
        QTRY_COMPARE(Line(),
                     QStringLiteral("Sent: 0 bytes   Received: 5 bytes   Reply: \u2014 ms"));

        QElapsedTimer sinceSend;
        sinceSend.start();
        SendAll(QByteArray("0123456789"));
        QCOMPARE(ReadUpTo(peer.Get(), 10), QByteArray("0123456789"));
        QTRY_COMPARE(Line(),
                     QStringLiteral("Sent: 10 bytes   Received: 5 bytes   Reply: \u2014 ms"));
        QVERIFY(WriteAll(peer.Get(), QByteArray("abc")));
        QTRY_VERIFY(
            Line().startsWith(QStringLiteral("Sent: 10 bytes   Received: 8 bytes   Reply: ")));
        const double dElapsedMs = static_cast<double>(sinceSend.nsecsElapsed()) / 1e6;

        const QString reply = Line().section(QStringLiteral("Reply: "), 1);
        QVERIFY2(reply.endsWith(QStringLiteral(" ms")), qPrintable(reply));
        const QString number = reply.chopped(3);
        QVERIFY2(number.indexOf(QLatin1Char('.')) == number.size() - 2, qPrintable(number));
        bool bOk = false;
        const double dReplyMs = number.toDouble(&bOk);
        QVERIFY(bOk);
        QVERIFY2(dReplyMs >= 0.0 && dReplyMs <= dElapsedMs + 0.05,
                 qPrintable(QStringLiteral("%1 of %2").arg(dReplyMs).arg(dElapsedMs)));

        // The next link counts from 0 again.
        Sheet().OnSystemDisconnect();
        CFd next = MakeLink(passive);
        QVERIFY(next.IsValid());
        QCOMPARE(Line(), kStart);
    }

    // The sent count is what the link took: a send without a link counts nothing.
    void sendWithoutALinkCountsNothing() {
        SendAll(QByteArray("abc"));
        QCOMPARE(Boxes().Count(), 1);
        QCOMPARE(Boxes().Last().caption, QStringLiteral("Transmit Failure"));
        QCOMPARE(Line(), kStart);
    }

    // Large counts, a reply time and the serial lines: the longest line the page shows.
    void longestLine() {
        CPropPg4& page = Sheet().TestDataPage();
        const CUntouchedBytes many(4000000000u);
        QVERIFY(many.IsValid());
        const auto now = TrafficClock::now();
        page.OnTraffic({ETrafficDirection::Sent, many.View(), now});
        page.OnTraffic({ETrafficDirection::Received, many.View(), now + std::chrono::seconds(100)});
        page.ShowLineState(QStringLiteral("CTS DSR DCD RI"));
        auto* pLine = qobject_cast<QLineEdit*>(page.GetDlgItem(IDC_TRAFFIC));
        QTRY_VERIFY(pLine->text().endsWith(QStringLiteral("ms   CTS DSR DCD RI")));
        QVERIFY(pLine->text().startsWith(QStringLiteral("Sent: 4000000000 bytes   ")));
        // Shown from its start; what does not fit is there to scroll to and to read out.
        QCOMPARE(pLine->cursorPosition(), 0);
        QCOMPARE(QAccessible::queryAccessibleInterface(pLine)->text(QAccessible::Value),
                 pLine->text());
    }

    // Deliveries in quick succession redraw the line once at once and once more when the
    // interval is over, with the last counts, not once each.
    void burstsAreDrawnAtMostOncePerInterval() {
        CPropPg4& page = Sheet().TestDataPage();
        const auto now = TrafficClock::now();
        const std::uint8_t byte = 0x41;
        for (int i = 0; i < 1000; ++i) {
            page.OnTraffic({ETrafficDirection::Received, {&byte, 1}, now});
        }
        QCOMPARE(Line(), QStringLiteral("Sent: 0 bytes   Received: 1 bytes   Reply: \u2014 ms"));
        QTRY_COMPARE(Line(),
                     QStringLiteral("Sent: 0 bytes   Received: 1000 bytes   Reply: \u2014 ms"));
    }
};

VEXLIN_TEST_MAIN(TestTrafficLine)
#include "tst_trafficline.moc"
