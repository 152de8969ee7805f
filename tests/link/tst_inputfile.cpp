/*
 * Drives CInputFile against real entries of the file system: regular files, a folder, pipes, a
 * socket and a device. MakeFile turns a row's word into a path, Open is called on it, and the
 * result, error, kind and length are compared before ReadToEnd drains what was opened. The other
 * tests cover a pipe whose writer comes from a second thread, reads at an offset, and the file's
 * state after it was cut short while open.
 */
#include "support/testmain.h"

#include "link/inputfile.h"
#include "support/testfiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

Q_DECLARE_METATYPE(CInputFile::EOpen)
Q_DECLARE_METATYPE(EInputKind)

namespace {

using EOpen = CInputFile::EOpen;

const QByteArray kContents("0123456789");

// The path of what a row's file column names, made in dir: "file" a file with kContents,
// "empty" an empty file, "missing" none, "folder" a folder, "pipe" a named pipe, "socket" a
// socket, "" no path, anything else a path of the system. Empty when it could not be made.
QString MakeFile(const QTemporaryDir& dir, const QString& strFile) {
    const QString strPath = dir.filePath(strFile);
    if (strFile == QLatin1String("file") || strFile == QLatin1String("empty")) {
        return WriteWholeFile(strPath, strFile == QLatin1String("file") ? kContents : QByteArray())
                   ? strPath
                   : QString();
    }
    if (strFile == QLatin1String("missing")) {
        return strPath;
    }
    if (strFile == QLatin1String("folder")) {
        return dir.path();
    }
    if (strFile == QLatin1String("pipe")) {
        return ::mkfifo(QFile::encodeName(strPath).constData(), 0600) == 0 ? strPath : QString();
    }
    if (strFile == QLatin1String("socket")) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(strPath);
        // The name must be shorter than sun_path: the zeroed byte left after it ends the string.
        if (static_cast<std::size_t>(name.size()) >= sizeof(address.sun_path)) {
            return QString();
        }
        std::copy(name.cbegin(), name.cend(), address.sun_path);
        // If no socket can be had, bind fails on -1 and the empty string reports it. After a
        // successful bind the name stays in the folder although the descriptor is closed, and that
        // entry is all the row needs.
        const int hSocket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool bBound =
            ::bind(hSocket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
        ::close(hSocket);
        return bBound ? strPath : QString();
    }
    return strFile;
}

// Every byte that file gives from where it is, or "<failed>" after a read error.
QByteArray ReadToEnd(CInputFile& file) {
    QByteArray all;
    // A block smaller than kContents forces several reads: from a regular file the ten digits come
    // as 4, 4 and 2 bytes, then 0 ends the loop.
    char block[4];
    for (;;) {
        const std::optional<std::size_t> read = file.Read(block, sizeof(block));
        if (!read) {
            return "<failed>";
        }
        if (*read == 0) {
            return all;
        }
        all.append(block, static_cast<qsizetype>(*read));
    }
}

} // namespace

class TestInputFile : public QObject {
    Q_OBJECT

private slots:
    void Open_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("pipeWaitMs"); // -1: pipes are not read
        QTest::addColumn<EOpen>("result");
        QTest::addColumn<EInputKind>("kind");
        QTest::addColumn<int>("error");
        QTest::addColumn<QByteArray>("bytes");
        const EInputKind Regular = EInputKind::Regular;
        QTest::newRow("file") << "file" << -1 << EOpen::Opened << Regular << 0 << kContents;
        QTest::newRow("empty file")
            << "empty" << -1 << EOpen::Opened << Regular << 0 << QByteArray();
        QTest::newRow("file, pipes read")
            << "file" << 0 << EOpen::Opened << Regular << 0 << kContents;
        QTest::newRow("missing") << "missing" << -1 << EOpen::Failed << Regular << ENOENT
                                 << QByteArray();
        QTest::newRow("no path") << "" << -1 << EOpen::Failed << Regular << ENOENT << QByteArray();
        QTest::newRow("folder") << "folder" << -1 << EOpen::Refused << EInputKind::Folder << 0
                                << QByteArray();
        QTest::newRow("pipe, pipes not read")
            << "pipe" << -1 << EOpen::Refused << EInputKind::Pipe << 0 << QByteArray();
        QTest::newRow("pipe without a writer")
            << "pipe" << 20 << EOpen::TimedOut << EInputKind::Pipe << 0 << QByteArray();
        // The wait is for pipes alone: a device is refused in spite of it, and so is the socket
        // below.
        QTest::newRow("device") << "/dev/null" << 1000 << EOpen::Refused << EInputKind::Device << 0
                                << QByteArray();
        QTest::newRow("socket") << "socket" << 1000 << EOpen::Refused << EInputKind::Other << 0
                                << QByteArray();
    }
    void Open() {
        QFETCH(QString, file);
        QFETCH(int, pipeWaitMs);
        QFETCH(EOpen, result);
        QFETCH(EInputKind, kind);
        QFETCH(int, error);
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString strPath = MakeFile(dir, file);
        // An empty path is what the "no path" row asks for; in any other row it means that
        // MakeFile failed.
        QVERIFY(file.isEmpty() || !strPath.isEmpty());

        CInputFile input;
        // The table's -1 becomes an absent wait, as 0 is itself a wait and means that pipes are
        // read.
        const std::optional<int> wait =
            pipeWaitMs < 0 ? std::nullopt : std::optional<int>(pipeWaitMs);
        QCOMPARE(input.Open(QFile::encodeName(strPath).toStdString(), wait), result);
        QCOMPARE(input.IsOpen(), result == EOpen::Opened);
        QCOMPARE(input.Error(), error);
        // After a failed open the kind is not compared; the Regular in those rows only fills the
        // column.
        if (result != EOpen::Failed) {
            QCOMPARE(input.Kind(), kind);
        }
        if (result == EOpen::Opened) {
            QCOMPARE(input.Length(), static_cast<std::uint64_t>(bytes.size()));
            QCOMPARE(ReadToEnd(input), bytes);
        }
    }

    // The writer of a pipe begins once the pipe is opened; its bytes are read to its end.
    void PipeIsReadOnceItsWriterComes() {
        QTemporaryDir dir;
        const QString strPath = MakeFile(dir, QStringLiteral("pipe"));
        QVERIFY(!strPath.isEmpty());
        // A writer whose reader has gone would get SIGPIPE, which by default ends the whole
        // process. Ignored, it turns into a failed write.
        const auto previous = std::signal(SIGPIPE, SIG_IGN);
        std::thread writer([&strPath] {
            // Opening a pipe to write blocks until someone has it open for reading, so this thread
            // waits for the Open below or, if that fails, for the release further down.
            QFile end(strPath);
            if (end.open(QIODevice::WriteOnly)) {
                end.write(kContents);
            }
        });
        CInputFile input;
        const EOpen result = input.Open(QFile::encodeName(strPath).toStdString(), 10000);
        const QByteArray read = result == EOpen::Opened ? ReadToEnd(input) : QByteArray();
        // A pipe that was never opened must not leave the writer waiting.
        const int hRelease = ::open(QFile::encodeName(strPath).constData(), O_RDONLY | O_NONBLOCK);
        writer.join();
        ::close(hRelease);
        std::signal(SIGPIPE, previous);
        // The comparisons wait until the thread is joined: a failing one returns from the
        // function, and destroying a joinable std::thread ends the process.
        QCOMPARE(result, EOpen::Opened);
        QCOMPARE(input.Kind(), EInputKind::Pipe);
        QCOMPARE(read, kContents);
    }

    void ReadAtReadsFromTheOffset_data() {
        QTest::addColumn<quint64>("offset");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("start") << quint64{0} << QByteArray("0123");
        // Three of the four bytes asked for are left after offset 7, as 10 - 7 = 3.
        QTest::newRow("middle") << quint64{7} << QByteArray("789");
        QTest::newRow("end") << quint64{10} << QByteArray();
        // Past the end is no error: the read succeeds with 0 bytes, as at the end itself.
        QTest::newRow("beyond the end") << quint64{20} << QByteArray();
    }
    void ReadAtReadsFromTheOffset() {
        QFETCH(quint64, offset);
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        CInputFile input;
        QCOMPARE(input.Open(QFile::encodeName(MakeFile(dir, QStringLiteral("file"))).toStdString()),
                 EOpen::Opened);
        char block[4];
        const std::optional<std::size_t> read = input.ReadAt(block, sizeof(block), offset);
        QVERIFY(read);
        QCOMPARE(QByteArray(block, static_cast<qsizetype>(*read)), bytes);
        // Reads at an offset leave the file's own position alone.
        QCOMPARE(ReadToEnd(input), kContents);
    }

    // What the file is now, against what it was when opened: a change is seen on the handle.
    void NowSeesAChange() {
        QTemporaryDir dir;
        const QString strPath = MakeFile(dir, QStringLiteral("file"));
        CInputFile input;
        QCOMPARE(input.Open(QFile::encodeName(strPath).toStdString()), EOpen::Opened);
        // The cut is made by path while input stays open. Now must report 3 bytes, and Opened
        // still the 10 found at the start.
        QVERIFY(::truncate(QFile::encodeName(strPath).constData(), 3) == 0);
        const std::optional<struct stat> now = input.Now();
        QVERIFY(now);
        QCOMPARE(now->st_size, 3);
        QCOMPARE(input.Opened().st_size, kContents.size());
    }
};

VEXLIN_TEST_MAIN(TestInputFile)
#include "tst_inputfile.moc"
