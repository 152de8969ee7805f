#include "support/testmain.h"

#include "mainwnd/sheetfixture.h"

#include "io/portwatch.h"

#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace std::chrono_literals;

namespace {

// How long a step may take on a loaded machine under the sanitizers: well past the watch's look
// interval and the pseudo-terminal's start, and still within the watch's minute.
constexpr int kPatienceMs = 45000;

// A device behind a fixed name, as an adapter behind its by-id link: socat makes a
// pseudo-terminal and links it under the name; ending socat takes both away (the port hangs up),
// and a new socat brings the name back on a new terminal.
class CLinkedDevice {
public:
    explicit CLinkedDevice(QString strLink) : m_strLink(std::move(strLink)) {}
    ~CLinkedDevice() { Unplug(); }
    CLinkedDevice(const CLinkedDevice&) = delete;
    CLinkedDevice& operator=(const CLinkedDevice&) = delete;

    [[nodiscard]] bool PlugIn() {
        m_process.start(
            QStringLiteral("socat"),
            {QStringLiteral("PTY,link=%1,raw,echo=0").arg(m_strLink), QStringLiteral("STDIO")});
        if (!m_process.waitForStarted(20000)) {
            return false;
        }
        QDeadlineTimer deadline(20000);
        while (!QFileInfo::exists(m_strLink) && !deadline.hasExpired() &&
               m_process.state() == QProcess::Running) {
            m_process.waitForReadyRead(10); // lets socat's start-up make progress
        }
        return QFileInfo::exists(m_strLink);
    }
    // Ends socat as a signal would: it removes the link, and the terminal hangs up.
    void Unplug() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            m_process.waitForFinished(20000);
        }
    }
    void Write(const QByteArray& bytes) { m_process.write(bytes); }
    [[nodiscard]] const QString& Link() const { return m_strLink; }

private:
    QString m_strLink;
    QProcess m_process;
};

} // namespace

// A serial port that goes away and comes back under the same name is opened again with the same
// settings, without a box, within the watch's time; DisConnect, Connect and the dialog's switch
// keep it closed.
class TestSerialReopen : public QObject, public CSheetTest {
    Q_OBJECT

private:
    void ConnectThrough(const CLinkedDevice& device) {
        g_settings.ConnectionType = static_cast<int>(ID_CONNECT_ASYNC_SERIAL);
        g_settings.ConnectParam = device.Link().toStdString();
        g_settings.LineSettings = "921600,N,8,1";
        g_settings.FlowControl = "XON/XOFF";
        Sheet().OnSystemConnect();
    }
    void WaitUntilClosed() {
        QTRY_COMPARE_WITH_TIMEOUT(Sheet().m_pCommObject, nullptr, kPatienceMs);
        QCOMPARE(Sheet().Title(), QStringLiteral("Vexlin - [ Not Connected ]"));
    }
    // Time for the window's watch to have looked at the returned name at least once, told by a
    // watch of the test's own that was started after it and has found the name twice.
    static void LetTheWatchLook(const QString& strPath) {
        CPortWatch marker(60s);
        QSignalSpy present(&marker, &CPortWatch::Present);
        marker.Start(strPath);
        QTRY_VERIFY_WITH_TIMEOUT(present.count() >= 2, kPatienceMs);
    }

    QTemporaryDir m_dir;

private slots:
    void initTestCase() {
        if (QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty()) {
            QSKIP("socat is not installed");
        }
        QVERIFY(m_dir.isValid());
    }
    void init() { ShowSheet(); }
    void cleanup() { CloseSheet(); }

    void reopensWhenThePortReturns() {
        CLinkedDevice device(m_dir.filePath(QStringLiteral("reopen")));
        QVERIFY(device.PlugIn());
        ConnectThrough(device);
        QCOMPARE(Sheet().Title(), QStringLiteral("Vexlin - [ Connected ]"));
        const int nBoxes = Boxes().Count();

        device.Unplug();
        WaitUntilClosed();

        QVERIFY(device.PlugIn());
        QTRY_COMPARE_WITH_TIMEOUT(Sheet().Title(), QStringLiteral("Vexlin - [ Connected ]"),
                                  kPatienceMs);
        QCOMPARE(Boxes().Count(), nBoxes);
        QVERIFY(Sheet().m_pCommObject != nullptr);
        QCOMPARE(Sheet().m_pCommObject->m_bConnected, 1);

        // The link is whole again, with the settings it had.
        device.Write("back again");
        QTRY_COMPARE_WITH_TIMEOUT(Sheet().Received(), QByteArray("back again"), kPatienceMs);
        // The conversation tells of both, the device's name and settings with the new link.
        const QString strOpened = QStringLiteral("%1 (921600,N,8,1)").arg(device.Link());
        QCOMPARE(ConversationRows(Sheet()).mid(0, 3),
                 (QStringList{QStringLiteral("\u2014 Opened ") + strOpened,
                              QStringLiteral("\u2014 Device gone"),
                              QStringLiteral("\u2014 Reopened ") + strOpened}));

        // And it goes on: the next unplug is watched for as well.
        device.Unplug();
        WaitUntilClosed();
        QVERIFY(device.PlugIn());
        QTRY_COMPARE_WITH_TIMEOUT(Sheet().Title(), QStringLiteral("Vexlin - [ Connected ]"),
                                  kPatienceMs);
        QCOMPARE(Boxes().Count(), nBoxes);
    }

    void cancelledOrSwitchedOff_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("DisConnect") << "disconnect";
        QTest::newRow("Connect") << "connect";
        QTest::newRow("switched off") << "off";
    }
    void cancelledOrSwitchedOff() {
        QFETCH(QString, how);
        CLinkedDevice device(m_dir.filePath(QStringLiteral("cancelled-") + how));
        QVERIFY(device.PlugIn());
        if (how == "off") {
            g_settings.Reopen = 0;
        }
        ConnectThrough(device);
        QCOMPARE(Sheet().Title(), QStringLiteral("Vexlin - [ Connected ]"));

        device.Unplug();
        WaitUntilClosed();
        if (how == "disconnect") {
            SendCommand(Sheet(), ID_SYSTEM_DISCONNECT);
        } else if (how == "connect") {
            // A Connect to a port that is not there fails; the watch is over all the same.
            g_settings.ConnectParam = m_dir.filePath(QStringLiteral("nothing")).toStdString();
            Sheet().OnSystemConnect();
            QCOMPARE(Boxes().Last().text, QStringLiteral("Asynchronous connection failed."));
        }

        QVERIFY(device.PlugIn());
        LetTheWatchLook(device.Link());
        QCOMPARE(Sheet().m_pCommObject, nullptr);
        QCOMPARE(Sheet().Title(), QStringLiteral("Vexlin - [ Not Connected ]"));
    }

    // A TCP link that ends is not a port to wait for, nor is the serial port used before it.
    void tcpCloseWatchesNothing() {
        CLinkedDevice device(m_dir.filePath(QStringLiteral("before-tcp")));
        QVERIFY(device.PlugIn());
        ConnectThrough(device);
        QCOMPARE(Sheet().Title(), QStringLiteral("Vexlin - [ Connected ]"));
        SendCommand(Sheet(), ID_SYSTEM_DISCONNECT);

        g_settings.ConnectionType = static_cast<int>(ID_CONNECT_TCP_PASSIVE);
        // Built, then moved in: assigning the one-character literal trips a false overlap
        // warning of the optimised build.
        g_settings.ConnectParam = std::string(1, '0');
        Sheet().OnSystemConnect();
        QVERIFY(Sheet().m_pCommObject != nullptr);
        Sheet().SendMessage(WM_COMM_CLOSE, 0, 0);
        QCOMPARE(Sheet().m_pCommObject, nullptr);

        device.Unplug();
        QVERIFY(device.PlugIn());
        LetTheWatchLook(device.Link());
        QCOMPARE(Sheet().m_pCommObject, nullptr);
        QCOMPARE(Sheet().Title(), QStringLiteral("Vexlin - [ Not Connected ]"));
    }
};

VEXLIN_TEST_MAIN(TestSerialReopen)
#include "tst_serialreopen.moc"
