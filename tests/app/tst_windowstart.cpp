/*
 * Starts the built program as a child process without a usable display and checks how it ends.
 * Each data row picks a platform and a display for the child's environment; the test then compares
 * exit code, standard output and the single line on standard error with what that row expects.
 */
#include "support/testmain.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

constexpr int kTimeoutMs = 20000;

// An X display number that no server serves here: its socket is not there.
const QString kDeadDisplay = QStringLiteral(":4999");

} // namespace

// The program started for its window where it cannot have one.
class TestWindowStart : public QObject {
    Q_OBJECT

private slots:
    void withoutDisplaySaysSoAndExits_data();
    void withoutDisplaySaysSoAndExits();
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

VEXLIN_TEST_MAIN(TestWindowStart)
#include "tst_windowstart.moc"
