#include "support/testmain.h"

#include "mainwnd/loopback.h"
#include "mainwnd/sheetfixture.h"

#include "resources/resource.h"
#include "support/filesizelimit.h"
#include "support/testfiles.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

namespace {

struct STimingRow {
    double dSeconds = -1;
    QString direction;
    qint64 nOffset = -1;
    qint64 nLength = -1;
};

// The rows of a timing file; the test fails on a header or a line of another shape.
QList<STimingRow> ReadTimingFile(const QString& path) {
    const QList<QByteArray> lines = ReadWholeFile(path).split('\n');
    QList<STimingRow> rows;
    if (lines.value(0) != "time_s,direction,offset,length" || !lines.last().isEmpty()) {
        qWarning("bad timing file start or end: %s", lines.value(0).constData());
        return {};
    }
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split(',');
        const QList<QByteArray> seconds = fields.value(0).split('.');
        if (fields.size() != 4 || seconds.size() != 2 || seconds[1].size() != 6) {
            qWarning("bad timing line: %s", lines[i].constData());
            return {};
        }
        rows.append({fields[0].toDouble(), QString::fromLatin1(fields[1]), fields[2].toLongLong(),
                     fields[3].toLongLong()});
    }
    return rows;
}

} // namespace

// Record Timing: the timing files beside the traffic logs, from a real link to a peer on
// 127.0.0.1 and real files in a temporary folder.
class TestTimingFiles : public QObject, public CSheetTest {
    Q_OBJECT

private:
    CFd m_peer;

    [[nodiscard]] QString Path(const char* pszName) const {
        return Folder().filePath(QLatin1String(pszName));
    }
    void Link() {
        m_peer = ConnectToLoopbackPeer(Sheet());
        QVERIFY(m_peer.IsValid());
    }
    // The peer sends a chunk, and the window has taken it before the next one goes.
    void Receive(const QByteArray& bytes) {
        const qsizetype nBefore = Sheet().Received().size();
        QVERIFY(WriteAll(m_peer.Get(), bytes));
        QTRY_COMPARE(Sheet().Received().size(), nBefore + bytes.size());
    }
    void Send(const QByteArray& bytes) {
        CPropPg4& page = Sheet().TestDataPage();
        page.ReplaceTxData(ToBuffer(bytes));
        qobject_cast<QPushButton*>(page.GetDlgItem(IDC_SEND_ALL))->click();
        QCOMPARE(ReadUpTo(m_peer.Get(), bytes.size()), bytes);
    }
    void RecordBoth() {
        g_settings.RxLogPath = Path("rx.bin").toStdString();
        g_settings.TxLogPath = Path("tx.bin").toStdString();
        g_settings.LogRxFile = 1;
        g_settings.LogTxFile = 1;
    }
    // "Record all received data to:" clicked on the Connect Settings page, which is then left
    // for the Test Data page, as the user does.
    void ClickRecordReceived() {
        const int nBefore = g_settings.LogRxFile;
        QVERIFY(Sheet().SetActivePage(Sheet().GetPageIndex(&Sheet().ConnectSettingsPage())));
        auto* pSwitch = qobject_cast<QAbstractButton*>(
            Sheet().ConnectSettingsPage().GetDlgItem(IDC_LOG_RX_FILE));
        QVERIFY(pSwitch != nullptr);
        pSwitch->click();
        QVERIFY(Sheet().SetActivePage(Sheet().GetPageIndex(&Sheet().TestDataPage())));
        QCOMPARE(g_settings.LogRxFile, nBefore != 0 ? 0 : 1);
    }
    // Each chunk starts where the one before ended, and the last ends where the log does.
    static void CheckAddsUp(const QList<STimingRow>& rows, const QString& direction,
                            const QString& logPath) {
        QVERIFY(!rows.isEmpty());
        qint64 nNext = 0;
        double dLast = 0;
        for (const STimingRow& row : rows) {
            QCOMPARE(row.direction, direction);
            QCOMPARE(row.nOffset, nNext);
            QVERIFY(row.nLength > 0);
            QVERIFY(row.dSeconds >= dLast);
            nNext += row.nLength;
            dLast = row.dSeconds;
        }
        QCOMPARE(nNext, QFileInfo(logPath).size());
    }

private slots:
    void init() {
        ShowSheetWithFolder();
        QVERIFY(Sheet().SetActivePage(1));
    }
    void cleanup() {
        m_peer.Reset();
        CloseSheet();
    }

    void offsetsAddUpToTheRawLogs() {
        RecordBoth();
        g_settings.Timing = 1;
        Link();
        Receive(QByteArray("first"));
        Send(QByteArray("ping"));
        Receive(SteppedBytes(3000, 1));
        Send(SteppedBytes(70000, 2));
        Receive(QByteArray("x"));

        const QList<STimingRow> rx = ReadTimingFile(Path("rx.bin.times.csv"));
        const QList<STimingRow> tx = ReadTimingFile(Path("tx.bin.times.csv"));
        CheckAddsUp(rx, QStringLiteral("rx"), Path("rx.bin"));
        CheckAddsUp(tx, QStringLiteral("tx"), Path("tx.bin"));
        QCOMPARE(tx.size(), 2);
        QCOMPARE(tx[1].nLength, 70000);
        QCOMPARE(QFileInfo(Path("rx.bin")).size(), 3006);
        // Seconds since the link was made: well below the time the test has run.
        QVERIFY(rx.last().dSeconds < 60);
        // The raw logs stay raw.
        QCOMPARE(ReadWholeFile(Path("tx.bin")), QByteArray("ping") + SteppedBytes(70000, 2));
    }

    void noTimingFilesWhileOff_data() {
        QTest::addColumn<int>("timing");
        QTest::addColumn<int>("logs");
        QTest::newRow("timing off") << 0 << 1;
        QTest::newRow("logs off") << 1 << 0;
    }
    void noTimingFilesWhileOff() {
        QFETCH(int, timing);
        QFETCH(int, logs);
        RecordBoth();
        g_settings.LogRxFile = logs;
        g_settings.LogTxFile = logs;
        g_settings.Timing = timing;
        Link();
        Receive(QByteArray("abc"));
        Send(QByteArray("def"));
        QVERIFY(!QFile::exists(Path("rx.bin.times.csv")));
        QVERIFY(!QFile::exists(Path("tx.bin.times.csv")));
        QCOMPARE(QFile::exists(Path("rx.bin")), logs != 0);
    }

    // A new log path starts a new raw log, and its timing file starts at offset 0 again.
    void newLogPathStartsAnewTimingFile() {
        RecordBoth();
        g_settings.Timing = 1;
        Link();
        Receive(QByteArray("one"));
        g_settings.RxLogPath = Path("rx2.bin").toStdString();
        Receive(QByteArray("second"));
        Receive(QByteArray("third"));
        const QList<STimingRow> rows = ReadTimingFile(Path("rx2.bin.times.csv"));
        CheckAddsUp(rows, QStringLiteral("rx"), Path("rx2.bin"));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(ReadTimingFile(Path("rx.bin.times.csv")).size(), 1);
    }

    // Turned on while a log runs, the timing file begins at the log's current end.
    void timingTurnedOnLater() {
        RecordBoth();
        Link();
        Receive(QByteArray("before"));
        g_settings.Timing = 1;
        Receive(QByteArray("after"));
        const QList<STimingRow> rows = ReadTimingFile(Path("rx.bin.times.csv"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].nOffset, 6);
        QCOMPARE(rows[0].nLength, 5);
    }

    // The disk fills while the receive log records; the user makes room and switches the log
    // off and on: the log and its timing file continue where they stopped, whether or not
    // something arrived while it was off (that is not recorded, as in any pause).
    void logContinuesOnceRoomIsMade_data() {
        QTest::addColumn<bool>("deliveryWhileOff");
        QTest::newRow("a delivery while off") << true;
        QTest::newRow("no delivery while off") << false;
    }
    void logContinuesOnceRoomIsMade() {
        QFETCH(bool, deliveryWhileOff);
        RecordBoth();
        g_settings.Timing = 1;
        Link();
        Boxes().Reset();
        const QByteArray before = SteppedBytes(1500, 3);
        Receive(before.left(600));
        {
            const CFileSizeLimit roomFor(1000);
            QVERIFY(roomFor.IsSet());
            Receive(before.mid(600));
            QTRY_COMPARE(Boxes().Count(), 1);
        }
        QCOMPARE(Boxes().Last().text, QStringLiteral("Cannot write the receive log."));
        QCOMPARE(Boxes().Last().detail,
                 QStringLiteral("Writing to \"%1\" failed: %2.")
                     .arg(Path("rx.bin"), QString::fromLocal8Bit(std::strerror(EFBIG))));

        ClickRecordReceived();
        if (deliveryWhileOff) {
            Receive(QByteArray("while off"));
        }
        ClickRecordReceived();
        const QByteArray after = SteppedBytes(300, 9);
        Receive(after);

        QCOMPARE(ReadWholeFile(Path("rx.bin")), before.left(1000) + after);
        CheckAddsUp(ReadTimingFile(Path("rx.bin.times.csv")), QStringLiteral("rx"), Path("rx.bin"));
        QCOMPARE(Boxes().Count(), 1);
    }

    // A timing file that cannot be written is reported once, as a log is; the raw log goes on.
    void unwritableTimingFileIsReported() {
        RecordBoth();
        g_settings.Timing = 1;
        QVERIFY(QDir(Folder().path()).mkdir(QStringLiteral("rx.bin.times.csv")));
        Link();
        Boxes().Reset();
        Receive(QByteArray("abc"));
        Receive(QByteArray("def"));
        QTRY_COMPARE(Boxes().Count(), 1);
        QCOMPARE(Boxes().Last().text, QStringLiteral("Cannot write the timing file."));
        QVERIFY(Boxes().Last().detail.contains(Path("rx.bin.times.csv")));
        QCOMPARE(ReadWholeFile(Path("rx.bin")), QByteArray("abcdef"));
    }
};

VEXLIN_TEST_MAIN(TestTimingFiles)
#include "tst_timingfiles.moc"
