#include "support/testmain.h"

#include "mainwnd/loopback.h"
#include "mainwnd/sheetfixture.h"
#include "support/normaluser.h"

#include "comm/serialcomm.h"
#include "resources/resource.h"

#include <QTemporaryFile>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A pseudo-terminal: the test holds the device end, the main window opens the terminal by name.
// The test keeps a descriptor of the terminal open too, so the device end never sees a hang-up
// before the window has opened it.
class CPseudoTerminal {
public:
    CPseudoTerminal() {
        int hMaster = -1;
        int hTerminal = -1;
        if (openpty(&hMaster, &hTerminal, nullptr, nullptr, nullptr) != 0) {
            return;
        }
        m_master.Reset(hMaster);
        m_terminal.Reset(hTerminal);
        m_strName = ttyname(hTerminal);
        termios tio{};
        tcgetattr(hMaster, &tio);
        cfmakeraw(&tio);
        tcsetattr(hMaster, TCSANOW, &tio);
    }
    [[nodiscard]] bool IsValid() const { return m_master.IsValid(); }
    [[nodiscard]] const std::string& Name() const { return m_strName; }
    [[nodiscard]] int Device() const { return m_master.Get(); }

    // The device end goes to a child process, which is then killed: the terminal hangs up as
    // when the program on the far side dies. False when there was no child to be had.
    [[nodiscard]] bool KillDeviceSide() {
        const pid_t nChild = fork();
        if (nChild < 0) {
            return false;
        }
        if (nChild == 0) {
            for (;;) {
                pause();
            }
        }
        m_master.Reset();
        ::kill(nChild, SIGKILL);
        int nStatus = 0;
        return waitpid(nChild, &nStatus, 0) == nChild && WIFSIGNALED(nStatus);
    }

private:
    CFd m_master;
    CFd m_terminal;
    std::string m_strName;
};

} // namespace

// The AsyncSerial branch of Connect over a real pseudo-terminal: the outcome boxes, the flag set
// only after the box, the title, bytes both ways, and DisConnect releasing the port.
class TestSerialConnect : public QObject, public CSheetTest {
    Q_OBJECT

private:
    void ConnectSerial(const std::string& device, const std::string& lineSettings) {
        g_settings.ConnectionType = static_cast<int>(ID_CONNECT_ASYNC_SERIAL);
        g_settings.ConnectParam = device;
        g_settings.LineSettings = lineSettings;
        Sheet().OnSystemConnect();
    }
    [[nodiscard]] bool ButtonEnabled(int nId) {
        QWidget* pButton = Sheet().ConnectSettingsPage().GetDlgItem(nId);
        return pButton != nullptr && pButton->isEnabled();
    }

private slots:
    void init() { ShowSheet(); }
    void cleanup() { CloseSheet(); }

    void connectsAndCarriesBytes() {
        CPseudoTerminal pty;
        QVERIFY(pty.IsValid());

        ConnectSerial(pty.Name(), "115200,N,8,1");

        QCOMPARE(Boxes().Count(), 1);
        CheckLastBox(QStringLiteral("Asynchronous connection created."), QStringLiteral("Success"),
                     QMessageBox::Information);
        QCOMPARE(Sheet().Title(), QStringLiteral("Vexlin - [ Connected ]"));
        QVERIFY(dynamic_cast<CSerialComm*>(Sheet().m_pCommObject) != nullptr);
        QCOMPARE(Sheet().m_pCommObject->m_bConnected, 1);

        const QByteArray incoming("\x00\r\n\xff serial", 10);
        QCOMPARE(::write(pty.Device(), incoming.constData(), incoming.size()), incoming.size());
        QTRY_COMPARE_WITH_TIMEOUT(Sheet().Received(), incoming, 20000);

        const QByteArray outgoing("\r\nout\x00", 6);
        CByteBuffer data = ToBuffer(outgoing);
        Sheet().Transmit(&data);
        QCOMPARE(ReadUpTo(pty.Device(), 6), outgoing);
    }

    // The reader runs from the open on, so bytes arriving while the success box is shown are
    // delivered during it; the link counts as connected only once the box is closed.
    void bytesArriveWhileSuccessBoxShown() {
        CPseudoTerminal pty;
        QVERIFY(pty.IsValid());
        int nFlagDuringBox = -1;
        Boxes().Hold();
        WhenBoxShown(QStringLiteral("Asynchronous connection created."), [&] {
            nFlagDuringBox = Sheet().m_pCommObject->m_bConnected;
            QVERIFY(::write(pty.Device(), "early", 5) == 5);
            WhenTrue([this] { return Sheet().Received() == "early"; },
                     [this] { Boxes().Release(); });
        });

        ConnectSerial(pty.Name(), "9600,N,8,1");

        QCOMPARE(nFlagDuringBox, 0);
        QCOMPARE(Sheet().Received(), QByteArray("early"));
        QCOMPARE(Sheet().m_pCommObject->m_bConnected, 1);
        QCOMPARE(Sheet().Title(), QStringLiteral("Vexlin - [ Connected ]"));
    }

    // A device that goes away ends the link as a TCP peer close does: no box, the window idle,
    // and every byte that came before is there.
    void deviceGoneGoesIdle() {
        CPseudoTerminal pty;
        QVERIFY(pty.IsValid());
        ConnectSerial(pty.Name(), "115200,N,8,1");
        QCOMPARE(Sheet().Title(), QStringLiteral("Vexlin - [ Connected ]"));
        Sheet().ConnectSettingsPage().UpdateConnectButtons();
        QVERIFY(!ButtonEnabled(IDC_CONNECT));
        const QByteArray lastWords("last words\r\n");
        QCOMPARE(::write(pty.Device(), lastWords.constData(), lastWords.size()), lastWords.size());
        QTRY_COMPARE_WITH_TIMEOUT(Sheet().Received(), lastWords, 20000);
        const int nBoxes = Boxes().Count();

        QVERIFY(pty.KillDeviceSide());

        QTRY_COMPARE_WITH_TIMEOUT(Sheet().m_pCommObject, nullptr, 20000);
        QCOMPARE(Sheet().Title(), QStringLiteral("Vexlin - [ Not Connected ]"));
        QCOMPARE(Boxes().Count(), nBoxes);
        QVERIFY(ButtonEnabled(IDC_CONNECT));
        QVERIFY(!ButtonEnabled(IDC_DISCONNECT));
        QCOMPARE(Sheet().Received(), lastWords);
    }

    // The box says why the port did not open. "<file>" stands for a regular file, "<in use>" for
    // a terminal that another program holds locked.
    void openFails_data() {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("detail");
        const QString noSuchPort = QStringLiteral("There is no such port.");
        QTest::newRow("no such device") << "/dev/vexlin-no-such-port" << noSuchPort;
        QTest::newRow("a directory") << "/tmp"
                                     << "It is a folder, not a serial port.";
        QTest::newRow("shell characters") << "/tmp/$(touch vexlin-oops); rm" << noSuchPort;
        QTest::newRow("spaces") << "/dev/no such port" << noSuchPort;
        QTest::newRow("newline") << "/dev/ttyS0\n" << noSuchPort;
        QTest::newRow("empty") << "" << noSuchPort;
        QTest::newRow("a regular file") << "<file>"
                                        << "It is not a serial port.";
        QTest::newRow("in use") << "<in use>"
                                << "The port is in use by another program.";
        QTest::newRow("not this user's") << "<no access>"
                                         << "This user may not open the port (on Debian a serial "
                                            "port belongs to the group \"dialout\").";
    }
    void openFails() {
        QFETCH(QString, device);
        QFETCH(QString, detail);
        QTemporaryFile file;
        QVERIFY(file.open());
        CPseudoTerminal pty;
        QVERIFY(pty.IsValid());
        CFd holder(::open(pty.Name().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
        QVERIFY(holder.IsValid());
        QCOMPARE(::flock(holder.Get(), LOCK_EX | LOCK_NB), 0);
        if (device == "<file>") {
            device = file.fileName();
        } else if (device == "<in use>") {
            device = QString::fromStdString(pty.Name());
        } else if (device == "<no access>") {
            VEXLIN_SKIP_AS_ROOT();
            QCOMPARE(::fchmod(holder.Get(), 0), 0);
            device = QString::fromStdString(pty.Name());
        }

        ConnectSerial(device.toStdString(), "4800,E,7,1");

        QCOMPARE(Boxes().Count(), 1);
        CheckLastBox(QStringLiteral("Asynchronous connection failed."), QStringLiteral("Failed"),
                     QMessageBox::Warning);
        QCOMPARE(Boxes().Last().detail, detail);
        QCOMPARE(Sheet().m_pCommObject, nullptr);
        QCOMPARE(Sheet().Title(), QStringLiteral("Vexlin - [ Not Connected ]"));
    }

    // The list offers 1.5 stop bits, which a line here cannot be set to: the failure says why,
    // on a port that opens with any other framing.
    void oneAndAHalfStopBitsSayWhy_data() {
        QTest::addColumn<QString>("lineSettings");
        QTest::newRow("9600,N,8,1.5") << "9600,N,8,1.5";
        QTest::newRow("4800,e,7,1.5") << "4800,e,7,1.5";
    }
    void oneAndAHalfStopBitsSayWhy() {
        QFETCH(QString, lineSettings);
        CPseudoTerminal pty;
        QVERIFY(pty.IsValid());

        ConnectSerial(pty.Name(), lineSettings.toStdString());

        QCOMPARE(Boxes().Count(), 1);
        CheckLastBox(QStringLiteral("Asynchronous connection failed."), QStringLiteral("Failed"),
                     QMessageBox::Warning);
        QCOMPARE(Boxes().Last().detail,
                 QStringLiteral("1.5 stop bits are not supported on this system."));
        QCOMPARE(Sheet().m_pCommObject, nullptr);
        QCOMPARE(Sheet().Title(), QStringLiteral("Vexlin - [ Not Connected ]"));

        // The port itself was fine and is free again.
        ConnectSerial(pty.Name(), "9600,N,8,2");
        CheckLastBox(QStringLiteral("Asynchronous connection created."), QStringLiteral("Success"),
                     QMessageBox::Information);
        QCOMPARE(Sheet().Title(), QStringLiteral("Vexlin - [ Connected ]"));
    }

    // The adapter goes away between the choice and the Connect: its terminal is still named, but
    // its other end is gone.
    void portGoneBeforeOpen() {
        int hMaster = -1;
        int hTerminal = -1;
        QCOMPARE(openpty(&hMaster, &hTerminal, nullptr, nullptr, nullptr), 0);
        const std::string strName = ttyname(hTerminal);
        ::close(hMaster);

        ConnectSerial(strName, "115200,N,8,1");

        CheckLastBox(QStringLiteral("Asynchronous connection failed."), QStringLiteral("Failed"),
                     QMessageBox::Warning);
        // The terminal's name goes with its other end.
        QCOMPARE(Boxes().Last().detail, QStringLiteral("There is no such port."));
        QCOMPARE(Sheet().m_pCommObject, nullptr);
        QCOMPARE(Sheet().Title(), QStringLiteral("Vexlin - [ Not Connected ]"));
        ::close(hTerminal);
    }

    void disconnectReleasesThePort() {
        CPseudoTerminal pty;
        QVERIFY(pty.IsValid());
        ConnectSerial(pty.Name(), "9600,N,8,1");
        QVERIFY(Sheet().m_pCommObject != nullptr);

        SendCommand(Sheet(), ID_SYSTEM_DISCONNECT);
        QCOMPARE(Boxes().Last().text, QStringLiteral("Communication object has been disconnected"));
        QCOMPARE(Sheet().m_pCommObject, nullptr);

        // The port is free again: a second Connect opens it.
        Sheet().OnSystemConnect();
        QCOMPARE(Boxes().Last().text, QStringLiteral("Asynchronous connection created."));
        QCOMPARE(Sheet().Title(), QStringLiteral("Vexlin - [ Connected ]"));
    }
};

VEXLIN_TEST_MAIN(TestSerialConnect)
#include "tst_serialconnect.moc"
