#include "support/testmain.h"

#include "pages/conversationscript.h"

#include "pages/conversationtext.h"

#include <cstdlib>
#include <ctime>

namespace {

using namespace std::chrono_literals;

// A link to 127.0.0.1:7000: a request, a reply in two deliveries, a second request, its reply,
// a close.
void TellALink(CConversationRows& rRows) {
    rRows.AddEvent(
        Event(ELinkEvent::Made, kT0 + 1000ms, "Connected to 127.0.0.1:7000", "tcp 127.0.0.1:7000"));
    rRows.AddSent(View("\x01\x02"), kT0 + 1500ms);
    rRows.AddReceived(View("OK"), kT0 + 1512ms);
    rRows.AddReceived(View("\r\n"), kT0 + 1600ms);
    rRows.AddSent(View("bye"), kT0 + 1700ms);
    rRows.AddReceived(View("\xFF"), kT0 + 1701ms);
    rRows.AddEvent(Event(ELinkEvent::ClosedByPeer, kT0 + 1750ms, "Closed by the peer"));
}

// The check file of the link that row nRow belongs to.
QString CheckFile(const CConversationRows& rows, std::uint64_t nRow) {
    CByteBuffer text;
    if (AppendCheckFile(rows, rows.LinkBegin(nRow), rows.LinkEnd(nRow), text) !=
        ECheckFile::Written) {
        return QStringLiteral("(none)");
    }
    return QString::fromUtf8(reinterpret_cast<const char*>(text.GetData()),
                             static_cast<qsizetype>(text.GetLength()));
}

QStringList Lines(const CConversationRows& rows, const CRowClock& clock) {
    QStringList lines;
    for (std::uint64_t n = rows.First(); n < rows.End(); ++n) {
        lines << QString::fromStdString(RowLine(rows, n, clock));
    }
    return lines;
}

// Tells the rows what the hub hears, as the Conversation page does.
class CRowsListener : public ITrafficListener {
public:
    explicit CRowsListener(CConversationRows& rRows) : m_rRows(rRows) {}
    void OnTraffic(const STrafficChunk& chunk) override {
        m_rRows.AddSent(chunk.bytes, chunk.at, chunk.nRuleLine);
    }
    void OnLinkEvent(const SLinkEvent& event) override { m_rRows.AddEvent(event); }

private:
    CConversationRows& m_rRows;
};

} // namespace

// The texts of conversation rows: the columns, the copied lines and the check file.
class TestConversationText : public QObject {
    Q_OBJECT
private slots:
    // The lines of Ctrl+C and Save Conversation As: each row one, ended by LF.
    void rowLinesAppended() {
        CConversationRows rows(64u << 20, 20ms);
        TellALink(rows);
        CByteBuffer text;
        QVERIFY(text.Append("x", 1));
        QVERIFY(AppendRowLines(rows, 1, 3, CRowClock(), text));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(text.GetData()),
                            static_cast<qsizetype>(text.GetLength())),
                 QByteArray("x0.500\t500.0\tTx\t2\t01 02\n0.512\t12.0\tRx\t2\t4F 4B\n"));
    }

    void rowsAsLines() {
        CConversationRows rows(64u << 20, 20ms);
        TellALink(rows);
        QCOMPARE(
            Lines(rows, CRowClock()),
            (QStringList{"0.000\t0.0\t\u2014\t\tConnected to 127.0.0.1:7000",
                         "0.500\t500.0\tTx\t2\t01 02", "0.512\t12.0\tRx\t2\t4F 4B",
                         "0.600\t88.0\tRx\t2\t0D 0A", "0.700\t100.0\tTx\t3\t62 79 65",
                         "0.701\t1.0\tRx\t1\tFF", "0.750\t49.0\t\u2014\t\tClosed by the peer"}));
    }

    // The responder's answers are marked with their rule's line, and what no rule matched is an
    // event row that says how much; both through the hub, as the window tells them.
    void responderRows() {
        CConversationRows rows(64u << 20, 20ms);
        CTrafficHub hub;
        CRowsListener listener(rows);
        hub.Add(&listener);
        hub.Sent(View("ok"), kT0 + 10ms, std::nullopt, 12);
        hub.Unmatched(3, kT0 + 20ms);
        QCOMPARE(Lines(rows, CRowClock()),
                 (QStringList{"0.000\t0.0\tTx auto 12\t2\t6F 6B",
                              "0.010\t10.0\t\u2014\t\tno rule matched 3 bytes"}));
    }

    // The wall clock is the steady time moved by the offset, in local time.
    void wallClock() {
        qputenv("TZ", "UTC");
        tzset();
        CConversationRows rows(64u << 20, 20ms);
        rows.AddSent(View("a"), kT0 + 1234ms);
        // 2026-12-31 08:01:02 UTC, as seconds since 1970.
        const std::chrono::nanoseconds offset = std::chrono::seconds(1798704062);
        CRowClock clock(true, offset);
        QCOMPARE(QString::fromStdString(clock.Time(rows.Row(0))), QStringLiteral("08:01:03.234"));
        clock.SetWall(false);
        QCOMPARE(QString::fromStdString(clock.Time(rows.Row(0))), QStringLiteral("0.000"));
    }

    void deltas_data() {
        QTest::addColumn<qint64>("us");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << qint64{0} << "0.0";
        QTest::newRow("under a tenth") << qint64{99} << "0.0";
        QTest::newRow("a tenth") << qint64{100} << "0.1";
        QTest::newRow("ms") << qint64{12345} << "12.3";
        QTest::newRow("a minute") << qint64{60000000} << "60000.0";
    }
    void deltas() {
        QFETCH(qint64, us);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(DeltaText(std::chrono::microseconds(us))), text);
    }

    void previews_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("max");
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("ascii");
        QTest::newRow("whole") << QByteArray("Hi\r\n") << 16 << "48 69 0D 0A"
                               << "Hi..";
        QTest::newRow("cut") << QByteArray("abcdef") << 4 << "61 62 63 64 \u2026"
                             << "abcd\u2026";
        QTest::newRow("exactly") << QByteArray("abcd") << 4 << "61 62 63 64"
                                 << "abcd";
        // The panes' rule: 0x14..0x7E as themselves, others as dots.
        QTest::newRow("ascii rule")
            << QByteArray("\x13\x14\x7E\x7F\xFF", 5) << 16 << "13 14 7E 7F FF"
            << "." + QString(QChar(0x14)) + "~..";
        QTest::newRow("none") << QByteArray() << 16 << ""
                              << "";
    }
    void previews() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, max);
        QFETCH(QString, hex);
        QFETCH(QString, ascii);
        QCOMPARE(QString::fromStdString(HexPreview(View(bytes), static_cast<std::size_t>(max))),
                 hex);
        QCOMPARE(QString::fromStdString(AsciiPreview(View(bytes), static_cast<std::size_t>(max))),
                 ascii);
    }

    // The link line first; each send a line, each run of received rows one expect.
    void checkFile() {
        CConversationRows rows(64u << 20, 20ms);
        TellALink(rows);
        QCOMPARE(CheckFile(rows, 2), QStringLiteral("tcp 127.0.0.1:7000\n"
                                                    "# Connected to 127.0.0.1:7000\n"
                                                    "send-hex 01 02\n"
                                                    "expect-hex 4F 4B 0D 0A\n"
                                                    "send-hex 62 79 65\n"
                                                    "expect-hex FF\n"
                                                    "# Closed by the peer\n"));
    }

    void checkFileOfTheRightLink() {
        CConversationRows rows(64u << 20, 20ms);
        TellALink(rows);
        rows.AddEvent(Event(ELinkEvent::Accepted, kT0 + 2000ms,
                            "Accepted connection from 127.0.0.1:9", "listen 7001"));
        rows.AddReceived(View("x"), kT0 + 2001ms);
        QCOMPARE(CheckFile(rows, rows.End() - 1),
                 QStringLiteral("listen 7001\n# Accepted connection from 127.0.0.1:9\n"
                                "expect-hex 78\n"));
    }

    // On a UDP link each expect takes one datagram: each received row is an expect of its own;
    // an empty datagram, which no step can say, is left out.
    void checkFileOfDatagrams() {
        CConversationRows rows(64u << 20, 20ms);
        rows.AddEvent(Event(ELinkEvent::Made, kT0, "UDP", "udp 127.0.0.1:7000"));
        rows.AddDatagram(ERowKind::Sent, View("a"), kT0 + 1ms);
        rows.AddDatagram(ERowKind::Received, View("b"), kT0 + 2ms);
        rows.AddDatagram(ERowKind::Received, View("c"), kT0 + 3ms);
        rows.AddDatagram(ERowKind::Received, {}, kT0 + 4ms);
        QCOMPARE(CheckFile(rows, 1), QStringLiteral("udp 127.0.0.1:7000\n# UDP\nsend-hex 61\n"
                                                    "expect-hex 62\nexpect-hex 63\n"));
    }

    void noCheckFileWithoutALinkLine() {
        CConversationRows rows(64u << 20, 20ms);
        rows.AddSent(View("a"), kT0);
        CByteBuffer text;
        QVERIFY(AppendCheckFile(rows, rows.LinkBegin(0), rows.LinkEnd(0), text) ==
                ECheckFile::NoLinkLine);
        QVERIFY(AppendCheckFile(rows, 1, 1, text) == ECheckFile::NoLinkLine);
        QVERIFY(text.IsEmpty());
    }
};

VEXLIN_TEST_MAIN(TestConversationText)
#include "tst_conversationtext.moc"
