#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <csignal>

#include <sys/stat.h>

namespace {

constexpr int kTimeoutMs = 20000;

// An X display number that no server serves here: its socket is not there.
const QString kDeadDisplay = QStringLiteral(":4999");

// Whether the process pid has a handler of its own for the signal (its "SigCgt" mask says so).
bool CatchesSignal(qint64 nPid, int nSignal) {
    QFile status(QStringLiteral("/proc/%1/status").arg(nPid));
    if (!status.open(QIODevice::ReadOnly)) {
        return false;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:")) {
            bool bNumber = false;
            const qulonglong nMask = line.mid(7).trimmed().toULongLong(&bNumber, 16);
            return bNumber && (nMask & (1ULL << (nSignal - 1))) != 0;
        }
    }
    return false;
}

} // namespace

// The program started for its window where it cannot have one, and ended by a signal.
class TestWindowStart : public QObject {
    Q_OBJECT

private slots:
    void withoutDisplaySaysSoAndExits_data();
    void withoutDisplaySaysSoAndExits();
    void signalEndsTheWindowInOrder_data();
    void signalEndsTheWindowInOrder();
};

void TestWindowStart::withoutDisplaySaysSoAndExits_data() {
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("seen");

    QTest::newRow("no display named") << QString() << QString() << "(DISPLAY is not set)";
    QTest::newRow("X asked for, no display named")
        << QStringLiteral("xcb") << QString() << "(DISPLAY is not set)";
    QTest::newRow("display without a server")
        << QString() << kDeadDisplay << QStringLiteral("(DISPLAY=%1)").arg(kDeadDisplay);
}

void TestWindowStart::withoutDisplaySaysSoAndExits() {
    QFETCH(QString, platform);
    QFETCH(QString, display);
    QFETCH(QString, seen);
    // With this socket present the last row might reach a real server, and the child could open
    // its window and stay.
    if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X4999"))) {
        QSKIP("a display :4999 exists on this machine");
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Cleared first, so the session running the test cannot lend the child a display. Only what a
    // row names is put back: an empty string means unset, not set to nothing.
    for (const char* pszName : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        environment.remove(QString::fromLatin1(pszName));
    }
    if (!platform.isEmpty()) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    }
    if (!display.isEmpty()) {
        environment.insert(QStringLiteral("DISPLAY"), display);
    }
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VEXLIN_PROGRAM), QStringList{});
    // If the wait fails the test returns here, and the QProcess destructor kills a child still
    // running.
    QVERIFY2(program.waitForFinished(kTimeoutMs), "the program did not end");

    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    QCOMPARE(program.readAllStandardOutput(), QByteArray());
    const QString error = QString::fromLocal8Bit(program.readAllStandardError());
    // One newline in all, and it is the last character: the message is one complete line.
    QCOMPARE(error.count(QLatin1Char('\n')), 1);
    QVERIFY2(error.endsWith(QLatin1Char('\n')), qPrintable(error));
    QVERIFY2(error.startsWith(QStringLiteral("vexlin: needs a graphical display")),
             qPrintable(error));
    QVERIFY2(error.contains(seen), qPrintable(error));
}

void TestWindowStart::signalEndsTheWindowInOrder_data() {
    QTest::addColumn<int>("nSignal");
    QTest::addColumn<bool>("bPipeAsSettings");
    QTest::newRow("SIGTERM, settings a named pipe") << SIGTERM << true;
    QTest::newRow("SIGHUP, settings a named pipe") << SIGHUP << true;
    QTest::newRow("SIGTERM") << SIGTERM << false;
}

// The built program on a display of its own (offscreen), with settings of its own. A named pipe
// as its settings file does not keep it from coming up (it used to wait for a writer for ever,
// without a window); once it is up, the signal ends it in order, with status 0.
void TestWindowStart::signalEndsTheWindowInOrder() {
    QFETCH(int, nSignal);
    QFETCH(bool, bPipeAsSettings);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString strConfig = home.filePath(QStringLiteral("config"));
    const QString strRuntime = home.filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(strConfig + QStringLiteral("/Quorvane Systems")));
    QVERIFY(QDir().mkpath(strRuntime));
    QVERIFY(
        QFile::setPermissions(strRuntime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray settings =
        QFile::encodeName(strConfig + QStringLiteral("/Quorvane Systems/Vexlin.conf"));
    QVERIFY(!bPipeAsSettings || ::mkfifo(settings.constData(), 0600) == 0);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), strConfig);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), strRuntime);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VEXLIN_PROGRAM), QStringList{});
    QVERIFY(program.waitForStarted(kTimeoutMs));

    QTRY_VERIFY_WITH_TIMEOUT(CatchesSignal(program.processId(), nSignal), kTimeoutMs);
    QCOMPARE(::kill(static_cast<pid_t>(program.processId()), nSignal), 0);

    QVERIFY2(program.waitForFinished(kTimeoutMs), "the program did not end");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    if (bPipeAsSettings) {
        struct stat info {};
        QVERIFY(::lstat(settings.constData(), &info) == 0 && S_ISFIFO(info.st_mode));
    }
}

VEXLIN_TEST_MAIN(TestWindowStart)
#include "tst_windowstart.moc"
