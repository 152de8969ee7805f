#include "support/testmain.h"

#include "comm/serialcomm.h"
#include "common/messages.h"
#include "support/channelsuite.h"
#include "support/threadstate.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The device end of a pseudo-terminal: a thread that takes everything the channel sends and
// writes what the test hands it, so that neither direction ever waits on the other. An echoing
// peer instead writes back what it takes, and takes no more while kEchoBacklog bytes of its answer
// wait, as a device with a small buffer does. Should its answer not be taken for kStallMs, it
// hangs up, so that a channel that waits on it fails its test instead of hanging.
class CPtyPeer {
public:
    explicit CPtyPeer(bool bEcho = false) : m_bEcho(bEcho) {
        int hMaster = -1;
        if (openpty(&hMaster, &m_hTerminal, nullptr, nullptr, nullptr) != 0) {
            return;
        }
        m_hMaster = hMaster;
        m_strTerminal = ttyname(m_hTerminal);
        termios tio{};
        tcgetattr(m_hMaster, &tio);
        cfmakeraw(&tio);
        tcsetattr(m_hMaster, TCSANOW, &tio);
        fcntl(m_hMaster, F_SETFL, fcntl(m_hMaster, F_GETFL) | O_NONBLOCK);
        m_hWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        m_thread = std::thread(&CPtyPeer::Run, this);
    }
    ~CPtyPeer() {
        Close();
        if (m_hTerminal >= 0) {
            ::close(m_hTerminal);
        }
        if (m_hWake >= 0) {
            ::close(m_hWake);
        }
    }
    CPtyPeer(const CPtyPeer&) = delete;
    CPtyPeer& operator=(const CPtyPeer&) = delete;

    [[nodiscard]] bool IsValid() const { return m_thread.joinable(); }
    // The port's name for the channel. The peer keeps a descriptor of it open itself, so that
    // the controlling end never reports a hang-up before the channel has opened its port.
    [[nodiscard]] const std::string& Terminal() const { return m_strTerminal; }
    // The line as the terminal has it now (every descriptor of it sees the same).
    [[nodiscard]] termios Line() const {
        termios tio{};
        tcgetattr(m_hTerminal, &tio);
        return tio;
    }

    void Write(const QByteArray& bytes) {
        {
            std::lock_guard lock(m_mutex);
            m_toWrite.append(bytes);
        }
        Wake();
    }

    // The next nBytes the channel sent, or what came before nTimeoutMs passed.
    [[nodiscard]] QByteArray Read(int nBytes, int nTimeoutMs) {
        std::unique_lock lock(m_mutex);
        m_cvReceived.wait_for(lock, std::chrono::milliseconds(nTimeoutMs),
                              [&] { return m_received.size() >= nBytes; });
        const QByteArray bytes = m_received.left(nBytes);
        m_received.remove(0, bytes.size());
        return bytes;
    }

    // How many bytes wait in the port for the channel to read them.
    [[nodiscard]] int PendingAtPort() const {
        int nPending = 0;
        return ::ioctl(m_hTerminal, FIONREAD, &nPending) == 0 ? nPending : -1;
    }

    // While paused the peer takes nothing, so the line fills and stays full.
    void Pause(bool bPaused) {
        {
            std::lock_guard lock(m_mutex);
            m_bPaused = bPaused;
        }
        Wake();
    }

    [[nodiscard]] qsizetype Unwritten() {
        std::lock_guard lock(m_mutex);
        return m_toWrite.size() - m_nWritten;
    }

    // Closes the controlling end: the channel's port hangs up.
    void Close() {
        if (m_thread.joinable()) {
            {
                std::lock_guard lock(m_mutex);
                m_bStop = true;
            }
            Wake();
            m_thread.join();
        }
        if (m_hMaster >= 0) {
            ::close(m_hMaster);
            m_hMaster = -1;
        }
    }

private:
    void Wake() const {
        const std::uint64_t nOne = 1;
        (void)::write(m_hWake, &nOne, sizeof nOne);
    }

    static constexpr qsizetype kEchoBacklog = 4096;
    static constexpr int kStallMs = 10000;

    void Run() {
        for (;;) {
            qsizetype nBacklog = 0;
            bool bPaused = false;
            {
                std::lock_guard lock(m_mutex);
                if (m_bStop) {
                    return;
                }
                nBacklog = m_toWrite.size() - m_nWritten;
                bPaused = m_bPaused;
            }
            const bool bTaking = !bPaused && (!m_bEcho || nBacklog < kEchoBacklog);
            pollfd waitFor[2] = {
                {m_hMaster, short((bTaking ? POLLIN : 0) | (nBacklog > 0 ? POLLOUT : 0)), 0},
                {m_hWake, POLLIN, 0}};
            const int nReady = ::poll(waitFor, 2, m_bEcho ? kStallMs : -1);
            if (nReady < 0 || (nReady == 0 && nBacklog > 0)) {
                // Closed here, the controlling end is given up for good; Close only joins.
                ::close(std::exchange(m_hMaster, -1));
                return;
            }
            if (waitFor[1].revents != 0) {
                std::uint64_t nCount = 0;
                (void)::read(m_hWake, &nCount, sizeof nCount);
            }
            if ((waitFor[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 ||
                ((waitFor[0].revents & POLLIN) != 0 && !TakeInput()) ||
                ((waitFor[0].revents & POLLOUT) != 0 && !GiveOutput())) {
                return;
            }
        }
    }

    [[nodiscard]] bool TakeInput() {
        char buffer[8192];
        const ssize_t nRead = ::read(m_hMaster, buffer, sizeof buffer);
        if (nRead <= 0) {
            return nRead < 0 && errno == EAGAIN;
        }
        std::lock_guard lock(m_mutex);
        if (m_bEcho) {
            m_toWrite.append(buffer, nRead);
            return true;
        }
        m_received.append(buffer, nRead);
        m_cvReceived.notify_all();
        return true;
    }

    [[nodiscard]] bool GiveOutput() {
        std::lock_guard lock(m_mutex);
        const ssize_t nWritten = ::write(m_hMaster, m_toWrite.constData() + m_nWritten,
                                         static_cast<std::size_t>(m_toWrite.size() - m_nWritten));
        if (nWritten < 0) {
            return errno == EAGAIN;
        }
        m_nWritten += nWritten;
        return true;
    }

    const bool m_bEcho;
    int m_hMaster = -1;
    int m_hTerminal = -1;
    int m_hWake = -1;
    std::string m_strTerminal;
    std::mutex m_mutex;
    std::condition_variable m_cvReceived;
    QByteArray m_toWrite;
    qsizetype m_nWritten = 0;
    QByteArray m_received;
    bool m_bStop = false;
    bool m_bPaused = false;
    std::thread m_thread;
};

// What the channel wrote to its diagnostic output, in order.
QMutex g_debugMutex;
QStringList g_debugTexts;
QtMessageHandler g_previousHandler = nullptr;

void CaptureDebugText(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (context.category != nullptr && qstrcmp(context.category, "vexlin.serial") == 0) {
        QMutexLocker lock(&g_debugMutex);
        g_debugTexts.append(text);
        return;
    }
    g_previousHandler(type, context, text);
}

[[nodiscard]] bool AllSleepInPoll(const QSet<pid_t>& threads) {
    return std::all_of(threads.begin(), threads.end(), SleepsInPoll);
}

// The threads that began after it was made and still run: made just before a channel's Open, the
// channel's reader.
class CNewThreads {
public:
    [[nodiscard]] QSet<pid_t> Running() const { return ThreadIds() - m_before; }

private:
    QSet<pid_t> m_before = ThreadIds();
};

[[nodiscard]] QStringList DebugTexts() {
    QMutexLocker lock(&g_debugMutex);
    return g_debugTexts;
}

const std::string kLine = "115200,N,8,1";

} // namespace

class TestSerialComm : public CChannelSuite {
    Q_OBJECT
protected:
    std::unique_ptr<CCommObject> MakeConnectedChannel() override { return MakeSerialChannel(); }
    std::unique_ptr<CCommObject> MakeEchoedChannel() override {
        return MakeSerialChannel(kLine, true);
    }
    void PeerWrite(const QByteArray& bytes) override { m_pPeer->Write(bytes); }
    QByteArray PeerRead(int nBytes) override { return m_pPeer->Read(nBytes, kTimeoutMs); }
    void PeerClose() override { m_pPeer->Close(); }
    void PeerPause(bool bPaused) override { m_pPeer->Pause(bPaused); }

private:
    // An open channel on a fresh pseudo-terminal, as Connect leaves it; nullptr on failure.
    [[nodiscard]] std::unique_ptr<CSerialComm> MakeSerialChannel(const std::string& strLine = kLine,
                                                                 bool bEchoingPeer = false) {
        m_pPeer = std::make_unique<CPtyPeer>(bEchoingPeer);
        if (!m_pPeer->IsValid()) {
            return nullptr;
        }
        auto pChannel = std::make_unique<CSerialComm>(m_pPeer->Terminal(), strLine);
        const CNewThreads threads;
        if (pChannel->Open(0) == 0) {
            return nullptr;
        }
        m_reader = threads.Running();
        if (m_reader.size() != 1) {
            return nullptr;
        }
        pChannel->m_bConnected = 1;
        return pChannel;
    }
    // Whether the reader that the latest MakeSerialChannel started still runs.
    [[nodiscard]] bool ReaderRuns() const { return ThreadIds().contains(m_reader); }
    // Whether that reader comes to wait in a notification that the window has not finished
    // handling: it sleeps on the notification's lock. Watched without running the event loop, for
    // a generous time.
    [[nodiscard]] bool ReaderWaitsInNotification() const {
        const pid_t nReader = *m_reader.begin();
        const QDeadlineTimer deadline(kTimeoutMs);
        while (!SleepsOnALock(nReader)) {
            if (!ThreadIds().contains(nReader) || deadline.hasExpired()) {
                return false;
            }
            std::this_thread::yield();
        }
        return true;
    }

    std::unique_ptr<CPtyPeer> m_pPeer;
    QSet<pid_t> m_reader;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void errorTexts_data();
    void errorTexts();
    void reportErrorWritesTheTextForErrno();
    void missingPortFailsToOpen_data();
    void missingPortFailsToOpen();
    void portInUseFailsToOpen();
    void whatIsNoPortFailsToOpen_data();
    void whatIsNoPortFailsToOpen();
    void shellCharactersAreJustCharacters();
    void dialogLineSettingsOpen_data();
    void dialogLineSettingsOpen();
    void lineSettingsThePortCannotRunFail_data();
    void lineSettingsThePortCannotRunFail();
    void openAppliesFlowControl_data();
    void openAppliesFlowControl();
    void openIgnoresItsArgument();
    void notOpenChannelSendsAndReceivesNothing();
    void closeIsIdempotentAndReleasesThePort();
    void hangUpEndsTheReader();
    void deletingTheChannelInItsCloseNotificationReturns();
    void deletingTheChannelInItsNotificationReturns();
    void deletingTheChannelWithANotificationQueued();
    void unreadNotificationIsNotRepeated();
    void noByteIsLostWhileSending();
    void hangUpWhileSendWaitsEndsIt();
    void hangUpDuringAStalledSendAlwaysCloses();
};

void TestSerialComm::initTestCase() {
    g_previousHandler = qInstallMessageHandler(CaptureDebugText);
    QLoggingCategory::setFilterRules(QStringLiteral("vexlin.serial.debug=true"));
}

void TestSerialComm::cleanupTestCase() {
    qInstallMessageHandler(g_previousHandler);
}

void TestSerialComm::init() {
    SetUpMainWnd();
    QMutexLocker lock(&g_debugMutex);
    g_debugTexts.clear();
}

void TestSerialComm::cleanup() {
    TearDownMainWnd();
    m_pPeer.reset();
}

void TestSerialComm::errorTexts_data() {
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("text");
    const QString strUnable = QStringLiteral("Unable to open communication port.");
    const QString strPending = QStringLiteral("Overlapped I/O operation in progress.");
    QTest::newRow("no such file") << ENOENT << strUnable;
    QTest::newRow("no such device or address") << ENXIO << strUnable;
    QTest::newRow("no such device") << ENODEV << strUnable;
    QTest::newRow("out of memory") << ENOMEM << QStringLiteral("Not enough memory.");
    QTest::newRow("in progress") << EINPROGRESS << strPending;
    QTest::newRow("would block") << EAGAIN << strPending;
    QTest::newRow("timed out") << ETIMEDOUT
                               << QStringLiteral("Operation not completed; timed out.");
    QTest::newRow("bad address") << EFAULT << QStringLiteral("Invalid buffer.");
    QTest::newRow("busy") << EBUSY << QStringLiteral("ERROR!!");
    QTest::newRow("not a terminal") << ENOTTY << QStringLiteral("ERROR!!");
    QTest::newRow("invalid") << EINVAL << QStringLiteral("ERROR!!");
    QTest::newRow("input/output") << EIO << QStringLiteral("ERROR!!");
}

void TestSerialComm::errorTexts() {
    QFETCH(int, error);
    QFETCH(QString, text);
    QCOMPARE(QString::fromLatin1(SerialErrorText(error)), text);
}

void TestSerialComm::reportErrorWritesTheTextForErrno() {
    CSerialComm channel("COM1", "4800,E,7,1");
    errno = 0;
    channel.ReportError();
    QCOMPARE(DebugTexts(), QStringList{});
    errno = ETIMEDOUT;
    channel.ReportError();
    errno = EPERM;
    channel.ReportError();
    QCOMPARE(DebugTexts(), (QStringList{QStringLiteral("Operation not completed; timed out."),
                                        QStringLiteral("ERROR!!")}));
}

void TestSerialComm::missingPortFailsToOpen_data() {
    QTest::addColumn<QString>("device");
    QTest::newRow("COM name without a device") << "COM250";
    QTest::newRow("path") << "/dev/serial/by-id/usb-Nobody_Nothing-if00-port0";
    QTest::newRow("number left by the passive dialog") << "5000";
    QTest::newRow("empty") << "";
}

void TestSerialComm::missingPortFailsToOpen() {
    QFETCH(QString, device);
    CSerialComm channel(device.toStdString(), "4800,E,7,1");
    const CNewThreads threads;
    QCOMPARE(channel.Open(0), 0);
    QCOMPARE(channel.OpenError(), ENOENT);
    QCOMPARE(DebugTexts(), QStringList{QStringLiteral("Unable to open communication port.")});
    QVERIFY(threads.Running().isEmpty());
    char byte = 0;
    QCOMPARE(channel.Send("x", 1), 0);
    QCOMPARE(channel.Receive(&byte, 1), 0);
}

void TestSerialComm::portInUseFailsToOpen() {
    const std::unique_ptr<CSerialComm> pFirst = MakeSerialChannel();
    QVERIFY(pFirst);

    CSerialComm second(m_pPeer->Terminal(), kLine);
    QCOMPARE(second.Open(0), 0);
    QCOMPARE(second.OpenError(), EBUSY);
    QCOMPARE(DebugTexts(), QStringList{QStringLiteral("ERROR!!")});
    // The first channel still holds a working port.
    QCOMPARE(pFirst->Send("ok", 2), 2);
    QCOMPARE(PeerRead(2), QByteArray("ok"));
    // And a channel that is already open does not open again.
    QCOMPARE(pFirst->Open(0), 0);
    QCOMPARE(pFirst->OpenError(), EBUSY);
    QVERIFY(ReaderRuns());
}

void TestSerialComm::whatIsNoPortFailsToOpen_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("error");
    QTest::newRow("directory") << "directory" << int(EISDIR);
    QTest::newRow("regular file") << "file" << int(ENOTTY);
}

void TestSerialComm::whatIsNoPortFailsToOpen() {
    QFETCH(QString, kind);
    QFETCH(int, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString strPath = dir.filePath(QStringLiteral("port"));
    if (kind == "directory") {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("port")));
    } else {
        QFile file(strPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    CSerialComm channel(strPath.toStdString(), "4800,E,7,1");
    const CNewThreads threads;
    QCOMPARE(channel.Open(0), 0);
    QCOMPARE(channel.OpenError(), error);
    QCOMPARE(DebugTexts(), QStringList{QStringLiteral("ERROR!!")});
    QVERIFY(threads.Running().isEmpty());
    QCOMPARE(channel.Send("x", 1), 0);
}

void TestSerialComm::shellCharactersAreJustCharacters() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString strOldCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    const QString strName = QStringLiteral("my port; touch a $(touch b) `touch c` | touch d & e");

    CSerialComm missing(strName.toStdString(), "4800,E,7,1");
    QCOMPARE(missing.Open(0), 0);
    // The same name as a file that exists: opened as that file, which is no port.
    {
        QFile file(strName);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    CSerialComm existing(strName.toStdString(), "4800,E,7,1");
    QCOMPARE(existing.Open(0), 0);
    QVERIFY(QDir::setCurrent(strOldCurrent));

    QCOMPARE(DebugTexts(), (QStringList{QStringLiteral("Unable to open communication port."),
                                        QStringLiteral("ERROR!!")}));
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{strName});
}

void TestSerialComm::dialogLineSettingsOpen_data() {
    QTest::addColumn<QString>("line");
    for (const char* pszRate : {"110", "300", "600", "1200", "2400", "4800", "9600", "14400",
                                "19200", "38400", "56000", "57600", "115200", "128000", "256000"}) {
        QTest::addRow("%s,N,8,1", pszRate) << QStringLiteral("%1,N,8,1").arg(pszRate);
    }
    QTest::newRow("dialog defaults") << "4800,E,7,1";
    QTest::newRow("mark parity, 2 stop bits") << "9600,M,8,2";
    QTest::newRow("space parity") << "256000,S,7,1";
    QTest::newRow("odd parity") << "19200,O,8,1";
}

void TestSerialComm::dialogLineSettingsOpen() {
    QFETCH(QString, line);
    const std::unique_ptr<CSerialComm> pChannel = MakeSerialChannel(line.toStdString());
    QVERIFY(pChannel);
    QVERIFY(ReaderRuns());
    QCOMPARE(DebugTexts(), QStringList{});
    // Every byte value passes both ways untouched: CR, LF and the control characters included.
    QByteArray every(256, '\0');
    for (int i = 0; i < every.size(); ++i) {
        every[i] = static_cast<char>(i);
    }
    QCOMPARE(pChannel->Send(every.constData(), 256), 256);
    QCOMPARE(PeerRead(256), every);
    CPumpLog log;
    PumpOnReceive(*pChannel, log);
    PeerWrite(every);
    QTRY_COMPARE_WITH_TIMEOUT(log.received, every, kTimeoutMs);
}

void TestSerialComm::openAppliesFlowControl_data() {
    QTest::addColumn<int>("flow");
    QTest::addColumn<bool>("rtsCts");
    QTest::addColumn<bool>("xonXoff");
    QTest::newRow("none") << int(EFlowControl::None) << false << false;
    QTest::newRow("RTS/CTS") << int(EFlowControl::RtsCts) << true << false;
    QTest::newRow("XON/XOFF") << int(EFlowControl::XonXoff) << false << true;
}

// A pseudo-terminal has no modem lines: the lines asked for are refused there, and the channel
// opens all the same.
void TestSerialComm::openAppliesFlowControl() {
    QFETCH(int, flow);
    QFETCH(bool, rtsCts);
    QFETCH(bool, xonXoff);
    CPtyPeer peer;
    QVERIFY(peer.IsValid());
    CSerialComm channel(peer.Terminal(), "2000000,N,8,1",
                        CLineControl{static_cast<EFlowControl>(flow), false, true});
    QCOMPARE(channel.Open(0), 1);
    const termios tio = peer.Line();
    QCOMPARE((tio.c_cflag & CRTSCTS) != 0, rtsCts);
    QCOMPARE((tio.c_iflag & (IXON | IXOFF)) == (IXON | IXOFF), xonXoff);
    QVERIFY(channel.ModemLines() != nullptr);
    QCOMPARE(channel.ModemLines()->DriverOwnsRts(), rtsCts);
    QVERIFY(!channel.ModemLines()->ReadLines().has_value());
    channel.Close();
    QCOMPARE(channel.ModemLines(), nullptr);
}

void TestSerialComm::lineSettingsThePortCannotRunFail_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("error");
    QTest::newRow("1.5 stop bits") << "9600,O,8,1.5" << kUnsupportedStopBits;
    QTest::newRow("1.5 stop bits, free rate") << "256000,S,8,1.5" << kUnsupportedStopBits;
    QTest::newRow("nine data bits") << "9600,N,9,1" << int(EINVAL);
    QTest::newRow("not a line") << "abc" << int(EINVAL);
    QTest::newRow("empty") << "" << int(EINVAL);
}

void TestSerialComm::lineSettingsThePortCannotRunFail() {
    QFETCH(QString, line);
    QFETCH(int, error);
    CPtyPeer peer;
    QVERIFY(peer.IsValid());
    CSerialComm channel(peer.Terminal(), line.toStdString());
    const CNewThreads threads;
    QCOMPARE(channel.Open(0), 0);
    QCOMPARE(channel.OpenError(), error);
    QCOMPARE(DebugTexts(), QStringList{QStringLiteral("ERROR!!")});
    QVERIFY(threads.Running().isEmpty());
    // Nothing is left held: another channel gets the port.
    CSerialComm next(peer.Terminal(), kLine);
    QCOMPARE(next.Open(0), 1);
}

void TestSerialComm::openIgnoresItsArgument() {
    CPtyPeer peer;
    QVERIFY(peer.IsValid());
    CSerialComm channel(peer.Terminal(), kLine);
    const CNewThreads threads;
    QCOMPARE(channel.Open(-12345), 1);
    QCOMPARE(channel.OpenError(), 0);
    QCOMPARE(threads.Running().size(), 1);
}

void TestSerialComm::notOpenChannelSendsAndReceivesNothing() {
    CSerialComm channel("COM1", "4800,E,7,1");
    char buffer[8];
    QCOMPARE(channel.Send("abc", 3), 0);
    QCOMPARE(channel.Receive(buffer, sizeof buffer), 0);
    channel.Close();
    channel.Close();
    QCOMPARE(DebugTexts(), QStringList{});
}

void TestSerialComm::closeIsIdempotentAndReleasesThePort() {
    const std::unique_ptr<CSerialComm> pChannel = MakeSerialChannel();
    QVERIFY(pChannel);
    pChannel->Close();
    QVERIFY(!ReaderRuns());
    char buffer[8];
    QCOMPARE(pChannel->Send("abc", 3), 0);
    QCOMPARE(pChannel->Receive(buffer, sizeof buffer), 0);
    pChannel->Close();
    QCOMPARE(DebugTexts(), QStringList{});

    // The port is free at once.
    CSerialComm next(m_pPeer->Terminal(), kLine);
    QCOMPARE(next.Open(0), 1);
}

void TestSerialComm::hangUpEndsTheReader() {
    const std::unique_ptr<CSerialComm> pChannel = MakeSerialChannel();
    QVERIFY(pChannel);
    CPumpLog log;
    PumpOnReceive(*pChannel, log);
    PeerWrite("before the end");
    QTRY_COMPARE_WITH_TIMEOUT(log.received, QByteArray("before the end"), kTimeoutMs);

    PeerClose();

    // The reader ends instead of waking over and over on a dead port, and says so once.
    QTRY_VERIFY_WITH_TIMEOUT(!ReaderRuns(), kTimeoutMs);
    QCoreApplication::processEvents();
    QCOMPARE(MainWnd().Count(WM_COMM_CLOSE), 1);
    QCOMPARE(MainWnd().Messages().last().nMsg, WM_COMM_CLOSE);
    // Closed by its reader: the channel stays connected until the window deletes it, but moves
    // nothing.
    char buffer[8];
    QCOMPARE(pChannel->Send("after", 5), 0);
    QCOMPARE(pChannel->Receive(buffer, sizeof buffer), 0);
    QCOMPARE(pChannel->m_bConnected, 1);
    QCOMPARE(log.received, QByteArray("before the end"));
    pChannel->Close();
    QCOMPARE(DebugTexts(), QStringList{});
}

// The window deletes the channel in the handler of its close notification, as the main window
// does, while the reader waits in that notification.
void TestSerialComm::deletingTheChannelInItsCloseNotificationReturns() {
    std::unique_ptr<CSerialComm> pChannel = MakeSerialChannel();
    QVERIFY(pChannel);
    bool bReaderWaited = false;
    MainWnd().m_onMessage = [&](UINT nMsg, WPARAM, LPARAM) -> LRESULT {
        if (nMsg == WM_COMM_CLOSE && pChannel) {
            bReaderWaited = ReaderWaitsInNotification();
            pChannel.reset();
        }
        return 1;
    };

    PeerClose();

    QTRY_VERIFY_WITH_TIMEOUT(!pChannel, kTimeoutMs);
    QVERIFY(bReaderWaited);
    QCOMPARE(MainWnd().Count(WM_COMM_CLOSE), 1);
}

void TestSerialComm::deletingTheChannelInItsNotificationReturns() {
    std::unique_ptr<CSerialComm> pChannel = MakeSerialChannel();
    QVERIFY(pChannel);
    // The main window disconnects from inside the channel's own notification, while the reader
    // waits in it.
    bool bDeleted = false;
    bool bReaderWaited = false;
    MainWnd().m_onMessage = [&](UINT nMsg, WPARAM, LPARAM) -> LRESULT {
        if (nMsg == WM_COMM_RECEIVE && pChannel) {
            bReaderWaited = ReaderWaitsInNotification();
            pChannel.reset();
            bDeleted = true;
        }
        return 1;
    };

    PeerWrite("x");

    QTRY_VERIFY_WITH_TIMEOUT(bDeleted, kTimeoutMs);
    QVERIFY(bReaderWaited);
    QCOMPARE(MainWnd().Count(WM_COMM_RECEIVE), 1);
    // The port was released on the way.
    CSerialComm next(m_pPeer->Terminal(), kLine);
    QCOMPARE(next.Open(0), 1);
}

void TestSerialComm::deletingTheChannelWithANotificationQueued() {
    std::unique_ptr<CSerialComm> pChannel = MakeSerialChannel();
    QVERIFY(pChannel);
    PeerWrite("x");
    // Wait, without running the event loop, until the notification is queued for the window.
    QVERIFY(ReaderWaitsInNotification());

    pChannel.reset();

    // The queued notification of a channel that is gone is never handled.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(MainWnd().Count(WM_COMM_RECEIVE), 0);
}

void TestSerialComm::unreadNotificationIsNotRepeated() {
    const QSet<pid_t> before = ThreadIds();
    const std::unique_ptr<CSerialComm> pChannel = MakeSerialChannel();
    QVERIFY(pChannel);
    // The peer's thread and the channel's reader.
    const QSet<pid_t> started = ThreadIds() - before;
    // A window that ignores the notification and reads nothing.
    PeerWrite("first");
    QTRY_COMPARE_WITH_TIMEOUT(MainWnd().Count(WM_COMM_RECEIVE), 1, kTimeoutMs);
    PeerWrite("second");
    // The marker: "second" waits in the port and the reader sleeps in poll() again. A reader that
    // repeated the notification would have posted it by then, and never sleep while input waits.
    QTRY_VERIFY_WITH_TIMEOUT(MainWnd().Count(WM_COMM_RECEIVE) > 1 ||
                                 (m_pPeer->PendingAtPort() == 11 && AllSleepInPoll(started)),
                             kTimeoutMs);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(MainWnd().Count(WM_COMM_RECEIVE), 1);

    // Reading again brings the next notification for what is still there; nothing was lost.
    char buffer[4];
    QCOMPARE(pChannel->Receive(buffer, sizeof buffer), 4);
    QCOMPARE(QByteArray(buffer, 4), QByteArray("firs"));
    CPumpLog log;
    PumpOnReceive(*pChannel, log);
    QTRY_COMPARE_WITH_TIMEOUT(log.received, QByteArray("tsecond"), kTimeoutMs);
    QCOMPARE(MainWnd().Count(WM_COMM_RECEIVE), 2);
}

void TestSerialComm::noByteIsLostWhileSending() {
    const std::unique_ptr<CSerialComm> pChannel = MakeSerialChannel();
    QVERIFY(pChannel);
    CPumpLog log;
    PumpOnReceive(*pChannel, log);
    const QByteArray stream = CountingBytes(1 << 20);
    const QByteArray chunk = CountingBytes(4096);

    PeerWrite(stream);
    // Send while the stream is still coming in, between deliveries.
    int nSent = 0;
    QDeadlineTimer deadline(kTimeoutMs);
    while ((m_pPeer->Unwritten() > 0 || log.received.size() < stream.size()) &&
           !deadline.hasExpired()) {
        QCOMPARE(pChannel->Send(chunk.constData(), int(chunk.size())), int(chunk.size()));
        nSent += int(chunk.size());
        QCoreApplication::processEvents();
    }

    QTRY_COMPARE_WITH_TIMEOUT(log.received.size(), stream.size(), kTimeoutMs);
    QVERIFY(log.received == stream);
    QVERIFY(nSent > 0);
    QVERIFY(PeerRead(nSent) == chunk.repeated(nSent / int(chunk.size())));
    QCOMPARE(DebugTexts(), QStringList{});
}

// A device unplugged while a send waits for it: the send ends at once, reported, and returns what
// went before.
void TestSerialComm::hangUpWhileSendWaitsEndsIt() {
    const std::unique_ptr<CSerialComm> pChannel = MakeSerialChannel(kLine, true);
    QVERIFY(pChannel);
    // The window does not read, so the echo backs up and the line stops taking bytes.
    const QByteArray block = CountingBytes(kEchoedBytes);
    bool bHungUp = false;
    QTimer::singleShot(0, [&] {
        PeerClose();
        bHungUp = true;
    });

    const int nSent = pChannel->Send(block.constData(), kEchoedBytes);
    QVERIFY(bHungUp);
    QVERIFY(nSent >= 0 && nSent < kEchoedBytes);
    QCOMPARE(pChannel->SendError(), EIO);
    QCOMPARE(DebugTexts(), QStringList{QStringLiteral("ERROR!!")});
}

// The device goes away while a send waits on a line that the peer never reads: whichever of the
// write and the reader sees the hang-up first, the reader ends and tells of the close, after the
// bytes that came before. The two race, so the scenario runs many times.
void TestSerialComm::hangUpDuringAStalledSendAlwaysCloses() {
    constexpr int kRuns = 40;
    const QByteArray block = CountingBytes(1 << 20);
    for (int nRun = 0; nRun < kRuns; ++nRun) {
        const std::unique_ptr<CSerialComm> pChannel = MakeSerialChannel();
        QVERIFY(pChannel);
        MainWnd().Clear();
        CPumpLog log;
        PumpOnReceive(*pChannel, log);
        m_pPeer->Pause(true);
        PeerWrite("before the end");
        QTRY_COMPARE_WITH_TIMEOUT(log.received, QByteArray("before the end"), kTimeoutMs);
        bool bHungUp = false;
        QTimer::singleShot(0, [&] {
            PeerClose();
            bHungUp = true;
        });

        const int nSent = pChannel->Send(block.constData(), int(block.size()));
        QVERIFY(bHungUp);
        QVERIFY(nSent >= 0 && nSent < block.size());
        QCOMPARE(pChannel->SendError(), EIO);
        QTRY_VERIFY2_WITH_TIMEOUT(MainWnd().Count(WM_COMM_CLOSE) == 1,
                                  qPrintable(QStringLiteral("run %1").arg(nRun)), kTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!ReaderRuns(), kTimeoutMs);
        QCOMPARE(log.received, QByteArray("before the end"));
    }
}

VEXLIN_TEST_MAIN(TestSerialComm)
#include "tst_serialcomm.moc"
