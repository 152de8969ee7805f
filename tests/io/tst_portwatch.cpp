#include "support/testmain.h"

#include "io/portwatch.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace std::chrono_literals;

namespace {

[[nodiscard]] bool MakeFile(const QString& strPath) {
    QFile file(strPath);
    return file.open(QIODevice::WriteOnly);
}

} // namespace

// Watching for a device path to come back, with real files and links in a temporary folder.
class TestPortWatch : public QObject {
    Q_OBJECT
private slots:
    void seesAPathThatComesBack_data();
    void seesAPathThatComesBack();
    void danglingLinkIsNotThere();
    void stopsByItselfWhenTheTimeIsUp();
    void stopEndsTheWatch();
};

void TestPortWatch::seesAPathThatComesBack_data() {
    QTest::addColumn<bool>("throughLink");
    QTest::newRow("device path") << false;
    QTest::newRow("stable link") << true;
}

void TestPortWatch::seesAPathThatComesBack() {
    QFETCH(bool, throughLink);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString strDevice = dir.filePath(QStringLiteral("ttyUSB0"));
    const QString strLink = dir.filePath(QStringLiteral("usb-Acme_UART-if00-port0"));
    const QString strWatched = throughLink ? strLink : strDevice;

    CPortWatch watch(60s);
    QSignalSpy present(&watch, &CPortWatch::Present);
    watch.Start(strWatched);
    QVERIFY(watch.IsWatching());

    QVERIFY(MakeFile(strDevice));
    if (throughLink) {
        QVERIFY(QFile::link(strDevice, strLink));
    }
    QVERIFY(present.wait(20000));
    // It goes on saying so until it is stopped: the port may not open at the first try.
    QVERIFY(present.wait(20000));
    QVERIFY(watch.IsWatching());
}

void TestPortWatch::danglingLinkIsNotThere() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString strLink = dir.filePath(QStringLiteral("port"));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), strLink));
    const QString strFile = dir.filePath(QStringLiteral("there"));
    QVERIFY(MakeFile(strFile));

    CPortWatch dangling(60s);
    QSignalSpy danglingPresent(&dangling, &CPortWatch::Present);
    dangling.Start(strLink);
    // A watch started after it and finding its path twice has looked at least as often.
    CPortWatch marker(60s);
    QSignalSpy markerPresent(&marker, &CPortWatch::Present);
    marker.Start(strFile);
    QTRY_VERIFY_WITH_TIMEOUT(markerPresent.count() >= 2, 20000);
    QCOMPARE(danglingPresent.count(), 0);
    QVERIFY(dangling.IsWatching());
}

void TestPortWatch::stopsByItselfWhenTheTimeIsUp() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString strPath = dir.filePath(QStringLiteral("port"));
    CPortWatch watch(300ms);
    QSignalSpy present(&watch, &CPortWatch::Present);
    QSignalSpy expired(&watch, &CPortWatch::Expired);
    watch.Start(strPath);
    QVERIFY(expired.wait(20000));
    QVERIFY(!watch.IsWatching());

    // The path comes after the time is up: nothing more is said, as a second watch that finds
    // it twice shows.
    QVERIFY(MakeFile(strPath));
    CPortWatch marker(60s);
    QSignalSpy markerPresent(&marker, &CPortWatch::Present);
    marker.Start(strPath);
    QTRY_VERIFY_WITH_TIMEOUT(markerPresent.count() >= 2, 20000);
    QCOMPARE(present.count(), 0);
    QCOMPARE(expired.count(), 1);
}

void TestPortWatch::stopEndsTheWatch() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString strPath = dir.filePath(QStringLiteral("port"));
    QVERIFY(MakeFile(strPath));
    CPortWatch watch(60s);
    QSignalSpy present(&watch, &CPortWatch::Present);
    // A handler that stops the watch at the first sight ends it there.
    connect(&watch, &CPortWatch::Present, &watch, &CPortWatch::Stop);
    watch.Start(strPath);
    QVERIFY(present.wait(20000));
    QVERIFY(!watch.IsWatching());

    CPortWatch marker(60s);
    QSignalSpy markerPresent(&marker, &CPortWatch::Present);
    marker.Start(strPath);
    QTRY_VERIFY_WITH_TIMEOUT(markerPresent.count() >= 2, 20000);
    QCOMPARE(present.count(), 1);
}

VEXLIN_TEST_MAIN(TestPortWatch)
#include "tst_portwatch.moc"
