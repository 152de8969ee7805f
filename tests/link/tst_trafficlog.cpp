#include "support/testmain.h"

#include "common/bytebuffer.h"
#include "link/trafficlog.h"
#include "support/filesizelimit.h"
#include "support/fulldevice.h"
#include "support/normaluser.h"
#include "support/testbytes.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using State = CTrafficLog::State;

// A path of a row that names the test's own full device.
const QString kFull = QStringLiteral("<full>");

// One delivery to the log, the state it must leave, and whether it reports a failure. A path is
// relative to the test's folder, except an empty one, one that starts with '/' and kFull.
struct Step {
    QString strPath;
    bool bRecord;
    QByteArray bytes;
    State expected;
    bool bFails = false;
};

} // namespace

Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(QList<Step>)

class TestTrafficLog : public QObject {
    Q_OBJECT

private:
    [[nodiscard]] QString Path(const QString& strName) const {
        if (strName == kFull) {
            return FullDevicePath();
        }
        if (strName.isEmpty() || strName.startsWith(QLatin1Char('/'))) {
            return strName;
        }
        return m_dir.filePath(strName);
    }
    // Whether the delivery made the log fail.
    bool Deliver(CTrafficLog& log, const QString& strName, bool bRecord, const QByteArray& bytes) {
        return log.Log(ToBuffer(bytes), Path(strName).toStdString(), bRecord);
    }

    std::unique_ptr<QTemporaryDir> m_dirHolder;
    QDir m_dir;

private slots:
    void init() {
        m_dirHolder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dirHolder->isValid());
        m_dir.setPath(m_dirHolder->path());
    }

    void StateTable_data() {
        QTest::addColumn<QString>("preexisting"); // a file that holds "old" before the first step
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<QStringList>("files"); // name=contents; "<missing>" for no file

        const State R = State::Recording;
        const State P = State::Paused;
        const State I = State::Idle;
        const State F = State::Failed;

        QTest::newRow("empty delivery creates an empty file")
            << QString() << QList<Step>{{"a.log", true, "", R}} << QStringList{"a.log="};
        QTest::newRow("empty delivery empties an existing file")
            << "a.log" << QList<Step>{{"a.log", true, "", R}} << QStringList{"a.log="};
        QTest::newRow("3 then 5 bytes in order")
            << QString() << QList<Step>{{"a.log", true, "abc", R}, {"a.log", true, "defgh", R}}
            << QStringList{"a.log=abcdefgh"};
        QTest::newRow("switch off: no file is made")
            << QString() << QList<Step>{{"a.log", false, "abc", I}}
            << QStringList{"a.log=<missing>"};
        QTest::newRow("switch off leaves an existing file alone")
            << "a.log" << QList<Step>{{"a.log", false, "abc", I}} << QStringList{"a.log=old"};
        QTest::newRow("pause and resume continue the file without the paused bytes")
            << QString()
            << QList<Step>{{"a.log", true, "12", R},
                           {"a.log", false, "xx", P},
                           {"a.log", false, "yy", P},
                           {"a.log", true, "34", R}}
            << QStringList{"a.log=1234"};
        QTest::newRow("path change while recording moves to the new file, emptied")
            << "b.log" << QList<Step>{{"a.log", true, "11", R}, {"b.log", true, "22", R}}
            << QStringList{"a.log=11", "b.log=22"};
        QTest::newRow("path change while paused closes the old file only")
            << QString() << QList<Step>{{"a.log", true, "11", R}, {"b.log", false, "22", I}}
            << QStringList{"a.log=11", "b.log=<missing>"};
        QTest::newRow("path change while idle is only remembered")
            << QString() << QList<Step>{{"a.log", false, "11", I}, {"b.log", true, "22", R}}
            << QStringList{"a.log=<missing>", "b.log=22"};
        QTest::newRow("letter case counts as a change")
            << QString() << QList<Step>{{"log.bin", true, "11", R}, {"LOG.bin", true, "22", R}}
            << QStringList{"log.bin=11", "LOG.bin=22"};
        QTest::newRow("empty path fails once, a valid path then records")
            << QString()
            << QList<Step>{{"", true, "xx", F, true}, {"", true, "xx", F}, {"a.log", true, "yy", R}}
            << QStringList{"a.log=yy"};
        QTest::newRow("missing folder")
            << QString()
            << QList<Step>{{"none/a.log", true, "xx", F, true}, {"a.log", true, "yy", R}}
            << QStringList{"none=<missing>", "a.log=yy"};
        QTest::newRow("path under a regular file")
            << "plain" << QList<Step>{{"plain/a.log", true, "xx", F, true}}
            << QStringList{"plain=old"};
        QTest::newRow("failed, then switched off and on: tried afresh")
            << QString()
            << QList<Step>{{"none/a.log", true, "xx", F, true},
                           {"none/a.log", false, "", I},
                           {"none/a.log", true, "yy", F, true}}
            << QStringList{"none=<missing>"};
        // A disk that fills: the first write that fails says so, and the next path works.
        QTest::newRow("full disk") << QString()
                                   << QList<Step>{{kFull, true, "", R},
                                                  {kFull, true, "xx", F, true},
                                                  {kFull, true, "yy", F},
                                                  {"a.log", true, "zz", R}}
                                   << QStringList{"a.log=zz"};
    }
    void StateTable() {
        QFETCH(QString, preexisting);
        QFETCH(QList<Step>, steps);
        QFETCH(QStringList, files);
        if (std::any_of(steps.cbegin(), steps.cend(),
                        [](const Step& step) { return step.strPath == kFull; })) {
            VEXLIN_SKIP_WITHOUT_FULL_DEVICE();
        }

        if (!preexisting.isEmpty()) {
            QVERIFY(WriteWholeFile(m_dir.filePath(preexisting), "old"));
        }
        CTrafficLog log;
        for (qsizetype i = 0; i < steps.size(); ++i) {
            const Step& step = steps[i];
            const bool bFailed = Deliver(log, step.strPath, step.bRecord, step.bytes);
            QVERIFY2(bFailed == step.bFails, qPrintable(QString::number(i)));
            QVERIFY2(log.GetState() == step.expected, qPrintable(QString::number(i)));
            QCOMPARE(log.GetPath(), Path(step.strPath).toStdString());
        }
        for (const QString& entry : files) {
            const QString strName = entry.section(QLatin1Char('='), 0, 0);
            const QByteArray expected = entry.section(QLatin1Char('='), 1).toLatin1();
            QCOMPARE(ReadWholeFile(m_dir.filePath(strName)), expected);
        }
        // Nothing lands anywhere else.
        QStringList expectedNames;
        for (const QString& entry : files) {
            if (!entry.endsWith(QStringLiteral("<missing>"))) {
                expectedNames << entry.section(QLatin1Char('='), 0, 0);
            }
        }
        expectedNames.sort();
        QCOMPARE(m_dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
                 expectedNames);
    }

    // Each delivery is on disk when Log returns, through the one descriptor opened at the start.
    void FileStaysOpenAndIsFlushed() {
        const QString path = m_dir.filePath(QStringLiteral("a.log"));
        CTrafficLog log;
        QVERIFY(!Deliver(log, path, true, "one"));
        QCOMPARE(ReadWholeFile(path), QByteArray("one"));
        QCOMPARE(OpenDescriptors(path), 1);

        // The open file follows its inode: a reopen by name would start a new file here.
        const QString moved = m_dir.filePath(QStringLiteral("moved.log"));
        QVERIFY(QFile::rename(path, moved));
        Deliver(log, path, true, "two");
        QCOMPARE(ReadWholeFile(moved), QByteArray("onetwo"));
        QVERIFY(!QFile::exists(path));

        log.Close();
        QCOMPARE(OpenDescriptors(moved), 0);
        QVERIFY(log.GetState() == State::Idle);
    }

    void PathChangeClosesTheOldFile() {
        const QString first = m_dir.filePath(QStringLiteral("a.log"));
        CTrafficLog log;
        Deliver(log, first, true, "1");
        Deliver(log, QStringLiteral("b.log"), false, "2");
        QCOMPARE(OpenDescriptors(first), 0);
    }

    // A failed open is not retried while the path stays the same, even once it would work.
    void FailedStaysFailedUntilThePathChanges() {
        CTrafficLog log;
        QVERIFY(Deliver(log, QStringLiteral("later/a.log"), true, "xx"));
        QVERIFY(log.GetState() == State::Failed);
        QVERIFY(m_dir.mkdir(QStringLiteral("later")));
        QVERIFY(!Deliver(log, QStringLiteral("later/a.log"), true, "yy"));
        QVERIFY(log.GetState() == State::Failed);
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("later/a.log"))));

        Deliver(log, QStringLiteral("later/b.log"), true, "zz");
        Deliver(log, QStringLiteral("later/a.log"), true, "ww");
        QCOMPARE(ReadWholeFile(m_dir.filePath(QStringLiteral("later/b.log"))), QByteArray("zz"));
        QCOMPARE(ReadWholeFile(m_dir.filePath(QStringLiteral("later/a.log"))), QByteArray("ww"));
    }

    // A write that failed (the disk filled) keeps what reached the file; once room is made and
    // the switch was off, at a delivery or between deliveries, the log continues that file after
    // its bytes, as a paused log does. Until then nothing more is recorded, room or not.
    void WriteFailureContinuesTheFileOnceSwitchedOffAndOn_data() {
        QTest::addColumn<bool>("offAtDelivery"); // otherwise between deliveries (Follow)
        QTest::addColumn<bool>("onAtDelivery");
        QTest::newRow("off and on at deliveries") << true << true;
        QTest::newRow("off and on between deliveries") << false << false;
        QTest::newRow("off between deliveries, on at one") << false << true;
    }
    void WriteFailureContinuesTheFileOnceSwitchedOffAndOn() {
        QFETCH(bool, offAtDelivery);
        QFETCH(bool, onAtDelivery);
        const QString path = m_dir.filePath(QStringLiteral("a.log"));
        CTrafficLog log;
        QVERIFY(!Deliver(log, path, true, "12345"));
        {
            const CFileSizeLimit roomFor(8);
            QVERIFY(roomFor.IsSet());
            QVERIFY(Deliver(log, path, true, "678xyz"));
            QCOMPARE(log.GetFailure().nError, EFBIG);
            QCOMPARE(log.GetLastWritten(), 3u);
        }
        QVERIFY(log.GetState() == State::Failed);
        QCOMPARE(OpenDescriptors(path), 1);
        QVERIFY(!Deliver(log, path, true, "lost"));
        QCOMPARE(ReadWholeFile(path), QByteArray("12345678"));

        if (offAtDelivery) {
            QVERIFY(!Deliver(log, path, false, "paused"));
        } else {
            log.Follow(false);
        }
        QVERIFY(log.GetState() == State::Paused);
        QCOMPARE(log.GetFailure().nError, 0);
        if (!onAtDelivery) {
            log.Follow(true);
        }
        QVERIFY(!Deliver(log, path, true, "9A"));

        QVERIFY(log.GetState() == State::Recording);
        QCOMPARE(ReadWholeFile(path), QByteArray("123456789A"));
        QCOMPARE(log.GetLength(), 10u);
        QCOMPARE(log.GetLastWritten(), 2u);
    }

    void PathThatIsADirectory() {
        CTrafficLog log;
        QVERIFY(log.Log(ToBuffer("xx"), m_dir.path().toStdString(), true));
        QVERIFY(log.GetState() == State::Failed);
        QCOMPARE(m_dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    // What failed and the system's reason, for paths that fail also for root.
    void FailureSaysWhy_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("opening");
        QTest::addColumn<int>("error");
        QTest::newRow("empty path") << "" << true << ENOENT;
        QTest::newRow("missing folder") << "none/a.log" << true << ENOENT;
        QTest::newRow("a folder") << "/" << true << EISDIR;
        QTest::newRow("under a regular file") << "plain/a.log" << true << ENOTDIR;
        QTest::newRow("full disk") << kFull << false << ENOSPC;
        QTest::newRow("folder this user may not write") << "locked/a.log" << true << EACCES;
    }
    void FailureSaysWhy() {
        QFETCH(QString, path);
        QFETCH(bool, opening);
        QFETCH(int, error);
        if (error == EACCES) {
            VEXLIN_SKIP_AS_ROOT();
        }
        if (path == kFull) {
            VEXLIN_SKIP_WITHOUT_FULL_DEVICE();
        }
        QVERIFY(WriteWholeFile(m_dir.filePath(QStringLiteral("plain")), "old"));
        QVERIFY(m_dir.mkdir(QStringLiteral("locked")));
        QVERIFY(QFile::setPermissions(m_dir.filePath(QStringLiteral("locked")),
                                      QFile::ReadOwner | QFile::ExeOwner));
        CTrafficLog log;

        QVERIFY(Deliver(log, path, true, "xx"));

        QCOMPARE(log.GetFailure().bOpening, opening);
        QCOMPARE(log.GetFailure().nError, error);
        // Reported once; a change of path clears it.
        QVERIFY(!Deliver(log, path, true, "yy"));
        QVERIFY(!Deliver(log, QStringLiteral("ok.log"), true, "zz"));
        QCOMPARE(log.GetFailure().nError, 0);
        QVERIFY(log.GetState() == State::Recording);
    }

    // A named pipe that no one reads must not hold the window: the open fails at once.
    void PipeWithoutReaderFailsAtOnce() {
        const QString pipe = m_dir.filePath(QStringLiteral("pipe"));
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        CTrafficLog log;
        QVERIFY(Deliver(log, pipe, true, "xx"));
        QVERIFY(log.GetFailure().bOpening);
        QCOMPARE(log.GetFailure().nError, ENXIO);
    }

    // The two directions are separate logs: moving one leaves the other in its file.
    void DirectionsAreIndependent() {
        CTrafficLog rx;
        CTrafficLog tx;
        Deliver(rx, QStringLiteral("rx.log"), true, "r1");
        Deliver(tx, QStringLiteral("tx.log"), true, "t1");
        Deliver(tx, QStringLiteral("tx2.log"), true, "t2");
        Deliver(rx, QStringLiteral("rx.log"), true, "r2");
        Deliver(rx, QStringLiteral("rx.log"), false, "r3");
        Deliver(tx, QStringLiteral("tx2.log"), true, "t3");
        QCOMPARE(ReadWholeFile(m_dir.filePath(QStringLiteral("rx.log"))), QByteArray("r1r2"));
        QCOMPARE(ReadWholeFile(m_dir.filePath(QStringLiteral("tx.log"))), QByteArray("t1"));
        QCOMPARE(ReadWholeFile(m_dir.filePath(QStringLiteral("tx2.log"))), QByteArray("t2t3"));
        QVERIFY(rx.GetState() == State::Paused);
        QVERIFY(tx.GetState() == State::Recording);
    }

    // A regular file that the other direction has open is refused by any of its names, before
    // anything is opened; a device both may share. The log asks only when it would open a file.
    void FileOfTheOtherDirectionIsRefused_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("hardLink"); // second is made a hard link to first
        QTest::addColumn<bool>("refused");
        QTest::newRow("the same name") << "both.log"
                                       << "both.log" << false << true;
        QTest::newRow("a hard link") << "both.log"
                                     << "link.log" << true << true;
        QTest::newRow("another file") << "rx.log"
                                      << "tx.log" << false << false;
        QTest::newRow("a device") << kFull << kFull << false << false;
    }
    void FileOfTheOtherDirectionIsRefused() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, hardLink);
        QFETCH(bool, refused);
        const bool bDevice = first == kFull;
        if (bDevice) {
            VEXLIN_SKIP_WITHOUT_FULL_DEVICE();
        }
        // The test's full device takes no bytes: its row delivers none.
        const auto bytes = [bDevice](const char* pszBytes) {
            return ToBuffer(bDevice ? QByteArray() : QByteArray(pszBytes));
        };
        CTrafficLog rx;
        CTrafficLog tx;
        int nAsked = 0;
        // What the page asks: whether the other log has the file open.
        const auto heldBy = [&nAsked](const CTrafficLog& other, EFileRole role) {
            return [&nAsked, &other, role](const std::string& strPath) {
                ++nAsked;
                const std::optional<SFileIdentity> open = other.OpenIdentity();
                return open ? FindClaim({{role, *open}}, strPath) : EFileRole::None;
            };
        };
        const CTrafficLog::TakenCheck rxHolds = heldBy(rx, EFileRole::ReceiveLog);
        const CTrafficLog::TakenCheck txHolds = heldBy(tx, EFileRole::TransmitLog);
        QVERIFY(!rx.Log(bytes("r1"), Path(first).toStdString(), true, txHolds));
        if (hardLink) {
            QCOMPARE(::link(QFile::encodeName(Path(first)).constData(),
                            QFile::encodeName(Path(second)).constData()),
                     0);
        }

        QCOMPARE(tx.Log(bytes("t1"), Path(second).toStdString(), true, rxHolds), refused);
        QVERIFY(tx.GetFailure().takenBy == (refused ? EFileRole::ReceiveLog : EFileRole::None));
        QCOMPARE(tx.GetFailure().nError, refused ? EBUSY : 0);
        QVERIFY(!rx.Log(bytes("r2"), Path(first).toStdString(), true, txHolds));
        QVERIFY(!tx.Log(bytes("t2"), Path(second).toStdString(), true, rxHolds));
        QCOMPARE(nAsked, 2);
        // The refused direction wrote nothing over the first's bytes.
        if (refused) {
            QCOMPARE(ReadWholeFile(Path(first)), QByteArray("r1r2"));
        } else if (!bDevice) {
            QCOMPARE(ReadWholeFile(Path(second)), QByteArray("t1t2"));
        }
    }

    // Raw bytes: every value, no translation of line ends.
    void BytesAreWrittenExactly() {
        const QByteArray all = SteppedBytes(256) + "\r\n\n\r";
        CTrafficLog log;
        Deliver(log, QStringLiteral("raw.bin"), true, all);
        QCOMPARE(ReadWholeFile(m_dir.filePath(QStringLiteral("raw.bin"))), all);
    }
};

VEXLIN_TEST_MAIN(TestTrafficLog)
#include "tst_trafficlog.moc"
