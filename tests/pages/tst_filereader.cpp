#include "support/testmain.h"

#include "common/bytebuffer.h"
#include "pages/filereader.h"
#include "support/normaluser.h"
#include "support/testbytes.h"
#include "support/testfiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(EFileRead)

namespace {

// The path of what a row's file column names, made in dir: "" a file with contents, "<missing>"
// none, "<fifo>" a pipe, "<dir>" a folder, "<link>" a link to a file with contents, "<dangling>"
// a link to nothing, "<loop>" a link to itself, "<long>" a name longer than the system allows,
// anything else a path of the system. Empty when it could not be made.
QString MakeFile(const QTemporaryDir& dir, const QString& file, const QByteArray& contents) {
    if (file.isEmpty()) {
        const QString path = dir.filePath(QStringLiteral("data.bin"));
        return WriteWholeFile(path, contents) ? path : QString();
    }
    if (file == QStringLiteral("<missing>")) {
        return dir.filePath(QStringLiteral("none.bin"));
    }
    if (file == QStringLiteral("<fifo>")) {
        const QString path = dir.filePath(QStringLiteral("fifo"));
        return mkfifo(path.toLocal8Bit().constData(), 0600) == 0 ? path : QString();
    }
    if (file == QStringLiteral("<dir>")) {
        return dir.path();
    }
    if (file == QStringLiteral("<link>")) {
        const QString target = dir.filePath(QStringLiteral("target.bin"));
        const QString path = dir.filePath(QStringLiteral("link"));
        return WriteWholeFile(target, contents) && QFile::link(target, path) ? path : QString();
    }
    if (file == QStringLiteral("<dangling>") || file == QStringLiteral("<loop>")) {
        const QString path = dir.filePath(QStringLiteral("link"));
        const QByteArray target =
            file == QStringLiteral("<loop>") ? QFile::encodeName(path) : QByteArray("nowhere.bin");
        return symlink(target.constData(), QFile::encodeName(path).constData()) == 0 ? path
                                                                                     : QString();
    }
    if (file == QStringLiteral("<unreadable>")) {
        const QString path = dir.filePath(QStringLiteral("secret.bin"));
        return WriteWholeFile(path, contents) && QFile::setPermissions(path, QFile::WriteOwner)
                   ? path
                   : QString();
    }
    if (file == QStringLiteral("<long>")) {
        return dir.filePath(QString(300, QLatin1Char('n')));
    }
    return file;
}

} // namespace

class TestFileReader : public QObject {
    Q_OBJECT

private slots:
    // A file is given by its contents, or by a name (MakeFile).
    void Read_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<uint>("limit");
        QTest::addColumn<EFileRead>("result");
        QTest::addColumn<QByteArray>("bytes");

        QByteArray big(3 * 1024 * 1024 + 17, '\0');
        for (qsizetype i = 0; i < big.size(); ++i) {
            big[i] = static_cast<char>(i % 251);
        }
        const QByteArray all = QByteArray("\x00\x01\r\n\xFF", 5);
        QTest::newRow("small") << "" << all << 100u << EFileRead::Read << all;
        QTest::newRow("empty") << "" << QByteArray() << 100u << EFileRead::Read << QByteArray();
        QTest::newRow("several blocks") << "" << big << 0xFFFFFFFFu << EFileRead::Read << big;
        QTest::newRow("exactly the limit") << "" << all << 5u << EFileRead::Read << all;
        QTest::newRow("one byte over the limit")
            << "" << all << 4u << EFileRead::TooLarge << QByteArray();
        QTest::newRow("missing file")
            << "<missing>" << QByteArray() << 100u << EFileRead::Failed << QByteArray();
        QTest::newRow("pipe") << "<fifo>" << QByteArray() << 100u << EFileRead::NotAFile
                              << QByteArray();
        QTest::newRow("directory")
            << "<dir>" << QByteArray() << 100u << EFileRead::NotAFile << QByteArray();
        QTest::newRow("endless device")
            << "/dev/zero" << QByteArray() << 100u << EFileRead::NotAFile << QByteArray();
        QTest::newRow("empty device")
            << "/dev/null" << QByteArray() << 100u << EFileRead::NotAFile << QByteArray();
        QTest::newRow("link to a file") << "<link>" << all << 100u << EFileRead::Read << all;
        // A file whose size says 0 but that holds more: reading goes by what is there, and the
        // limit still holds.
        QTest::newRow("more than its size says, over the limit")
            << "/proc/self/maps" << QByteArray() << 10u << EFileRead::TooLarge << QByteArray();
    }
    void Read() {
        QFETCH(QString, file);
        QFETCH(QByteArray, contents);
        QFETCH(uint, limit);
        QFETCH(EFileRead, result);
        QFETCH(QByteArray, bytes);

        QTemporaryDir dir;
        const QString path = MakeFile(dir, file, contents);
        QVERIFY(!path.isEmpty());
        CByteBuffer buffer;
        QCOMPARE(ReadFileBytes(path, limit, &buffer), result);
        QCOMPARE(BufferBytes(&buffer), bytes);
    }

    // A file that cannot be opened, or whose read fails, is a failure with the system's reason,
    // for the whole file and for its head alike, and nothing of it is kept.
    void Failure_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("error");
        QTest::newRow("missing file") << "<missing>" << ENOENT;
        QTest::newRow("link to nothing") << "<dangling>" << ENOENT;
        QTest::newRow("link to itself") << "<loop>" << ELOOP;
        QTest::newRow("name too long") << "<long>" << ENAMETOOLONG;
        // Its first bytes are addresses that nothing is mapped at: the read fails.
        QTest::newRow("read error") << "/proc/self/mem" << EIO;
        QTest::newRow("not readable by this user") << "<unreadable>" << EACCES;
    }
    void Failure() {
        QFETCH(QString, file);
        QFETCH(int, error);
        if (error == EACCES) {
            VEXLIN_SKIP_AS_ROOT();
        }

        QTemporaryDir dir;
        const QString path = MakeFile(dir, file, QByteArray());
        QVERIFY(!path.isEmpty());
        CByteBuffer buffer;
        int nError = 0;
        QCOMPARE(ReadFileBytes(path, 100u, &buffer, {}, &nError), EFileRead::Failed);
        QCOMPARE(nError, error);
        QVERIFY(buffer.IsEmpty());

        std::uint64_t nLength = 7;
        nError = 0;
        QCOMPARE(ReadFileHead(path, 10u, &buffer, &nLength, &nError), EFileRead::Failed);
        QCOMPARE(nError, error);
        QVERIFY(buffer.IsEmpty());
        QCOMPARE(nLength, std::uint64_t{0});
    }

    // The head of a file, and the length of all of it. A sparse file of 5 GiB shows that the
    // rest is not read: it would not fit in the buffer.
    void ReadHead_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<qint64>("sparseLength"); // > 0: the contents, then zeros up to it
        QTest::addColumn<uint>("count");
        QTest::addColumn<EFileRead>("result");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("length");

        const QByteArray all = QByteArray("\x00\x01\r\n\xFF", 5);
        const qint64 nHuge = qint64{5} * 1024 * 1024 * 1024;
        QTest::newRow("shorter than the head")
            << "" << all << qint64{0} << 10u << EFileRead::Read << all << qint64{5};
        QTest::newRow("exactly the head")
            << "" << all << qint64{0} << 5u << EFileRead::Read << all << qint64{5};
        QTest::newRow("longer than the head")
            << "" << all << qint64{0} << 2u << EFileRead::Read << all.left(2) << qint64{5};
        QTest::newRow("no head") << "" << all << qint64{0} << 0u << EFileRead::Read << QByteArray()
                                 << qint64{5};
        QTest::newRow("5 GiB") << "" << all << nHuge << 7u << EFileRead::Read
                               << all + QByteArray(2, '\0') << nHuge;
        QTest::newRow("missing file") << "<missing>" << QByteArray() << qint64{0} << 10u
                                      << EFileRead::Failed << QByteArray() << qint64{0};
        QTest::newRow("pipe") << "<fifo>" << QByteArray() << qint64{0} << 10u << EFileRead::NotAFile
                              << QByteArray() << qint64{0};
        QTest::newRow("endless device") << "/dev/zero" << QByteArray() << qint64{0} << 10u
                                        << EFileRead::NotAFile << QByteArray() << qint64{0};
    }
    void ReadHead() {
        QFETCH(QString, file);
        QFETCH(QByteArray, contents);
        QFETCH(qint64, sparseLength);
        QFETCH(uint, count);
        QFETCH(EFileRead, result);
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, length);

        QTemporaryDir dir;
        const QString path = MakeFile(dir, file, contents);
        QVERIFY(!path.isEmpty());
        if (sparseLength > 0) {
            QVERIFY(QFile::resize(path, sparseLength));
        }
        CByteBuffer buffer;
        std::uint64_t nLength = 99;
        QCOMPARE(ReadFileHead(path, count, &buffer, &nLength), result);
        QCOMPARE(BufferBytes(&buffer), bytes);
        QCOMPARE(nLength, static_cast<std::uint64_t>(length));
    }

    // A large file is read in large blocks, and each block is told as it comes in.
    void ReadTellsEachBlock() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("three blocks.bin"));
        const QByteArray bytes = SteppedBytes((3 << 20) + 5, 1, 7);
        QVERIFY(WriteWholeFile(path, bytes));
        CByteBuffer buffer;
        QList<std::uint32_t> told;
        QCOMPARE(ReadFileBytes(path, 0xFFFFFFFFu, &buffer,
                               [&told](std::uint32_t nRead) { told << nRead; }),
                 EFileRead::Read);
        QCOMPARE(BufferBytes(&buffer), bytes);
        QCOMPARE(told, (QList<std::uint32_t>{1u << 20, 2u << 20, 3u << 20, (3u << 20) + 5}));
    }

    // What the system shows as an empty file may still hold bytes; they are all read.
    void ReadsPastASizeOfZero() {
        CByteBuffer buffer;
        QCOMPARE(ReadFileBytes(QStringLiteral("/proc/self/maps"), 0xFFFFFFFFu, &buffer),
                 EFileRead::Read);
        QVERIFY(buffer.GetLength() > 0);
    }
};

VEXLIN_TEST_MAIN(TestFileReader)
#include "tst_filereader.moc"
