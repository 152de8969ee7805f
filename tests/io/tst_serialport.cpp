/*
 * Exercises a serial port class and the helpers that name and list ports, without real hardware.
 * Most tests use a pseudo-terminal pair: CSerialPort opens the terminal end, while the test reads,
 * writes or hangs up the controlling end as a device would. LineOf() asks the kernel for the
 * settings that took effect, so they are compared with what was requested. Refusals are judged by
 * errno, which has to be read straight after the call. The port list is built from plain files and
 * links in a temporary folder.
 */
#include "support/testmain.h"

#include "io/serialport.h"
#include "io/serialports.h"
#include "support/waitwindowanswerer.h"
#include "windowing/waitwindow.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A pseudo-terminal pair: the port under test is the terminal end, the test plays the device on
// the controlling end.
class CPtyPair {
public:
    CPtyPair() {
        // O_NOCTTY keeps the terminal from becoming this process's controlling one, and O_NONBLOCK
        // keeps reads and writes on this end from waiting.
        m_hMaster = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        // The terminal end can be opened only after both grantpt and unlockpt. If a step fails the
        // path stays empty, which is what IsValid() looks at.
        if (m_hMaster >= 0 && grantpt(m_hMaster) == 0 && unlockpt(m_hMaster) == 0) {
            // ptsname returns a buffer that its next call may overwrite, so the path is copied at
            // once.
            m_strTerminal = ptsname(m_hMaster);
        }
    }
    ~CPtyPair() { CloseMaster(); }
    // A copy would close the same descriptor twice.
    CPtyPair(const CPtyPair&) = delete;
    CPtyPair& operator=(const CPtyPair&) = delete;

    [[nodiscard]] bool IsValid() const { return !m_strTerminal.empty(); }
    [[nodiscard]] const std::string& Terminal() const { return m_strTerminal; }
    [[nodiscard]] int Master() const { return m_hMaster; }
    // Closing this end hangs up the terminal end. The handle is then set to -1, so the destructor
    // does not close a number that may by now belong to another file.
    void CloseMaster() {
        if (m_hMaster >= 0) {
            ::close(m_hMaster);
            m_hMaster = -1;
        }
    }

    // Reads from the controlling end until nBytes came or nothing came for a while.
    [[nodiscard]] QByteArray ReadMaster(int nBytes) const {
        QByteArray bytes;
        char buffer[4096];
        // The bytes may come in pieces, so each round waits up to 5 seconds for more. The result
        // is shorter than nBytes after a timeout, an error or the end of the data, and can be
        // longer, since one read takes up to 4096 bytes; callers compare the size or the content.
        while (bytes.size() < nBytes) {
            pollfd waitFor{m_hMaster, POLLIN, 0};
            if (::poll(&waitFor, 1, 5000) <= 0) {
                break;
            }
            const ssize_t nRead = ::read(m_hMaster, buffer, sizeof buffer);
            if (nRead <= 0) {
                break;
            }
            bytes.append(buffer, nRead);
        }
        return bytes;
    }

private:
    int m_hMaster = -1;
    std::string m_strTerminal;
};

[[nodiscard]] termios2 LineOf(int hFd) {
    // TCGETS2 gives the speeds as plain numbers, so a rate without a Bnnn constant can be read
    // back too. If the call fails, the structure stays all zero.
    termios2 tio{};
    (void)ioctl(hFd, TCGETS2, &tio);
    return tio;
}

// The line of a port that nobody holds.
[[nodiscard]] termios2 LineOf(const std::string& strPath) {
    // Opens the terminal only for the moment of asking. If that fails, the handle of -1 makes the
    // ioctl fail and the result is all zero.
    const int hFd = ::open(strPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const termios2 tio = LineOf(hFd);
    if (hFd >= 0) {
        ::close(hFd);
    }
    return tio;
}

// A port opened on the terminal end of a fresh pair, as a channel opens it.
struct COpenedPort {
    // Declared before the port, so the port is destroyed first and closes while the controlling
    // end is still there.
    CPtyPair pty;
    CSerialPort port;

    // False when the pair could not be made, or the port not opened or not given the line.
    [[nodiscard]] bool Open(const CLineSettings& line) {
        // The steps run in this order and stop at the first failure, so errno still belongs to the
        // step that failed.
        return pty.IsValid() && port.Open(pty.Terminal()) && port.Configure(line);
    }
};

// Waits until the terminal end has something to read.
[[nodiscard]] bool WaitReadable(int hFd) {
    pollfd waitFor{hFd, POLLIN, 0};
    // Also true after a hang-up, which poll reports without being asked; the read that follows has
    // to tell the two apart.
    return ::poll(&waitFor, 1, 5000) == 1;
}

} // namespace

class TestSerialPort : public QObject {
    Q_OBJECT
private slots:
    void devicePath_data();
    void devicePath();
    void opensAndConfiguresAPseudoTerminal_data();
    void opensAndConfiguresAPseudoTerminal();
    void appliesFlowControl_data();
    void appliesFlowControl();
    void pseudoTerminalHasNoModemLines();
    void restoresTheLineOnClose();
    void secondOpenIsRefused();
    void refusesWhatIsNoPort_data();
    void refusesWhatIsNoPort();
    void movesBytesUntouched();
    void readReturnsAtOnceWhenNothingArrived();
    void writeWaitsUntilCancelledWhenTheLineTakesNoMore();
    void hungUpPortFailsReadsAndWrites();
    void portChoices();
    void availablePortsStartWithTheComNames();
};

// COMn stands for /dev/ttyS(n-1), so COM10 gives ttyS9. Whatever does not fit that pattern has to
// come back unchanged.
void TestSerialPort::devicePath_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::newRow("COM1") << "COM1"
                          << "/dev/ttyS0";
    QTest::newRow("COM4") << "COM4"
                          << "/dev/ttyS3";
    QTest::newRow("COM10") << "COM10"
                           << "/dev/ttyS9";
    QTest::newRow("lower case") << "com2"
                                << "/dev/ttyS1";
    // Counting down from 0 would give ttyS-1, so COM0 is left as a plain name.
    QTest::newRow("COM0 is a name") << "COM0"
                                    << "COM0";
    QTest::newRow("COM alone") << "COM"
                               << "COM";
    QTest::newRow("trailing letter") << "COM1x"
                                     << "COM1x";
    QTest::newRow("sign") << "COM-1"
                          << "COM-1";
    QTest::newRow("device path") << "/dev/ttyUSB0"
                                 << "/dev/ttyUSB0";
    QTest::newRow("by-id path") << "/dev/serial/by-id/usb-Acme_UART-if00-port0"
                                << "/dev/serial/by-id/usb-Acme_UART-if00-port0";
    // The name is only passed on as a path: nothing in it may be split, expanded or dropped.
    QTest::newRow("shell characters") << "a b; $(touch x) `y` | z"
                                      << "a b; $(touch x) `y` | z";
}

void TestSerialPort::devicePath() {
    QFETCH(QString, name);
    QFETCH(QString, path);
    QCOMPARE(QString::fromStdString(SerialDevicePath(name.toStdString())), path);
}

void TestSerialPort::opensAndConfiguresAPseudoTerminal_data() {
    QTest::addColumn<uint>("baudRate");
    // The rates of the serial dialog, the free ones among them, and typed ones up to the ends of
    // the range.
    for (const uint nRate :
         {110u,     300u,    600u,    1200u,   2400u,    4800u,    9600u,    14400u,
          19200u,   38400u,  56000u,  57600u,  115200u,  128000u,  256000u,  230400u,
          460800u,  500000u, 576000u, 921600u, 1000000u, 1500000u, 2000000u, 3000000u,
          4000000u, 50u,     31250u,  250000u, 1843200u, 7372800u, 12000000u}) {
        // The rate doubles as the row's name, so a failure shows which one was refused.
        QTest::addRow("%u", nRate) << nRate;
    }
}

void TestSerialPort::opensAndConfiguresAPseudoTerminal() {
    QFETCH(uint, baudRate);
    COpenedPort opened;
    // Two stop bits, because one is what a terminal has with CSTOPB clear and would prove nothing.
    QVERIFY(opened.Open(CLineSettings{baudRate, EParity::None, 8, EStopBits::Two}));
    QVERIFY(opened.port.IsOpen());
    const CSerialPort& port = opened.port;

    // A pseudo-terminal keeps the rate, the stop bits and the raw mode (not data bits or parity).
    const termios2 tio = LineOf(port.Handle());
    // Compared as exact numbers: a free rate such as 31250 must not be rounded to the nearest
    // standard one.
    QCOMPARE(tio.c_ospeed, baudRate);
    QCOMPARE(tio.c_ispeed, baudRate);
    QCOMPARE(tio.c_cflag & CSTOPB, uint(CSTOPB));
    // With these set, input would wait for a whole line, be echoed back, and let bytes such as
    // 0x03 raise signals.
    QCOMPARE(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    // ICRNL would turn a carriage return into a line feed, and IXON would swallow the bytes 0x11
    // and 0x13.
    QCOMPARE(tio.c_iflag & (ICRNL | IXON), 0u);
    QCOMPARE(tio.c_oflag & OPOST, 0u);
}

void TestSerialPort::appliesFlowControl_data() {
    // Carried as an int, so the enum needs no metatype declaration; the test casts it back.
    QTest::addColumn<int>("flow");
    QTest::addColumn<uint>("cflag"); // CRTSCTS as read back
    QTest::addColumn<uint>("iflag"); // IXON and IXOFF as read back
    QTest::newRow("none") << int(EFlowControl::None) << 0u << 0u;
    QTest::newRow("RTS/CTS") << int(EFlowControl::RtsCts) << uint(CRTSCTS) << 0u;
    QTest::newRow("XON/XOFF") << int(EFlowControl::XonXoff) << 0u << uint(IXON | IXOFF);
}

void TestSerialPort::appliesFlowControl() {
    QFETCH(int, flow);
    QFETCH(uint, cflag);
    QFETCH(uint, iflag);
    CPtyPair pty;
    QVERIFY(pty.IsValid());
    CSerialPort port;
    QVERIFY(port.Open(pty.Terminal()));
    QVERIFY(port.Configure(CLineSettings{921600, EParity::None, 8, EStopBits::One},
                           static_cast<EFlowControl>(flow)));

    const termios2 tio = LineOf(port.Handle());
    QCOMPARE(tio.c_cflag & CRTSCTS, cflag);
    // IXANY is in the mask though no row expects it, so the test fails if it is set.
    QCOMPARE(tio.c_iflag & (IXON | IXOFF | IXANY), iflag);
    // True only for RTS/CTS: the driver then moves the line itself, while with XON/XOFF it stays
    // free to be set by hand.
    QCOMPARE(port.DriverOwnsRts(), cflag != 0);

    // A port configured again without flow control gives RTS back.
    QVERIFY(port.Configure(CLineSettings{921600, EParity::None, 8, EStopBits::One}));
    QCOMPARE(LineOf(port.Handle()).c_cflag & CRTSCTS, 0u);
    QVERIFY(!port.DriverOwnsRts());
}

// A pseudo-terminal has no modem lines: asking for them and setting them is refused, which the
// window shows as "lines: n/a"; a break is accepted (and means nothing there).
void TestSerialPort::pseudoTerminalHasNoModemLines() {
    CPtyPair pty;
    QVERIFY(pty.IsValid());
    CSerialPort port;
    // These first calls come before Open() and have to fail for want of a descriptor, with EBADF,
    // and not because the device lacks the lines.
    QVERIFY(!port.ReadLines().has_value()); // not open
    QVERIFY(!port.SetOutput(EModemOutput::Dtr, true));
    QCOMPARE(errno, EBADF);
    QVERIFY(!port.SetBreak(true));

    QVERIFY(port.Open(pty.Terminal()));
    QVERIFY(port.Configure(CLineSettings{9600, EParity::None, 8, EStopBits::One}));
    QVERIFY(!port.ReadLines().has_value());
    // The empty result of ReadLines() goes straight in, so the text for missing lines must come
    // from the helper itself.
    QCOMPARE(ModemLinesText(port.ReadLines()), std::string("lines: n/a"));
    QVERIFY(!port.SetOutput(EModemOutput::Dtr, false));
    QVERIFY(!port.SetOutput(EModemOutput::Rts, true));
    QVERIFY(port.SetBreak(true));
    QVERIFY(port.SetBreak(false));

    // The port still carries bytes.
    QCOMPARE(port.Write("ok", 2), std::size_t{2});
    QCOMPARE(pty.ReadMaster(2), QByteArray("ok"));
}

void TestSerialPort::restoresTheLineOnClose() {
    COpenedPort opened;
    // Checked apart from Open(), since the line has to be recorded before the port changes it.
    QVERIFY(opened.pty.IsValid());
    const termios2 before = LineOf(opened.pty.Terminal());
    // A fresh terminal reads line by line. Were it raw already, the comparison after closing could
    // not tell a restored line from an untouched one.
    QVERIFY(before.c_lflag & ICANON);

    QVERIFY(opened.Open(CLineSettings{256000, EParity::None, 8, EStopBits::One}));
    CSerialPort& port = opened.port;
    QCOMPARE(LineOf(port.Handle()).c_lflag & ICANON, 0u);
    QVERIFY(port.Close());
    QVERIFY(!port.IsOpen());

    // The pair's controlling end is still open, so the terminal keeps its settings across the
    // close and what is read here is what Close() left.
    const termios2 after = LineOf(opened.pty.Terminal());
    QCOMPARE(after.c_lflag, before.c_lflag);
    QCOMPARE(after.c_iflag, before.c_iflag);
    QCOMPARE(after.c_ospeed, before.c_ospeed);
    QVERIFY(port.Close()); // closing again releases nothing
}

void TestSerialPort::secondOpenIsRefused() {
    CPtyPair pty;
    QVERIFY(pty.IsValid());
    CSerialPort first;
    QVERIFY(first.Open(pty.Terminal()));

    CSerialPort second;
    // Cleared so that an EBUSY left over from earlier cannot satisfy the check.
    errno = 0;
    QVERIFY(!second.Open(pty.Terminal()));
    QCOMPARE(errno, EBUSY);
    QVERIFY(!second.IsOpen());
    errno = 0;
    // A port that is already open refuses a second Open() in the same way, and keeps the one it
    // has.
    QVERIFY(!first.Open(pty.Terminal()));
    QCOMPARE(errno, EBUSY);
    QVERIFY(first.IsOpen());

    // Once released, the port can be taken again.
    QVERIFY(first.Close());
    QVERIFY(second.Open(pty.Terminal()));
}

void TestSerialPort::refusesWhatIsNoPort_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("error");
    QTest::newRow("missing") << "missing" << ENOENT;
    QTest::newRow("directory") << "directory" << EISDIR;
    // A plain file and a pipe can both be opened; ENOTTY says that they are no terminals.
    QTest::newRow("regular file") << "file" << ENOTTY;
    QTest::newRow("pipe") << "fifo" << ENOTTY;
    QTest::newRow("terminal not yet unlocked") << "locked" << ENODEV;
}

void TestSerialPort::refusesWhatIsNoPort() {
    QFETCH(QString, kind);
    QFETCH(int, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // For the "missing" row nothing is ever created at this path.
    std::string strPath = dir.filePath(QStringLiteral("port")).toStdString();
    int hLockedMaster = -1;
    if (kind == "directory") {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("port")));
    } else if (kind == "file") {
        QFile file(QString::fromStdString(strPath));
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (kind == "fifo") {
        QCOMPARE(mkfifo(strPath.c_str(), 0600), 0);
    } else if (kind == "locked") {
        // unlockpt is left out on purpose, which keeps the terminal end from being opened. The
        // handle has to stay open until the checks are done, since the terminal exists only as
        // long as it does.
        hLockedMaster = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(hLockedMaster >= 0);
        strPath = ptsname(hLockedMaster);
    }

    CSerialPort port;
    errno = 0;
    QVERIFY(!port.Open(strPath));
    QCOMPARE(errno, error);
    QVERIFY(!port.IsOpen());
    // A refused port must hold no descriptor, not even one that was opened and then turned down.
    QCOMPARE(port.Handle(), -1);
    if (hLockedMaster >= 0) {
        ::close(hLockedMaster);
    }
}

void TestSerialPort::movesBytesUntouched() {
    COpenedPort opened;
    QVERIFY(opened.Open(CLineSettings{115200, EParity::None, 8, EStopBits::One}));
    CSerialPort& port = opened.port;

    // Holds each of the 256 byte values once, among them 0, carriage return, 0x11 and 0x13, which
    // a terminal not in raw mode would change or act on.
    QByteArray every(256, '\0');
    for (int i = 0; i < every.size(); ++i) {
        every[i] = static_cast<char>(i);
    }
    QCOMPARE(port.Write(every.constData(), every.size()), std::size_t(every.size()));
    QCOMPARE(opened.pty.ReadMaster(every.size()), every);

    QCOMPARE(::write(opened.pty.Master(), every.constData(), every.size()), ssize_t(every.size()));
    QByteArray received;
    char buffer[512];
    // The bytes may arrive in several reads. If nothing comes for 5 seconds the loop ends, and the
    // comparison below fails on the shorter data.
    while (received.size() < every.size() && WaitReadable(port.Handle())) {
        const ssize_t nRead = port.Read(buffer, sizeof buffer);
        QVERIFY(nRead > 0);
        received.append(buffer, nRead);
    }
    QCOMPARE(received, every);
}

void TestSerialPort::readReturnsAtOnceWhenNothingArrived() {
    COpenedPort opened;
    QVERIFY(opened.Open(CLineSettings{9600, EParity::None, 8, EStopBits::One}));
    CSerialPort& port = opened.port;
    char buffer[16];
    errno = 0;
    const ssize_t nRead = port.Read(buffer, sizeof buffer);
    // Either answer counts as nothing yet; what matters is that the call returns without waiting
    // for a byte.
    QVERIFY(nRead == 0 || (nRead == -1 && errno == EAGAIN));
}

// A line that takes no more never makes the write give up on its own: it waits until the user
// cancels in the wait window, and what went is counted.
void TestSerialPort::writeWaitsUntilCancelledWhenTheLineTakesNoMore() {
    COpenedPort opened;
    QVERIFY(opened.Open(CLineSettings{9600, EParity::None, 8, EStopBits::One}));
    CSerialPort& port = opened.port;

    // Nobody reads the controlling end, so the terminal's buffers fill up.
    const std::vector<char> bytes(1 << 20, 'x');
    CWaitWindow window(nullptr, QStringLiteral("Sending"));
    window.SetProgressFormat(QStringLiteral("Sent %1 of %2 bytes"));
    // Has to exist before Write(), which does not return until the wait window has been answered.
    CWaitWindowAnswerer answerer;
    errno = 0;
    const std::size_t nWritten = port.Write(bytes.data(), bytes.size(), &window);
    QCOMPARE(errno, ECANCELED);
    QVERIFY(answerer.Clicked());
    // Some bytes fit into the buffers before the line stopped taking more, so the count lies
    // strictly between 0 and the total.
    QVERIFY(nWritten > 0 && nWritten < bytes.size());
    // One text means that the window was answered once, and its number has to agree with the count
    // that Write() returned.
    QCOMPARE(answerer.Texts(),
             QStringList{QStringLiteral("Sent %1 of 1048576 bytes").arg(nWritten)});
    // The count is checked against what really went through: exactly that many bytes wait at the
    // controlling end.
    QCOMPARE(opened.pty.ReadMaster(static_cast<int>(nWritten)).size(), qsizetype(nWritten));
}

void TestSerialPort::hungUpPortFailsReadsAndWrites() {
    COpenedPort opened;
    QVERIFY(opened.Open(CLineSettings{9600, EParity::None, 8, EStopBits::One}));
    CSerialPort& port = opened.port;
    opened.pty.CloseMaster();

    pollfd waitFor{port.Handle(), POLLIN, 0};
    QCOMPARE(::poll(&waitFor, 1, 5000), 1);
    // POLLHUP is reported though only POLLIN was asked for. Waiting for it first makes sure that
    // the hang-up has arrived before the port is used.
    QVERIFY(waitFor.revents & POLLHUP);
    char buffer[16];
    // After a hang-up a read may report the end of the data or an error, so both are accepted; the
    // write has to fail with EIO.
    QVERIFY(port.Read(buffer, sizeof buffer) <= 0);
    QCOMPARE(port.Write("x", 1), std::size_t{0});
    QCOMPARE(errno, EIO);
    // Closing has to succeed even though the device is gone and its line can no longer be set.
    QVERIFY(port.Close());
}

void TestSerialPort::portChoices() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString strUsb = dir.filePath(QStringLiteral("ttyUSB0"));
    const QString strUsb1 = dir.filePath(QStringLiteral("ttyUSB1"));
    const QString strAcm = dir.filePath(QStringLiteral("ttyACM0"));
    // Empty plain files take the place of devices, as the list is put together from names and
    // links without opening a port.
    for (const QString& strDevice : {strUsb, strUsb1, strAcm}) {
        QFile file(strDevice);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("by-id")));
    const QString strById = dir.filePath(QStringLiteral("by-id"));
    const QString strUsbLink = strById + QStringLiteral("/usb-Acme_UART_A1B2-if00-port0");
    QVERIFY(QFile::link(strUsb, strUsbLink));
    // Leads to a file that does not exist, so no choice may come of it.
    QVERIFY(
        QFile::link(dir.filePath(QStringLiteral("gone")), strById + QStringLiteral("/dangling")));

    // The input covers the special cases: strUsb comes twice but is listed once, strAcm has
    // neither description nor serial number, strUsb1 has a blank description, and /dev/ttyS0 is
    // already there as COM1.
    const QList<SSerialPortChoice> choices =
        SerialPortChoices({{strUsb, QStringLiteral("Acme UART"), QStringLiteral("A1B2")},
                           {strAcm, QString(), QString()},
                           {strUsb, QStringLiteral("Acme UART"), QStringLiteral("A1B2")},
                           {strUsb1, QStringLiteral("  "), QStringLiteral("X9")},
                           {QStringLiteral("/dev/ttyS0"), QStringLiteral("ttyS0"), QString()}},
                          strById);
    // The four COM names come first, then the devices in the order they were given. One with a
    // by-id link is listed by that link, and a label gets the dash only if there is something to
    // put after it: the blank description leaves just "X9".
    const QList<SSerialPortChoice> expected{
        {QStringLiteral("COM1"), QStringLiteral("COM1")},
        {QStringLiteral("COM2"), QStringLiteral("COM2")},
        {QStringLiteral("COM3"), QStringLiteral("COM3")},
        {QStringLiteral("COM4"), QStringLiteral("COM4")},
        {strUsbLink, strUsbLink + QStringLiteral(" — Acme UART A1B2")},
        {strAcm, strAcm},
        {strUsb1, strUsb1 + QStringLiteral(" — X9")},
    };
    // Has to be compared before the loop, which uses the expected size to index the choices.
    QCOMPARE(choices.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(choices[i].strPath, expected[i].strPath);
        QCOMPARE(choices[i].strLabel, expected[i].strLabel);
    }
    // A device that a link leads to is known by the link, which stays the same when the ttyUSB
    // number changes; one without a link keeps its own path.
    QCOMPARE(StableSerialPortName(strUsb, strById), strUsbLink);
    QCOMPARE(StableSerialPortName(strAcm, strById), strAcm);
}

void TestSerialPort::availablePortsStartWithTheComNames() {
    const QList<SSerialPortChoice> ports = AvailableSerialPorts();
    // What follows the COM names depends on the machine, so only the first four entries are fixed.
    QVERIFY(ports.size() >= 4);
    QStringList paths;
    for (const SSerialPortChoice& port : ports) {
        paths << port.strPath;
    }
    QCOMPARE(paths.mid(0, 4), (QStringList{QStringLiteral("COM1"), QStringLiteral("COM2"),
                                           QStringLiteral("COM3"), QStringLiteral("COM4")}));
    // A set keeps each path once, so equal sizes mean that no port is listed twice.
    QCOMPARE(QSet<QString>(paths.begin(), paths.end()).size(), paths.size());
}

VEXLIN_TEST_MAIN(TestSerialPort)
#include "tst_serialport.moc"
