/*
 * Runs WriteFileBytes against real files, each test in a QTemporaryDir of its own. No value back
 * means the bytes were saved; a value is the text that says why they were not. A slot with a
 * partner named the same plus _data runs once per row, so the column names and types there must
 * match the QFETCH lines. Successful saves are checked by reading the file back, refused ones also
 * by checking that what stood there before is unharmed.
 */
#include "support/testmain.h"

#include "common/bytebuffer.h"
#include "pages/filewriter.h"
#include "support/filesizelimit.h"
#include "support/fulldevice.h"
#include "support/normaluser.h"
#include "support/testbytes.h"
#include "support/testfiles.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstring>

#include <sys/stat.h>

// Writing bytes to a file as they are, with the reason when it cannot be done.
class TestFileWriter : public QObject {
    Q_OBJECT

private slots:
    void writes_data() {
        QTest::addColumn<QByteArray>("before"); // "<missing>": no file yet
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("new file") << QByteArray("<missing>") << SteppedBytes(300, 5, 3);
        // The 7 new bytes replace 1000 old ones; a writer that did not cut the file would leave
        // 993 of them behind.
        QTest::newRow("longer file is replaced whole")
            << QByteArray(1000, 'x') << QByteArray("short\r\n");
        // The explicit length 6 is needed: read as a plain C string, the literal would end at its
        // zero, after 3 bytes.
        QTest::newRow("line ends and zeros kept")
            << QByteArray("<missing>") << QByteArray("\r\n\n\0\r\x1a", 6);
    }
    void writes() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.bin"));
        if (before != "<missing>") {
            QVERIFY(WriteWholeFile(path, before));
        }
        const CByteBuffer buffer = ToBuffer(bytes);

        QCOMPARE(WriteFileBytes(path, &buffer), std::optional<QString>());

        QCOMPARE(ReadWholeFile(path), bytes);
        // Nothing is left beside the file.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"out.bin"});
    }

    void noBytesMakeAnEmptyFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("empty.bin"));
        QVERIFY(WriteWholeFile(path, QByteArray("old")));
        // A null buffer counts as zero bytes to save, not as an error: the 3 old bytes go and an
        // empty file remains.
        QCOMPARE(WriteFileBytes(path, nullptr), std::optional<QString>());
        QCOMPARE(ReadWholeFile(path), QByteArray());
    }

    // Root may write anywhere, so the failures are ones that stop anyone.
    void failuresGiveTheReason_data() {
        QTest::addColumn<QString>("where");
        // Paths are relative to the folder the test fills with "plain", "folder" and "locked";
        // "missing" is never created, which is what makes its row fail.
        QTest::newRow("below a regular file") << "plain/out.bin";
        QTest::newRow("a folder") << "folder";
        QTest::newRow("missing folder") << "missing/out.bin";
        QTest::newRow("folder this user may not write") << "locked/out.bin";
    }
    void failuresGiveTheReason() {
        QFETCH(QString, where);
        if (where.startsWith(QStringLiteral("locked/"))) {
            VEXLIN_SKIP_AS_ROOT();
        }
        QTemporaryDir dir;
        QVERIFY(WriteWholeFile(dir.filePath(QStringLiteral("plain")), QByteArray("keep")));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("locked")));
        // Read and execute without write: no file can be created inside, yet the check below can
        // still list the folder.
        QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("locked")),
                                      QFile::ReadOwner | QFile::ExeOwner));
        const CByteBuffer buffer = ToBuffer(QByteArray("abc"));

        const std::optional<QString> reason = WriteFileBytes(dir.filePath(where), &buffer);

        QVERIFY(reason.has_value());
        QVERIFY(!reason->isEmpty());
        if (where.startsWith(QStringLiteral("locked/"))) {
            // The reason must carry the system's own error text, so a general "cannot save" would
            // not pass.
            QVERIFY2(reason->contains(QString::fromLocal8Bit(std::strerror(EACCES))),
                     qPrintable(*reason));
            QCOMPARE(QDir(dir.filePath(QStringLiteral("locked"))).entryList(QDir::Files),
                     QStringList());
        }
        // Checked for every row, as a failed save must not touch its neighbours either.
        QCOMPARE(ReadWholeFile(dir.filePath(QStringLiteral("plain"))), QByteArray("keep"));
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("folder"))).isDir());
    }

    // A disk that fills up during the save: the box must say so, and the old file stays.
    void aFileThatCannotGrowSaysWhy_data() {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("length");
        // Both numbers are bytes: here the save may write 1 of 3, in the next row 65536 of 307200,
        // so that it fails only after a good part is written.
        QTest::newRow("a few bytes") << 1 << 3;
        QTest::newRow("more than a write buffer") << 64 * 1024 << 300 * 1024;
    }
    void aFileThatCannotGrowSaysWhy() {
        QFETCH(int, limit);
        QFETCH(int, length);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.bin"));
        // Written before the limit is set, since these 4 bytes would already exceed the limit of 1
        // in the first row.
        QVERIFY(WriteWholeFile(path, QByteArray("keep")));
        const CByteBuffer buffer = ToBuffer(SteppedBytes(length));

        // Declared outside the block so that it outlives fileLimit, which is gone before the
        // checks below run.
        std::optional<QString> reason;
        {
            const CFileSizeLimit fileLimit(static_cast<rlim_t>(limit));
            QVERIFY(fileLimit.IsSet());
            reason = WriteFileBytes(path, &buffer);
        }

        QVERIFY(reason.has_value());
        QVERIFY2(reason->contains(QString::fromLocal8Bit(std::strerror(EFBIG))),
                 qPrintable(*reason));
        QCOMPARE(ReadWholeFile(path), QByteArray("keep"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"out.bin"});
    }

    // Saving over a pipe or a device would put a file in its place (root may do that even in
    // /dev), and opening a pipe waits for a reader: both stay as they are and the save is refused.
    // The device is the test's own, so that a save that went wrong cannot replace one of the
    // machine's.
    void thingsThatAreNotFilesStay_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("a pipe") << "pipe";
        QTest::newRow("a link to a pipe") << "link";
        QTest::newRow("a link to a device") << "device";
    }
    void thingsThatAreNotFilesStay() {
        QFETCH(QString, where);
        if (where == "device") {
            VEXLIN_SKIP_WITHOUT_FULL_DEVICE();
        }
        QTemporaryDir dir;
        const QString pipe = dir.filePath(QStringLiteral("pipe"));
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QVERIFY(QFile::link(pipe, dir.filePath(QStringLiteral("link"))));
        // The device link is made in every row when there is a device, not just in its own, so the
        // count at the end depends on bDevice and not on the row.
        const bool bDevice = !FullDevicePath().isEmpty();
        QVERIFY(!bDevice || QFile::link(FullDevicePath(), dir.filePath(QStringLiteral("device"))));
        const CByteBuffer buffer = ToBuffer(QByteArray("abc"));

        const std::optional<QString> reason = WriteFileBytes(dir.filePath(where), &buffer);

        QCOMPARE(reason, std::optional<QString>(QStringLiteral(
                             "It is not a file: folders, pipes and devices cannot be saved to.")));
        const QFileInfo pipeInfo(pipe);
        QVERIFY(!pipeInfo.isFile() && pipeInfo.exists());
        // A save that put a new file in place of the link would leave the pipe intact, so the link
        // itself is checked too.
        QCOMPARE(QFileInfo(dir.filePath(where)).isSymLink(), where != "pipe");
        QVERIFY(!bDevice || !QFileInfo(FullDevicePath()).isFile());
        // QDir::System is needed because Qt lists pipes and devices under it, not under Files. The
        // pipe and its link make 2, the device link 3; a leftover temporary file would raise the
        // count.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System).size(), bDevice ? 3 : 2);
    }
};

VEXLIN_TEST_MAIN(TestFileWriter)
#include "tst_filewriter.moc"
