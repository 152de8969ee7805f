#include "support/testmain.h"

#include "mainwnd/loopback.h"
#include "pattern/checksums.h"
#include "support/fulldevice.h"
#include "support/localhostname.h"
#include "support/smalldisk.h"
#include "support/testbytes.h"
#include "support/testfiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <optional>
#include <pty.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <variant>
#include <vector>

namespace {

// What the far end does, in order: read so many bytes, write some, or close the link.
struct SRead {
    qsizetype nBytes;
};
struct SWrite {
    QByteArray bytes;
};
// Reads so many bytes and keeps none of them (for streams too long to hold).
struct SSkip {
    qsizetype nBytes;
};
// Writes so many zeros, a multiple of 1 MiB, to a socket (for streams too long to hold).
struct SWriteZeros {
    qsizetype nBytes;
};
struct SClose {};
// Reads nothing more until the check has gone; the next action follows then.
struct SStall {};
// Waits until the test opens the gate.
struct SGate {};
// Runs a step of the test's own on the peer's thread, in its place in the script; false ends the
// script.
struct SDo {
    std::function<bool()> step;
};
using Action = std::variant<SRead, SWrite, SSkip, SWriteZeros, SClose, SStall, SGate, SDo>;

// The far end of a check's link on a thread of its own: a TCP caller or listener on 127.0.0.1,
// or the master side of a pseudo-terminal. It follows its script and records what it read; a
// read that does not complete in time ends the script, so a failing check cannot hang the test.
class CScriptedPeer {
public:
    // Named from the peer's side: a Listener meets a check run with --tcp, a Caller one run with
    // --listen, and a Terminal one run with --serial.
    enum class EKind { Listener, Caller, Terminal };

    // Prepares the endpoint but starts no thread. A Listener gets its socket here and asks it for
    // the port; a Caller only picks a free port number, which the check is to open.
    CScriptedPeer(EKind kind, std::vector<Action> script)
        : m_kind(kind), m_script(std::move(script)) {
        if (kind == EKind::Listener) {
            m_listen = ListenOnLoopback();
            m_nPort = LocalPort(m_listen.Get());
        } else if (kind == EKind::Caller) {
            m_nPort = UnusedPort();
        } else {
            OpenTerminal();
        }
    }
    // A test that returns early from a failed comparison may leave the thread running, and
    // destroying a joinable std::thread ends the whole program. The tests declare the peer before
    // the check, so the check is destroyed first, its child is killed, and the peer's wait for the
    // end of the link can finish.
    ~CScriptedPeer() { Join(); }
    CScriptedPeer(const CScriptedPeer&) = delete;
    CScriptedPeer& operator=(const CScriptedPeer&) = delete;

    // The thread works on this object through the captured pointer, so the object must stay where
    // it is until Join() returns.
    void Start() {
        m_thread = std::thread([this] { Run(); });
    }
    // Ends a stall and waits for the script's end.
    void Join() {
        // An eventfd takes a write of eight bytes, hence the 64-bit integer. Nothing reads the
        // counter back, so the event stays set: a stall that begins after this write ends at once,
        // and a second Join(), as from the destructor, does no harm.
        const std::uint64_t nOne = 1;
        (void)!::write(m_stop.Get(), &nOne, sizeof nOne);
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    // "check" and the link argument that reaches this peer.
    [[nodiscard]] QStringList CheckArgs() const {
        const QString check = QStringLiteral("check");
        switch (m_kind) {
        case EKind::Listener:
            return {check, QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(m_nPort)};
        case EKind::Caller:
            return {check, QStringLiteral("--listen"), QString::number(m_nPort)};
        case EKind::Terminal:
            break;
        }
        return {check, QStringLiteral("--serial"), m_strTerminal + QStringLiteral(",9600,N,8,1")};
    }

    // Lets the script go on past its gate.
    void OpenGate() {
        const std::uint64_t nOne = 1;
        (void)!::write(m_gate.Get(), &nOne, sizeof nOne);
    }

    // The peer's thread fills m_read without a lock, so call this only after Join().
    [[nodiscard]] QByteArray Read() const { return m_read; }
    [[nodiscard]] bool IsLinked() const { return m_bLinked; }

private:
    // If no pseudo-terminal can be had, m_link stays invalid and Run() returns before its first
    // action; the test then fails on what the check reports.
    void OpenTerminal() {
        int hMaster = -1;
        int hTerminal = -1;
        if (openpty(&hMaster, &hTerminal, nullptr, nullptr, nullptr) != 0) {
            return;
        }
        m_link.Reset(hMaster);
        // The terminal side is kept open here as well. On Linux, reading the master fails with EIO
        // while no one holds the other side, which would end the script before the check has
        // opened the device.
        m_terminal.Reset(hTerminal);
        m_strTerminal = QString::fromLocal8Bit(ttyname(hTerminal));
        // A new terminal echoes its input, translates line ends and holds input back until a line
        // is complete. Raw mode turns this off, so bytes such as "\r\n" or 0x01 pass unchanged and
        // the peer does not read its own answers back.
        termios tio{};
        tcgetattr(hTerminal, &tio);
        cfmakeraw(&tio);
        tcsetattr(hTerminal, TCSANOW, &tio);
    }

    // A terminal has nothing to do here: its master side has been in m_link since the constructor.
    void Link() {
        if (m_kind == EKind::Listener) {
            m_link = AcceptCaller(m_listen.Get());
        } else if (m_kind == EKind::Caller) {
            // The check listens once it has started; until then the port refuses.
            QDeadlineTimer deadline(10000);
            // If the 10 s pass without a connection, m_link stays invalid and Run() performs no
            // action of the script.
            while (!m_link.IsValid() && !deadline.hasExpired()) {
                m_link = ConnectToLoopback(m_nPort);
            }
        }
        m_bLinked = m_link.IsValid();
    }

    // write(), not send(): the link may be a terminal.
    void Write(const QByteArray& bytes) {
        // One write may take only part of the bytes, so nDone moves on by what went. An
        // interrupted call returns -1, which counts as 0 and is tried again; another error gives
        // up silently, and the script goes on with its next action.
        for (qsizetype nDone = 0; nDone < bytes.size();) {
            const ssize_t n = ::write(m_link.Get(), bytes.constData() + nDone,
                                      static_cast<std::size_t>(bytes.size() - nDone));
            if (n <= 0 && errno != EINTR) {
                return;
            }
            nDone += std::max<ssize_t>(n, 0);
        }
    }

    // In whole MiB; a socket's only (a check that went early must not end the test by SIGPIPE).
    bool WriteZeros(qsizetype nBytes) {
        const QByteArray zeros(1024 * 1024, '\0');
        for (qsizetype nLeft = nBytes; nLeft > 0; nLeft -= zeros.size()) {
            if (!WriteAll(m_link.Get(), zeros)) {
                return false;
            }
        }
        return true;
    }

    // Every round overwrites the same 1 MiB buffer, so the length of the stream does not matter
    // for memory. recv() works on sockets only, so this action is not for a Terminal peer.
    bool Skip(qsizetype nBytes) {
        std::vector<char> chunk(1024 * 1024);
        while (nBytes > 0) {
            // Never asks for more than is left to skip: bytes beyond it belong to the next action,
            // such as the SRead that collects the tail after a long SSkip.
            const std::size_t nWant = std::min<std::size_t>(chunk.size(), nBytes);
            const ssize_t n = ::recv(m_link.Get(), chunk.data(), nWant, 0);
            if (n <= 0 && errno != EINTR) {
                return false;
            }
            nBytes -= std::max<ssize_t>(n, 0);
        }
        return true;
    }

    void Run() {
        Link();
        for (const Action& action : m_script) {
            if (!m_link.IsValid()) {
                return;
            }
            if (const auto* pRead = std::get_if<SRead>(&action)) {
                const QByteArray bytes = ReadUpTo(m_link.Get(), pRead->nBytes);
                m_read += bytes;
                if (bytes.size() < pRead->nBytes) {
                    return;
                }
            } else if (const auto* pWrite = std::get_if<SWrite>(&action)) {
                Write(pWrite->bytes);
            } else if (const auto* pSkip = std::get_if<SSkip>(&action)) {
                if (!Skip(pSkip->nBytes)) {
                    return;
                }
            } else if (const auto* pZeros = std::get_if<SWriteZeros>(&action)) {
                if (!WriteZeros(pZeros->nBytes)) {
                    return;
                }
            } else if (std::holds_alternative<SStall>(action)) {
                // A check that stalled cannot end its stream (its end waits behind the bytes
                // not taken), so the test says when it has gone.
                std::array<pollfd, 2> pfds{
                    {{m_link.Get(), POLLRDHUP, 0}, {m_stop.Get(), POLLIN, 0}}};
                (void)::poll(pfds.data(), pfds.size(), 20000);
            } else if (std::holds_alternative<SGate>(action)) {
                std::array<pollfd, 2> pfds{{{m_gate.Get(), POLLIN, 0}, {m_stop.Get(), POLLIN, 0}}};
                (void)::poll(pfds.data(), pfds.size(), 20000);
            } else if (const auto* pDo = std::get_if<SDo>(&action)) {
                if (!pDo->step()) {
                    return;
                }
            } else {
                m_link.Reset();
                m_terminal.Reset();
            }
        }
        // Holds the link open until the check has gone; a terminal's master sees that only once
        // no one else holds the terminal open.
        m_terminal.Reset();
        if (m_link.IsValid()) {
            (void)SeesEndOfStream(m_link.Get());
        }
    }

    EKind m_kind;
    std::vector<Action> m_script;
    CFd m_listen;
    CFd m_link;
    CFd m_terminal;
    CFd m_stop{::eventfd(0, EFD_CLOEXEC)};
    CFd m_gate{::eventfd(0, EFD_CLOEXEC)};
    int m_nPort = -1;
    QString m_strTerminal;
    QByteArray m_read;
    std::atomic<bool> m_bLinked{false};
    std::thread m_thread;
};

// The address sanitizer takes terabytes of address space: no memory limit can be set under it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCanLimitMemory = false;
#else
constexpr bool kCanLimitMemory = true;
#endif

struct SRun {
    // Stays -1 for a child that crashed or had to be killed, a value that no test expects.
    int nExit = -1;
    QStringList out;
    QString err;
};

// Where the check runs: no display of any kind, no session bus, and a settings folder of its own
// that must stay empty.
class CCheckProcess {
public:
    // The child gets a copy of the test's environment without the way to a display or session bus.
    // Both HOME and XDG_CONFIG_HOME point into the temporary folder, so the settings of the user
    // who runs the tests are out of its way, and a test can look for anything the check left in
    // ConfigDir().
    CCheckProcess() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* pName : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                                  "QT_QPA_PLATFORM", "XAUTHORITY"}) {
            env.remove(QString::fromLatin1(pName));
        }
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), ConfigDir());
        env.insert(QStringLiteral("HOME"), m_dir.path());
        m_process.setProcessEnvironment(env);
        QDir().mkpath(ConfigDir());
    }

    // Runs the check with at most so many bytes of address space, like a user's memory limit. False
    // where no limit can be set.
    [[nodiscard]] bool LimitMemory(rlim_t nBytes) {
        if (kCanLimitMemory) {
            m_nMemoryLimit = nBytes;
        }
        return kCanLimitMemory;
    }
    // Gives the check this descriptor as its standard output instead of the process's channel.
    void OutputTo(int hOutput) { m_hOutput = hOutput; }

    [[nodiscard]] QString ConfigDir() const { return m_dir.filePath(QStringLiteral("config")); }
    [[nodiscard]] QString Path(const QString& strName) const { return m_dir.filePath(strName); }
    // For a test that must read output or send a signal while the child is still running.
    QProcess& Process() { return m_process; }

    void Start(const QStringList& args) {
        m_process.setChildProcessModifier([nLimit = m_nMemoryLimit, hOutput = m_hOutput] {
            const rlimit limit{nLimit, nLimit};
            if (nLimit != RLIM_INFINITY) {
                ::setrlimit(RLIMIT_AS, &limit);
            }
            if (hOutput >= 0) {
                ::dup2(hOutput, STDOUT_FILENO);
            }
        });
        m_process.start(QStringLiteral(VEXLIN_BINARY), args);
    }

    // Also after an event loop of the test's own has seen the check end.
    SRun Finish() {
        SRun run;
        if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(30000)) {
            m_process.kill();
            m_process.waitForFinished();
            return run;
        }
        run.nExit = m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
        run.out =
            QString::fromUtf8(m_process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        run.err = QString::fromUtf8(m_process.readAllStandardError());
        return run;
    }

    SRun Run(const QStringList& args) {
        Start(args);
        return Finish();
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    rlim_t m_nMemoryLimit = RLIM_INFINITY;
    int m_hOutput = -1;
};

// Whether a UDP socket of this machine is bound to nPort on every address, as the system's table
// says.
bool UdpPortBound(int nPort) {
    QFile table(QStringLiteral("/proc/net/udp"));
    const QByteArray local =
        " 00000000:" + QByteArray::number(nPort, 16).toUpper().rightJustified(4, '0') + ' ';
    return table.open(QIODevice::ReadOnly) && table.readAll().contains(local);
}

// Latin-1 turns each byte into one character, so toLatin1() on the result gives back the exact
// bytes of a log, 0x00 and 0xFF included. A file that cannot be opened reads like an empty one.
QString ReadFile(const QString& strPath) {
    QFile file(strPath);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

// The anchors make the pattern cover the whole line. An alternative in strPattern needs a group of
// its own, or each anchor would bind to one branch only.
QRegularExpression Line(const QString& strPattern) {
    return QRegularExpression(QStringLiteral("^") + strPattern + QStringLiteral("$"));
}

using Kind = CScriptedPeer::EKind;

// Runs the check with these steps and options against the peer, both to their end.
SRun RunAgainst(CScriptedPeer& rPeer, CCheckProcess& rCheck, const QStringList& args) {
    // The check may start first: a Listener has had its socket since construction, and a Caller
    // tries until the check listens. Join() has to come after Finish(), since it ends a stall that
    // should last as long as the check does. Once this returns, the peer's Read() can be used.
    rCheck.Start(rPeer.CheckArgs() + args);
    rPeer.Start();
    SRun run = rCheck.Finish();
    rPeer.Join();
    return run;
}

} // namespace

Q_DECLARE_METATYPE(CScriptedPeer::EKind)

class TestCheckRun : public QObject {
    Q_OBJECT

private slots:
    void conversationPasses_data();
    void conversationPasses();
    void mismatchNamesTheOffset();
    void shortAnswerTimesOut_data();
    void shortAnswerTimesOut();
    void extraBytesFailTheExpect_data();
    void extraBytesFailTheExpect();
    void nextExpectTakesWhatFollowsAMatch();
    void peerThatClosesAfterTheLastExpectPasses();
    void repeatRunsTheListAndNamesTheRound();
    void waitPausesBetweenSteps();
    void capturedTransactionIdIsAnsweredEachRound();
    void pollFailsAtAReplyOneByteTooLong();
    void computedFieldsOverAPseudoTerminal_data();
    void computedFieldsOverAPseudoTerminal();
    void regexIsAnchoredAndConsumesItsMatch_data();
    void regexIsAnchoredAndConsumesItsMatch();
    void checkFileRunsAgainstAPeer();
    void sendOfWhatNothingCapturedIsAnError();
    void peerThatClosesEndsTheRun();
    void stalledSendEndsAfterTheTimeout();
    void sendBeyondTwoGibibytesGoesWhole();
    void longEchoOfOneFileArrivesWhole();
    void unreachedPeerIsALinkError_data();
    void unreachedPeerIsALinkError();
    void hostNameIsLookedUp();
    void udpDatagramsKeepTheirBoundaries();
    void udpExpectTakesTheWholeDatagram_data();
    void udpExpectTakesTheWholeDatagram();
    void udpSilentRemoteTimesOut();
    void udpSendThatCannotGoSaysWhy_data();
    void udpSendThatCannotGoSaysWhy();
    void udpLinkThatCannotBeMadeSaysWhy_data();
    void udpLinkThatCannotBeMadeSaysWhy();
    void udpWithoutRemoteAnswersTheSender();
    void serialPortThatDoesNotOpenSaysWhy_data();
    void serialPortThatDoesNotOpenSaysWhy();
    void listenWithoutCallerEndsAfterTheTimeout();
    void logThatCannotBeWrittenIsSaidWithAFailedStep_data();
    void logThatCannotBeWrittenIsSaidWithAFailedStep();
    void logOnAFullDiskSaysWhyAsTheReportDoes_data();
    void logOnAFullDiskSaysWhyAsTheReportDoes();
    void unreadableFileIsAnError_data();
    void unreadableFileIsAnError();
    void namedPipeWithoutWriterEndsAfterTheTimeout();
    void namedPipeIsReadOnceItsWriterComes();
    void oneFileInTwoRolesIsRefused_data();
    void oneFileInTwoRolesIsRefused();
    void logToAPipeWithoutReaderFails();
    void logIntoAFullPipeWaitsForItsReader_data();
    void logIntoAFullPipeWaitsForItsReader();
    void reportEscapesWhatXmlCannotHold_data();
    void reportEscapesWhatXmlCannotHold();
    void reportThatCannotBeWrittenFailsTheRun_data();
    void reportThatCannotBeWrittenFailsTheRun();
    void fileThatChangesFailsItsStep_data();
    void fileThatChangesFailsItsStep();
    void endlessPipeToSendFails();
    void longExpectedFileIsComparedAsItArrives_data();
    void longExpectedFileIsComparedAsItArrives();
    void signalEndsTheRunInOrder_data();
    void signalEndsTheRunInOrder();
    void closedOutputDoesNotEndTheRun();
    void usageErrors_data();
    void usageErrors();
    void helpAndVersion_data();
    void helpAndVersion();
};

// One conversation over each kind of link, so the three must behave alike.
void TestCheckRun::conversationPasses_data() {
    QTest::addColumn<Kind>("kind");
    QTest::newRow("tcp") << Kind::Listener;
    QTest::newRow("listen") << Kind::Caller;
    QTest::newRow("serial") << Kind::Terminal;
}

void TestCheckRun::conversationPasses() {
    QFETCH(Kind, kind);
    CScriptedPeer peer(
        kind, {SRead{4}, SWrite{"HELLO\r\n"}, SRead{3}, SWrite{QByteArray("\x00\xff", 2)}});
    CCheckProcess check;
    const SRun run =
        RunAgainst(peer, check,
                   QStringList{"--send-text", R"(HI\r\n)", "--expect-text", R"(HELLO\r\n)",
                               "--send-hex", "0x01,0x02 ff", "--expect-hex", "00FF", "--rx-log",
                               check.Path("rx.log"), "--tx-log", check.Path("tx.log"), "--junit",
                               check.Path("report.xml"), "--name", "device"});

    QVERIFY2(run.nExit == 0, qPrintable(run.out.join(u'\n') + run.err));
    QCOMPARE(run.out.size(), 5);
    QVERIFY2(Line(R"(PASS send 4 bytes in \d+\.\d ms)").match(run.out.at(0)).hasMatch(),
             qPrintable(run.out.at(0)));
    QVERIFY2(Line(R"(PASS expect 7 bytes in \d+\.\d ms)").match(run.out.at(1)).hasMatch(),
             qPrintable(run.out.at(1)));
    QVERIFY(Line(R"(PASS send 3 bytes in \d+\.\d ms)").match(run.out.at(2)).hasMatch());
    QVERIFY(Line(R"(PASS expect 2 bytes in \d+\.\d ms)").match(run.out.at(3)).hasMatch());
    QCOMPARE(run.out.at(4), QStringLiteral("PASS"));
    QCOMPARE(peer.Read(), QByteArray("HI\r\n\x01\x02\xff"));
    QCOMPARE(ReadFile(check.Path("tx.log")).toLatin1(), QByteArray("HI\r\n\x01\x02\xff"));
    QCOMPARE(ReadFile(check.Path("rx.log")).toLatin1(), QByteArray("HELLO\r\n\x00\xff", 9));
    // The run left the settings store alone.
    QCOMPARE(QDir(check.ConfigDir()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList());

    QFile report(check.Path("report.xml"));
    QVERIFY(report.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&report);
    QStringList elements;
    QStringList cases;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        elements << xml.name().toString();
        if (xml.name() == QLatin1String("testsuite")) {
            QCOMPARE(xml.attributes().value("name"), QLatin1String("vexlin"));
            QCOMPARE(xml.attributes().value("tests"), QLatin1String("4"));
            QCOMPARE(xml.attributes().value("failures"), QLatin1String("0"));
        } else if (xml.name() == QLatin1String("testcase")) {
            cases << xml.attributes().value("name").toString();
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(elements, (QStringList{"testsuite", "testcase", "testcase", "testcase", "testcase"}));
    QCOMPARE(
        cases,
        (QStringList{R"(device step 1 send-text HI\r\n)", R"(device step 2 expect-text HELLO\r\n)",
                     "device step 3 send-hex 0x01,0x02 ff", "device step 4 expect-hex 00FF"}));
}

void TestCheckRun::mismatchNamesTheOffset() {
    CScriptedPeer peer(Kind::Listener, {SRead{3}, SWrite{"HEAAO\r\n"}});
    CCheckProcess check;
    const SRun run =
        RunAgainst(peer, check,
                   QStringList{"--send-text", "GET", "--expect-text", R"(HELLO\r\n)", "--send-text",
                               "never", "--junit", check.Path("r.xml")});

    QCOMPARE(run.nExit, 1);
    const QString failure = QStringLiteral(
        "step 2 expect-text: first difference at offset 2 (0x2): received 48 45 [41] 41 4F 0D 0A, "
        "expected 4C; received 7 bytes, expected 7");
    QCOMPARE(run.out.size(), 3);
    QCOMPARE(run.out.at(1), QStringLiteral("FAIL ") + failure);
    QCOMPARE(run.out.at(2), QStringLiteral("FAIL"));
    // The first failing step ends the run: the last send never went.
    QCOMPARE(peer.Read(), QByteArray("GET"));
    const QString report = ReadFile(check.Path("r.xml"));
    QVERIFY2(report.contains(QStringLiteral("<failure message=\"%1\">").arg(failure)),
             qPrintable(report));
    QVERIFY(report.contains(QStringLiteral("skipped=\"1\"")));
}

void TestCheckRun::shortAnswerTimesOut_data() {
    QTest::addColumn<QStringList>("expect");
    QTest::addColumn<QString>("failure");
    QTest::newRow("exact") << QStringList{"--expect-text", "OK!OK!O"}
                           << "step 2 expect-text: timed out after 0.5 s; received 3 bytes, "
                              "expected 7";
    // Without a length to tell, the line says how far the bytes match.
    QTest::newRow("pattern") << QStringList{"--expect-hex", "4F 4B 21 ?? [xor8]"}
                             << "step 2 expect-hex: timed out after 0.5 s; received 3 bytes, "
                                "matching up to offset 3 (0x3): received 4F 4B 21, expected ??";
}

void TestCheckRun::shortAnswerTimesOut() {
    QFETCH(QStringList, expect);
    QFETCH(QString, failure);
    CScriptedPeer peer(Kind::Listener, {SRead{1}, SWrite{"OK!"}});
    CCheckProcess check;
    QElapsedTimer clock;
    clock.start();
    const SRun run = RunAgainst(
        peer, check, QStringList{"--send-hex", "05"} + expect + QStringList{"--timeout", "0.5"});

    QCOMPARE(run.nExit, 1);
    QCOMPARE(run.out.value(1), QStringLiteral("FAIL ") + failure);
    QCOMPARE(run.out.value(2), QStringLiteral("FAIL"));
    QVERIFY(clock.elapsed() >= 500);
}

namespace {

// A receive log that the test reads while the check writes it: a named pipe that the test holds
// open at both ends, so that the check opens it at once and the test sees each delivery as soon
// as the check has logged it.
class CLogPipe {
public:
    explicit CLogPipe(QString strPath) : m_strPath(std::move(strPath)) {
        const QByteArray path = QFile::encodeName(m_strPath);
        if (::mkfifo(path.constData(), 0600) == 0) {
            m_fd.Reset(::open(path.constData(), O_RDWR | O_CLOEXEC));
        }
    }

    [[nodiscard]] const QString& Path() const { return m_strPath; }
    [[nodiscard]] bool IsOpen() const { return m_fd.IsValid(); }
    // What the check logs next, until nBytes came or the timeout passed.
    [[nodiscard]] QByteArray Read(qsizetype nBytes) const { return ReadUpTo(m_fd.Get(), nBytes); }
    // What the check logged that was not read yet.
    [[nodiscard]] QByteArray Rest() const {
        return ReadUpTo(m_fd.Get(), std::numeric_limits<qsizetype>::max(), 0);
    }

private:
    QString m_strPath;
    CFd m_fd;
};

} // namespace

void TestCheckRun::extraBytesFailTheExpect_data() {
    QTest::addColumn<bool>("later");        // the extra byte comes once the answer was logged
    QTest::addColumn<QStringList>("after"); // the steps and options after the expect
    QTest::newRow("with the answer, before the next send")
        << false << QStringList{"--send-text", "next"};
    QTest::newRow("during a wait before the next send")
        << true << QStringList{"--wait", "60000", "--send-text", "next"};
    QTest::newRow("within the settle time after the last expect")
        << true << QStringList{"--settle", "2000"};
}

// Bytes beyond the match fail the expect when they are there, or come before the next send
// starts, or within the settle time after the last expect; the send never goes. A later extra
// byte goes only once the check has read and logged the whole answer, and then after a pause
// well within the wait and the settle time: it can only come in a later read, which a check that
// did not wait would never make.
void TestCheckRun::extraBytesFailTheExpect() {
    QFETCH(bool, later);
    QFETCH(QStringList, after);
    constexpr std::chrono::milliseconds kPause{300};
    CCheckProcess check;
    const CLogPipe log(check.Path(QStringLiteral("rx.log")));
    QVERIFY(log.IsOpen());
    QByteArray firstRead;
    const auto answerWasRead = [&log, &firstRead, kPause] {
        firstRead = log.Read(2);
        // The pause is what the settle time is for, not a wait for the check.
        std::this_thread::sleep_for(kPause);
        return firstRead.size() == 2;
    };
    std::vector<Action> script{SRead{1}};
    if (later) {
        script.insert(script.end(), {SWrite{"OK"}, SDo{answerWasRead}, SWrite{"+"}});
    } else {
        script.push_back(SWrite{"OK+"});
    }
    script.push_back(SRead{4});
    CScriptedPeer peer(Kind::Listener, std::move(script));
    const SRun run = RunAgainst(
        peer, check,
        QStringList{"--send-text", "?", "--expect-text", "OK", "--rx-log", log.Path()} + after);

    QCOMPARE(run.nExit, 1);
    QCOMPARE(run.out.value(1),
             QStringLiteral("FAIL step 2 expect-text: first difference at offset 2 (0x2): received "
                            "4F 4B [2B], expected end of data; received 3 bytes, expected 2"));
    QCOMPARE(peer.Read(), QByteArray("?"));
    if (later) {
        QCOMPARE(firstRead, QByteArray("OK"));
        QCOMPARE(log.Rest(), QByteArray("+"));
    }
}

// What follows a match belongs to the next expect when no send comes between: one delivery may
// answer two expects.
void TestCheckRun::nextExpectTakesWhatFollowsAMatch() {
    CScriptedPeer peer(Kind::Listener, {SRead{1}, SWrite{"OKGO"}});
    CCheckProcess check;
    const SRun run = RunAgainst(peer, check,
                                QStringList{"--send-text", "?", "--expect-text", "OK", "--wait",
                                            "10", "--expect-text", "GO"});

    QVERIFY2(run.nExit == 0, qPrintable(run.out.join(u'\n') + run.err));
    QCOMPARE(run.out.size(), 5);
    QVERIFY(Line(R"(PASS expect 2 bytes in \d+\.\d ms)").match(run.out.at(1)).hasMatch());
    QCOMPARE(run.out.at(2), QStringLiteral("PASS wait 10 ms"));
    QVERIFY(Line(R"(PASS expect 2 bytes in \d+\.\d ms)").match(run.out.at(3)).hasMatch());
}

// The settle time follows the last expect only: a run of many exchanges whose peer closes once
// it has answered the last ends then, however long the settle time, and passes.
void TestCheckRun::peerThatClosesAfterTheLastExpectPasses() {
    constexpr int kRounds = 20;
    std::vector<Action> script;
    for (int n = 0; n < kRounds; ++n) {
        script.insert(script.end(), {SRead{1}, SWrite{"OK"}});
    }
    script.push_back(SClose{});
    CScriptedPeer peer(Kind::Listener, std::move(script));
    CCheckProcess check;
    const SRun run = RunAgainst(peer, check,
                                QStringList{"--send-text", "?", "--expect-text", "OK", "--repeat",
                                            QString::number(kRounds), "--settle", "3600000"});

    QVERIFY2(run.nExit == 0, qPrintable(run.out.join(u'\n') + run.err));
    QCOMPARE(run.out.size(), 2 * kRounds + 1);
    QCOMPARE(run.out.last(), QStringLiteral("PASS"));
}

// A repeat runs the whole list again; a failure names the round, and the report has one case for
// each step of the list.
void TestCheckRun::repeatRunsTheListAndNamesTheRound() {
    CScriptedPeer peer(Kind::Listener,
                       {SRead{1}, SWrite{"OK"}, SRead{1}, SWrite{"OK"}, SRead{1}, SWrite{"NO"}});
    CCheckProcess check;
    const SRun run = RunAgainst(peer, check,
                                QStringList{"--send-text", "?", "--expect-text", "OK", "--repeat",
                                            "3", "--junit", check.Path("r.xml"), "--name", "m"});

    QCOMPARE(run.nExit, 1);
    QCOMPARE(run.out.size(), 7);
    const QString failure = QStringLiteral(
        "step 2 expect-text: first difference at offset 0 (0x0): received [4E] 4F, expected 4F; "
        "received 2 bytes, expected 2 (round 3 of 3)");
    QCOMPARE(run.out.at(5), QStringLiteral("FAIL ") + failure);
    QCOMPARE(peer.Read(), QByteArray("???"));
    const QString report = ReadFile(check.Path("r.xml"));
    QVERIFY2(report.contains(QStringLiteral("tests=\"2\" failures=\"1\" errors=\"0\" "
                                            "skipped=\"0\"")) &&
                 report.contains(QStringLiteral("name=\"m step 2 expect-text OK\"")) &&
                 report.contains(QStringLiteral("<failure message=\"%1\">").arg(failure)),
             qPrintable(report));
}

// A wait lets its time pass between two sends.
void TestCheckRun::waitPausesBetweenSteps() {
    QElapsedTimer clock;
    qint64 nFirstMs = -1;
    const auto firstCame = [&clock, &nFirstMs] {
        nFirstMs = clock.elapsed();
        return true;
    };
    CScriptedPeer peer(Kind::Listener, {SRead{1}, SDo{firstCame}, SRead{1}});
    CCheckProcess check;
    clock.start();
    const SRun run = RunAgainst(
        peer, check, QStringList{"--send-text", "a", "--wait", "400", "--send-text", "b"});

    QVERIFY2(run.nExit == 0, qPrintable(run.out.join(u'\n') + run.err));
    QCOMPARE(run.out.value(1), QStringLiteral("PASS wait 400 ms"));
    QCOMPARE(peer.Read(), QByteArray("ab"));
    QVERIFY(nFirstMs >= 0);
    QVERIFY(clock.elapsed() - nFirstMs >= 400);
}

namespace {

// Two bytes, high first.
QByteArray Word(int nValue) {
    return QByteArray{1, static_cast<char>(nValue >> 8)} + static_cast<char>(nValue & 0xFF);
}

// A Modbus TCP request for two holding registers, and its reply, with a transaction id.
QByteArray ModbusRequest(int nTid) {
    return Word(nTid) + QByteArray::fromHex("00000006010300000002");
}
QByteArray ModbusReply(int nTid) {
    return Word(nTid) + QByteArray::fromHex("00000007010304000A000B");
}

QByteArray WithCrc16Modbus(const QByteArray& bytes) {
    CFieldSum sum(EField::Crc16Modbus);
    sum.Add(bytes);
    return bytes + sum.Bytes();
}

} // namespace

// A check that serves a Modbus TCP master: each round captures the transaction id of the request
// and answers with it, the length field computed. The master sends another id each round.
void TestCheckRun::capturedTransactionIdIsAnsweredEachRound() {
    std::vector<Action> script;
    constexpr std::array kTids{0x0001, 0x0102, 0xBEEF};
    QByteArray replies;
    for (const int nTid : kTids) {
        script.insert(script.end(), {SWrite{ModbusRequest(nTid)}, SRead{13}});
        replies += ModbusReply(nTid);
    }
    CScriptedPeer peer(Kind::Caller, std::move(script));
    CCheckProcess check;
    const SRun run = RunAgainst(
        peer, check,
        QStringList{"--expect-hex", "<tid:2> 00 00 [len16be] 01 03 00 00 00 02", "--send-hex",
                    "<tid> 00 00 [len16be] 01 03 04 00 0A 00 0B", "--repeat", "3"});

    QVERIFY2(run.nExit == 0, qPrintable(run.out.join(u'\n') + run.err));
    QCOMPARE(run.out.size(), 7);
    QVERIFY(Line(R"(PASS expect 12 bytes in \d+\.\d ms)").match(run.out.at(4)).hasMatch());
    QCOMPARE(peer.Read(), replies);
}

// A poll of a hundred requests stops at the reply that is one byte too long, and says so.
void TestCheckRun::pollFailsAtAReplyOneByteTooLong() {
    constexpr int kLongReply = 57;
    std::vector<Action> script;
    for (int n = 1; n <= kLongReply; ++n) {
        const QByteArray extra = n == kLongReply ? QByteArray(1, '\0') : QByteArray();
        script.insert(script.end(), {SRead{12}, SWrite{ModbusReply(n) + extra}});
    }
    CScriptedPeer peer(Kind::Listener, std::move(script));
    CCheckProcess check;
    const SRun run = RunAgainst(
        peer, check,
        QStringList{"--send-hex", QString::fromLatin1(ModbusRequest(1).toHex(' ')), "--expect-hex",
                    "<tid:2> 00 00 [len16be] 01 03 04 ?? ?? ?? ??", "--repeat", "100"});

    QCOMPARE(run.nExit, 1);
    QCOMPARE(run.out.size(), 2 * kLongReply + 1);
    QCOMPARE(run.out.at(2 * kLongReply - 1),
             QStringLiteral("FAIL step 2 expect-hex: first difference at offset 13 (0xD): "
                            "received 07 01 03 04 00 0A 00 0B [00], expected end of data; "
                            "received 14 bytes, expected 13 (round 57 of 100)"));
    QCOMPARE(peer.Read().size(), 12 * kLongReply);
}

void TestCheckRun::computedFieldsOverAPseudoTerminal_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("line"); // the expect's line; a pattern
    const QByteArray good = WithCrc16Modbus(QByteArray::fromHex("010304000A000B"));
    QTest::newRow("right checksum") << good << R"(PASS expect 9 bytes in \d+\.\d ms)";
    QByteArray wrong = good;
    wrong[8] = static_cast<char>(wrong[8] ^ 0x01);
    QTest::newRow("wrong checksum")
        << wrong
        << QRegularExpression::escape(
               "FAIL step 2 expect-hex: first difference at offset 7 (0x7): received 01 03 04 00 "
               "0A 00 0B [" +
               good.sliced(7, 1).toHex().toUpper() + "] " + wrong.sliced(8).toHex().toUpper() +
               ", expected [crc16-modbus] = " + good.sliced(7).toHex(' ').toUpper() +
               "; received 9 bytes");
}

// A Modbus RTU request whose CRC the check computes, and a reply whose CRC it checks, over a
// serial link.
void TestCheckRun::computedFieldsOverAPseudoTerminal() {
    QFETCH(QByteArray, reply);
    QFETCH(QString, line);
    CScriptedPeer peer(Kind::Terminal, {SRead{8}, SWrite{reply}});
    CCheckProcess check;
    const SRun run = RunAgainst(peer, check,
                                QStringList{"--send-hex", "01 03 00 00 00 0A [crc16-modbus]",
                                            "--expect-hex", "01 03 04 ?? ?? ?? ?? [crc16-modbus]"});

    QCOMPARE(peer.Read(), QByteArray::fromHex("01030000000AC5CD"));
    QVERIFY2(Line(line).match(run.out.value(1)).hasMatch(), qPrintable(run.out.join(u'\n')));
}

void TestCheckRun::regexIsAnchoredAndConsumesItsMatch_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("line"); // of the regex's step
    QTest::addColumn<QByteArray>("sentBack");
    QTest::newRow("match, then the rest for the next expect")
        << QByteArray("+CSQ: 17,99\r\nOK\r\n") << 0 << R"(PASS expect 13 bytes in \d+\.\d ms)"
        << QByteArray("17");
    QTest::newRow("anchored at the first byte")
        << QByteArray("x+CSQ: 17,99\r\nOK\r\n") << 1
        << QRegularExpression::escape("FAIL step 2 expect-regex: the regex matches up to offset 0 "
                                      "(0x0): received [78] 2B 43 53 51 3A 20 31 37 2C 39 39 0D 0A "
                                      "4F 4B; received 18 bytes")
        << QByteArray();
    QTest::newRow("how far it matched")
        << QByteArray("+CSQ: 17,x\r\n") << 1
        << QRegularExpression::escape("FAIL step 2 expect-regex: the regex matches up to offset 9 "
                                      "(0x9): received 43 53 51 3A 20 31 37 2C [78] 0D 0A; "
                                      "received 12 bytes")
        << QByteArray();
}

// A regex matches from the first byte not yet consumed, consumes its match and leaves the rest
// to the next expect; its named group is a capture that a later send puts in.
void TestCheckRun::regexIsAnchoredAndConsumesItsMatch() {
    QFETCH(QByteArray, answer);
    QFETCH(int, exit);
    QFETCH(QString, line);
    QFETCH(QByteArray, sentBack);
    const qsizetype nBack = exit == 0 ? sentBack.size() + 2 : 0;
    CScriptedPeer peer(Kind::Listener, {SRead{8}, SWrite{answer}, SRead{nBack}});
    CCheckProcess check;
    const SRun run = RunAgainst(peer, check,
                                QStringList{"--send-text", R"(AT+CSQ\r\n)", "--expect-regex",
                                            R"(\+CSQ: (?<rssi>\d+),\d+\r\n)", "--expect-text",
                                            R"(OK\r\n)", "--send-hex", "<rssi> 0D 0A"});

    QCOMPARE(run.nExit, exit);
    QVERIFY2(Line(line).match(run.out.value(1)).hasMatch(), qPrintable(run.out.join(u'\n')));
    QCOMPARE(peer.Read(),
             QByteArray("AT+CSQ\r\n") + (exit == 0 ? sentBack + "\r\n" : QByteArray()));
}

// A check file names the link, nests repeats, captures anew each round and names a file beside
// itself, wherever the check runs.
void TestCheckRun::checkFileRunsAgainstAPeer() {
    std::vector<Action> script;
    for (const char nValue : {'\x05', '\x07'}) {
        script.insert(script.end(),
                      {SRead{1}, SWrite{QByteArray(1, nValue) + '!'}, SRead{2}, SWrite{"OK"}});
    }
    CScriptedPeer peer(Kind::Listener, std::move(script));
    CCheckProcess check;
    QVERIFY(QDir().mkpath(check.Path("checks")));
    QVERIFY(WriteWholeFile(check.Path("checks/reply.bin"), "OK"));
    const QString file = check.Path("checks/values.chk");
    QVERIFY(WriteWholeFile(file, QStringLiteral("tcp %1\n"
                                                "# asks for a value and sends it back twice\n"
                                                "repeat 2\n"
                                                "    send-text ?\n"
                                                "    expect-hex <value:1> 21\n"
                                                "    repeat 2\n"
                                                "        send-hex <value>\n"
                                                "    end\n"
                                                "    expect reply.bin\n"
                                                "end\n")
                                     .arg(peer.CheckArgs().last())
                                     .toUtf8()));
    check.Start({"check", "-f", file});
    peer.Start();
    const SRun run = check.Finish();
    peer.Join();

    QVERIFY2(run.nExit == 0, qPrintable(run.out.join(u'\n') + run.err));
    QCOMPARE(run.out.size(), 2 * 5 + 1);
    QCOMPARE(peer.Read(), QByteArray("?\x05\x05?\x07\x07"));
}

// A send that names what nothing captured cannot go: the run ends there.
void TestCheckRun::sendOfWhatNothingCapturedIsAnError() {
    CScriptedPeer peer(Kind::Listener, {});
    CCheckProcess check;
    const SRun run = RunAgainst(peer, check, QStringList{"--send-hex", "<tid> 00 00"});
    QCOMPARE(run.nExit, 2);
    QCOMPARE(run.out, (QStringList{QStringLiteral("FAIL step 1 send-hex: <tid> was not captured"),
                                   QStringLiteral("FAIL")}));
}

void TestCheckRun::peerThatClosesEndsTheRun() {
    CScriptedPeer peer(Kind::Listener, {SRead{1}, SWrite{"AB"}, SClose{}});
    CCheckProcess check;
    const SRun run =
        RunAgainst(peer, check, QStringList{"--send-text", "?", "--expect-text", "ABCD"});

    QCOMPARE(run.nExit, 2);
    QCOMPARE(
        run.out.value(1),
        QStringLiteral(
            "FAIL step 2 expect-text: the peer closed the link; received 2 bytes, expected 4"));
}

void TestCheckRun::stalledSendEndsAfterTheTimeout() {
    CScriptedPeer peer(Kind::Listener, {SStall{}});
    CCheckProcess check;
    const QString big = check.Path("big.bin");
    constexpr qsizetype kBytes = 64 * 1024 * 1024;
    {
        QFile file(big);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(kBytes));
    }
    const SRun run = RunAgainst(
        peer, check,
        QStringList{"--send", big, "--timeout", "0.3", "--tx-log", check.Path("tx.log")});

    QCOMPARE(run.nExit, 2);
    const QRegularExpressionMatch match =
        Line(R"(FAIL step 1 send: sent (\d+) of 67108864 bytes: the link took nothing for 0.3 s)")
            .match(run.out.value(0));
    QVERIFY2(match.hasMatch(), qPrintable(run.out.value(0)));
    const qint64 nSent = match.captured(1).toLongLong();
    QVERIFY(nSent > 0 && nSent < kBytes);
    // The transmit log holds what went, no more.
    QCOMPARE(QFileInfo(check.Path("tx.log")).size(), nSent);
}

// A count beyond the range of int: the whole file goes, up to its last bytes; where a memory
// limit can be set, also with less memory than the file's length.
void TestCheckRun::sendBeyondTwoGibibytesGoesWhole() {
    const QByteArray tail = "TAIL!";
    constexpr qsizetype kHead = qsizetype{1} << 31;
    CScriptedPeer peer(Kind::Listener, {SSkip{kHead}, SRead{tail.size()}});
    CCheckProcess check;
    (void)check.LimitMemory(rlim_t{1} << 30);
    const QString big = check.Path("big.bin");
    {
        // Sparse: only the tail takes room on the disk.
        QFile file(big);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.seek(kHead));
        QCOMPARE(file.write(tail), tail.size());
    }
    const SRun run = RunAgainst(peer, check, QStringList{"--send", big});

    QVERIFY2(run.nExit == 0, qPrintable(run.out.join(u'\n') + run.err));
    QVERIFY2(Line(R"(PASS send 2147483653 bytes in \d+\.\d ms)").match(run.out.value(0)).hasMatch(),
             qPrintable(run.out.value(0)));
    QCOMPARE(peer.Read(), tail);
}

// One file both sent and expected, its answer longer than what one notification reads: every
// byte arrives once, in order, and the receive log holds them all.
void TestCheckRun::longEchoOfOneFileArrivesWhole() {
    // 12582919 bytes. The odd 7 keep the length from being a multiple of a usual block size, so
    // the last read is a short one.
    QByteArray bytes(12 * 1024 * 1024 + 7, Qt::Uninitialized);
    // A fixed start gives the same bytes in each run, and they do not repeat in blocks, so a lost,
    // doubled or swapped part shows. The top byte is taken because the low bits of such a
    // generator repeat after few steps: its low byte comes round every 256.
    std::uint32_t nState = 12345;
    for (char& rByte : bytes) {
        nState = nState * 1103515245u + 12345u;
        rByte = static_cast<char>(nState >> 24);
    }
    // The peer takes the whole file before it answers, so the two directions do not overlap.
    CScriptedPeer peer(Kind::Listener, {SRead{bytes.size()}, SWrite{bytes}});
    CCheckProcess check;
    const QString echo = check.Path("echo.bin");
    {
        QFile file(echo);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    const SRun run =
        RunAgainst(peer, check,
                   QStringList{"--send", echo, "--expect", echo, "--rx-log", check.Path("rx.log")});

    QVERIFY2(run.nExit == 0, qPrintable(run.out.join(u'\n') + run.err));
    QCOMPARE(run.out.size(), 3);
    QVERIFY2(Line(R"(PASS send 12582919 bytes in \d+\.\d ms)").match(run.out.at(0)).hasMatch(),
             qPrintable(run.out.at(0)));
    QVERIFY2(Line(R"(PASS expect 12582919 bytes in \d+\.\d ms)").match(run.out.at(1)).hasMatch(),
             qPrintable(run.out.at(1)));
    QVERIFY(peer.Read() == bytes);
    QFile rxLog(check.Path("rx.log"));
    QVERIFY(rxLog.open(QIODevice::ReadOnly));
    QVERIFY(rxLog.readAll() == bytes);
}

void TestCheckRun::unreachedPeerIsALinkError_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("reason");
    QTest::newRow("refused port") << QStringLiteral("127.0.0.1:%1").arg(UnusedPort())
                                  << "Connection refused";
    // A label longer than the 63 bytes that a name may have in a query: the resolver refuses it
    // without asking a name server, whose answer (or silence past the run's time-out, which is
    // the resolver's own five seconds) would decide the line otherwise.
    QTest::newRow("unresolvable name")
        << UnresolvableName() + QStringLiteral(":80") << "The name could not be resolved";
    // In brackets, as tst_linkfailure has it, or bare: the port follows the last colon.
    QTest::newRow("bare IPv6 address")
        << QStringLiteral("::1:%1").arg(UnusedPort())
        << "IPv6 addresses are not supported; use an IPv4 address or a name";
}

void TestCheckRun::unreachedPeerIsALinkError() {
    QFETCH(QString, link);
    QFETCH(QString, reason);
    CCheckProcess check;
    const SRun run = check.Run({"check", "--tcp", link, "--send-text", "x", "--expect-text", "y",
                                "--junit", check.Path("r.xml")});
    QCOMPARE(run.nExit, 2);
    const QString failure = QStringLiteral("link: cannot connect to %1: %2").arg(link, reason);
    // The link fails before any step, so there is one reason and the summary, and no PASS line.
    QCOMPARE(run.out, (QStringList{QStringLiteral("FAIL ") + failure, QStringLiteral("FAIL")}));
    // The report blames the first step, and the one that never ran is skipped.
    const QString report = ReadFile(check.Path("r.xml"));
    // A failed link is counted and written as an error, whereas a wrong answer appears in the
    // report as a failure.
    QVERIFY2(report.contains(QStringLiteral("errors=\"1\"")) &&
                 report.contains(QStringLiteral("skipped=\"1\"")) &&
                 report.contains(QStringLiteral("<error message=\"%1\">").arg(failure)),
             qPrintable(report));
}

// The program looks a name up with the system's resolver, which its main installs.
void TestCheckRun::hostNameIsLookedUp() {
    VEXLIN_SKIP_WITHOUT_LOCALHOST();
    CScriptedPeer peer(Kind::Listener, {SRead{2}});
    QStringList args = peer.CheckArgs();
    args.last().replace(QStringLiteral("127.0.0.1:"), QStringLiteral("localhost:"));
    CCheckProcess check;
    check.Start(args + QStringList{"--send-text", "hi"});
    peer.Start();
    const SRun run = check.Finish();
    peer.Join();

    QVERIFY2(run.nExit == 0, qPrintable(run.out.join(u'\n') + run.err));
    QCOMPARE(peer.Read(), QByteArray("hi"));
}

// Each send step is one datagram and each expect takes the next one, whole: two sends before two
// expects pass over UDP where a stream would have joined them; an empty datagram and one of the
// most bytes a datagram holds go and come back too.
void TestCheckRun::udpDatagramsKeepTheirBoundaries() {
    CUdpEcho echo;
    CCheckProcess check;
    const QByteArray longest = Pattern(65507);
    QVERIFY(WriteWholeFile(check.Path(QStringLiteral("longest.bin")), longest));
    const SRun run = check.Run({"check",
                                "--udp",
                                QStringLiteral("127.0.0.1:%1").arg(echo.Port()),
                                "--bind",
                                "0",
                                "--send-text",
                                "ab",
                                "--send-text",
                                "cd",
                                "--expect-text",
                                "ab",
                                "--expect-text",
                                "cd",
                                "--send-hex",
                                "",
                                "--expect-hex",
                                "",
                                "--send",
                                check.Path(QStringLiteral("longest.bin")),
                                "--expect",
                                check.Path(QStringLiteral("longest.bin")),
                                "--rx-log",
                                check.Path("rx.log"),
                                "--tx-log",
                                check.Path("tx.log")});

    QVERIFY2(run.nExit == 0, qPrintable(run.out.join(u'\n') + run.err));
    QCOMPARE(run.out.size(), 9);
    QVERIFY(Line(R"(PASS send 2 bytes in \d+\.\d ms)").match(run.out.at(1)).hasMatch());
    QVERIFY(Line(R"(PASS expect 2 bytes in \d+\.\d ms)").match(run.out.at(3)).hasMatch());
    QVERIFY(Line(R"(PASS send 0 bytes in \d+\.\d ms)").match(run.out.at(4)).hasMatch());
    QVERIFY(Line(R"(PASS expect 65507 bytes in \d+\.\d ms)").match(run.out.at(7)).hasMatch());
    QCOMPARE(echo.Echoed(), 4);
    QCOMPARE(ReadWholeFile(check.Path("tx.log")), QByteArray("abcd") + longest);
    QCOMPARE(ReadWholeFile(check.Path("rx.log")), QByteArray("abcd") + longest);
}

void TestCheckRun::udpExpectTakesTheWholeDatagram_data() {
    QTest::addColumn<QStringList>("expect");
    QTest::addColumn<QString>("line");
    QTest::newRow("datagram beyond the match")
        << QStringList{"--expect-text", "ab"}
        << "FAIL step 2 expect-text: first difference at offset 2 (0x2): received 61 62 [63], "
           "expected end of data; received 3 bytes, expected 2";
    QTest::newRow("pattern beyond the datagram")
        << QStringList{"--expect-hex", "61 62 63 ??"}
        << "FAIL step 2 expect-hex: the datagram ended; received 3 bytes, matching up to offset 3 "
           "(0x3): received 61 62 63, expected ??";
}

void TestCheckRun::udpExpectTakesTheWholeDatagram() {
    QFETCH(QStringList, expect);
    QFETCH(QString, line);
    CUdpEcho echo;
    CCheckProcess check;
    const SRun run =
        check.Run(QStringList{"check", "--udp", QStringLiteral("127.0.0.1:%1").arg(echo.Port()),
                              "--send-text", "abc"} +
                  expect + QStringList{"--settle", "0"});
    QCOMPARE(run.nExit, 1);
    QCOMPARE(run.out.value(1), line);
}

// A remote that takes the datagrams and never answers.
void TestCheckRun::udpSilentRemoteTimesOut() {
    CFd silent = UdpOnLoopback();
    CCheckProcess check;
    const SRun run =
        check.Run({"check", "--udp", QStringLiteral("127.0.0.1:%1").arg(LocalPort(silent.Get())),
                   "--send-text", "ping", "--expect-text", "pong", "--timeout", "0.5"});
    QCOMPARE(run.nExit, 1);
    QCOMPARE(run.out.value(1),
             QStringLiteral(
                 "FAIL step 2 expect-text: timed out after 0.5 s; received 0 bytes, expected 4"));
    QCOMPARE(ReceiveDatagram(silent.Get())->bytes, QByteArray("ping"));
}

void TestCheckRun::udpSendThatCannotGoSaysWhy_data() {
    QTest::addColumn<bool>("closedPort");
    QTest::addColumn<int>("length"); // of the second send
    QTest::addColumn<QString>("line");
    // The system's report of the first datagram is the reason of the next send.
    QTest::newRow("closed port")
        << true << 1
        << "FAIL step 2 send: sent 0 of 1 byte: Nothing listens on the peer's "
           "port: the system reported it unreachable";
    QTest::newRow("datagram too long")
        << false << 65508
        << "FAIL step 2 send: sent 0 of 65508 bytes: A datagram holds at most 65507 bytes";
}

void TestCheckRun::udpSendThatCannotGoSaysWhy() {
    QFETCH(bool, closedPort);
    QFETCH(int, length);
    QFETCH(QString, line);
    CFd peer = UdpOnLoopback();
    const int nPort = closedPort ? UnusedUdpPort() : LocalPort(peer.Get());
    CCheckProcess check;
    QVERIFY(WriteWholeFile(check.Path(QStringLiteral("second.bin")), Pattern(length)));
    const SRun run =
        check.Run({"check", "--udp", QStringLiteral("127.0.0.1:%1").arg(nPort), "--send-text", "a",
                   "--send", check.Path(QStringLiteral("second.bin"))});
    QCOMPARE(run.nExit, 2);
    QCOMPARE(run.out, (QStringList{run.out.value(0), line, QStringLiteral("FAIL")}));
    QVERIFY(run.out.value(0).startsWith(QStringLiteral("PASS send 1 byte in ")));
}

void TestCheckRun::udpLinkThatCannotBeMadeSaysWhy_data() {
    QTest::addColumn<QString>("remote");
    QTest::addColumn<bool>("portTaken");
    QTest::addColumn<QString>("reason");
    QTest::newRow("local port taken") << "127.0.0.1:9" << true << qt_error_string(EADDRINUSE);
    QTest::newRow("unresolvable name")
        << UnresolvableName() + QStringLiteral(":9") << false << "The name could not be resolved";
}

void TestCheckRun::udpLinkThatCannotBeMadeSaysWhy() {
    QFETCH(QString, remote);
    QFETCH(bool, portTaken);
    QFETCH(QString, reason);
    CFd other = UdpOnLoopback();
    CCheckProcess check;
    const SRun run =
        check.Run({"check", "--udp", remote, "--bind",
                   portTaken ? QString::number(LocalPort(other.Get())) : QStringLiteral("0"),
                   "--send-text", "x"});
    QCOMPARE(run.nExit, 2);
    QCOMPARE(run.out,
             (QStringList{QStringLiteral("FAIL link: cannot connect to %1: %2").arg(remote, reason),
                          QStringLiteral("FAIL")}));
}

// "--udp any": a send goes to whoever sent the last datagram, and fails before one came.
void TestCheckRun::udpWithoutRemoteAnswersTheSender() {
    CCheckProcess early;
    const SRun refused = early.Run({"check", "--udp", "any", "--send-text", "a"});
    QCOMPARE(refused.nExit, 2);
    QCOMPARE(refused.out.value(0),
             QStringLiteral("FAIL step 1 send-text: sent 0 of 1 byte: No datagram has arrived "
                            "yet, so there is no one to answer"));

    const int nPort = UnusedUdpPort();
    CCheckProcess check;
    check.Start({"check", "--udp", "any", "--bind", QString::number(nPort), "--expect-text", "ping",
                 "--send-text", "pong"});
    QTRY_VERIFY_WITH_TIMEOUT(UdpPortBound(nPort), 20000);
    const CFd client = UdpOnLoopback();
    QVERIFY(SendDatagram(client.Get(), "ping", nPort));
    QCOMPARE(ReceiveDatagram(client.Get()).value_or(SDatagram{}).bytes, QByteArray("pong"));
    QCOMPARE(check.Finish().nExit, 0);
}

void TestCheckRun::serialPortThatDoesNotOpenSaysWhy_data() {
    QTest::addColumn<QString>("device"); // %D: the run's folder
    QTest::addColumn<QString>("reason"); // the window's sentence, without its full stop
    QTest::newRow("missing") << "%D/ttyNone"
                             << "There is no such port";
    QTest::newRow("a folder") << "%D"
                              << "It is a folder, not a serial port";
    QTest::newRow("not a port") << "/dev/null"
                                << "It is not a serial port";
}

void TestCheckRun::serialPortThatDoesNotOpenSaysWhy() {
    QFETCH(QString, device);
    QFETCH(QString, reason);
    CCheckProcess check;
    device.replace(QStringLiteral("%D"), QDir::cleanPath(check.Path(QString())));
    const SRun run = check.Run(
        {"check", "--serial", device + QStringLiteral(",9600,N,8,1"), "--send-text", "hi"});
    QCOMPARE(run.nExit, 2);
    QCOMPARE(run.out.value(0),
             QStringLiteral("FAIL link: cannot open %1 with 9600,N,8,1: %2").arg(device, reason));
}

void TestCheckRun::listenWithoutCallerEndsAfterTheTimeout() {
    const int nPort = UnusedPort();
    CCheckProcess check;
    QElapsedTimer clock;
    clock.start();
    const SRun run = check.Run(
        {"check", "--listen", QString::number(nPort), "--expect-text", "x", "--timeout", "0.3"});
    // A caller that never comes is trouble with the link, so 2, although what ran out was time.
    QCOMPARE(run.nExit, 2);
    QCOMPARE(run.out.value(0),
             QStringLiteral("FAIL link: no caller on port %1 within 0.3 s").arg(nPort));
    QVERIFY(clock.elapsed() >= 300);
}

// The answer was wrong or late, and the receive log lost what came too: both are said, and the run
// ends as one whose file could not be written.
void TestCheckRun::logThatCannotBeWrittenIsSaidWithAFailedStep_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("failure");
    QTest::newRow("answer differs") << QByteArray("NO")
                                    << "step 2 expect-text: first difference at offset 0 (0x0): "
                                       "received [4E] 4F, expected 4F; received 2 bytes, "
                                       "expected 2";
    QTest::newRow("answer short")
        << QByteArray("O")
        << "step 2 expect-text: timed out after 0.3 s; received 1 byte, expected 2";
}

void TestCheckRun::logThatCannotBeWrittenIsSaidWithAFailedStep() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, failure);
    VEXLIN_SKIP_WITHOUT_FULL_DEVICE();
    CScriptedPeer peer(Kind::Listener, {SRead{1}, SWrite{answer}});
    CCheckProcess check;
    const SRun run = RunAgainst(peer, check,
                                QStringList{"--send-text", "?", "--expect-text", "OK", "--timeout",
                                            "0.3", "--rx-log", FullDevicePath()});
    QCOMPARE(run.nExit, 2);
    QCOMPARE(run.out.value(1),
             QStringLiteral("FAIL %1; log: cannot write %2: No space left on device")
                 .arg(failure, FullDevicePath()));
    QCOMPARE(run.out.value(2), QStringLiteral("FAIL"));
}

void TestCheckRun::logOnAFullDiskSaysWhyAsTheReportDoes_data() {
    QTest::addColumn<bool>("receive"); // the receive log, else the transmit log
    QTest::addColumn<bool>("disk");    // on a full file system, else on a full device
    QTest::newRow("receive log on a full disk") << true << true;
    QTest::newRow("transmit log on a full disk") << false << true;
    QTest::newRow("transmit log on a full device") << false << false;
}

// The log says the system's reason, in its line and in the report of the same run.
void TestCheckRun::logOnAFullDiskSaysWhyAsTheReportDoes() {
    QFETCH(bool, receive);
    QFETCH(bool, disk);
    std::optional<CSmallDisk> smallDisk;
    QString log = FullDevicePath();
    if (disk) {
        VEXLIN_SKIP_WITHOUT_SMALL_DISK(smallDisk.emplace());
        QVERIFY(smallDisk->FillLeaving(0));
        log = smallDisk->Path() + QStringLiteral("/traffic.log");
    } else {
        VEXLIN_SKIP_WITHOUT_FULL_DEVICE();
    }
    CScriptedPeer peer(Kind::Listener, {SRead{2}, SWrite{"OK"}});
    CCheckProcess check;
    const SRun run = RunAgainst(peer, check,
                                QStringList{"--send-text", "hi", "--expect-text", "OK",
                                            receive ? "--rx-log" : "--tx-log", log, "--junit",
                                            check.Path(QStringLiteral("r.xml"))});
    const QString failure =
        QStringLiteral("log: cannot write %1: No space left on device").arg(log);
    QCOMPARE(run.nExit, 2);
    QCOMPARE(run.out.value(receive ? 1 : 0), QStringLiteral("FAIL ") + failure);
    const QString report = ReadFile(check.Path(QStringLiteral("r.xml")));
    QVERIFY2(report.contains(QStringLiteral("<error message=\"%1\">").arg(failure)),
             qPrintable(report));
}

void TestCheckRun::unreadableFileIsAnError_data() {
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("path"); // relative to the run's folder
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "send"
                             << "missing.bin"
                             << "No such file or directory";
    // A device may never end: read to its end, it would take all memory.
    QTest::newRow("device to send") << "send"
                                    << "/dev/zero"
                                    << "devices cannot be read";
    QTest::newRow("device as expected data") << "expect"
                                             << "/dev/zero"
                                             << "devices cannot be read";
}

void TestCheckRun::unreadableFileIsAnError() {
    QFETCH(QString, step);
    QFETCH(QString, path);
    QFETCH(QString, reason);
    CScriptedPeer peer(Kind::Listener, {});
    CCheckProcess check;
    const QString file = QDir(check.Path(QString())).filePath(path);
    const SRun run = RunAgainst(peer, check, QStringList{"--" + step, file});
    QCOMPARE(run.nExit, 2);
    QCOMPARE(run.out.value(0),
             QStringLiteral("FAIL step 1 %1: cannot read %2: %3").arg(step, file, reason));
}

// Opening a named pipe waits for its writer; one that never comes must not hold the run, which
// would not even end on Ctrl+C then.
void TestCheckRun::namedPipeWithoutWriterEndsAfterTheTimeout() {
    CScriptedPeer peer(Kind::Listener, {});
    CCheckProcess check;
    const QString pipe = check.Path(QStringLiteral("pipe"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const SRun run = RunAgainst(peer, check, QStringList{"--send", pipe, "--timeout", "0.5"});
    QCOMPARE(run.nExit, 2);
    QCOMPARE(
        run.out.value(0),
        QStringLiteral("FAIL step 1 send: cannot read %1: nothing to read within 0.5 s").arg(pipe));
}

void TestCheckRun::namedPipeIsReadOnceItsWriterComes() {
    CScriptedPeer peer(Kind::Listener, {SRead{5}});
    CCheckProcess check;
    const QString pipe = check.Path(QStringLiteral("pipe"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // The writer's open waits for the check's; a check that let the pipe go before reading would
    // end the test by SIGPIPE.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    // No comparison may stand between here and the join: an early return would destroy a running
    // thread and end the program. The join also keeps the captured reference to the path valid for
    // as long as the thread uses it.
    std::thread writer([&pipe] {
        QFile end(pipe);
        if (end.open(QIODevice::WriteOnly)) {
            end.write("hello");
        }
    });
    const SRun run = RunAgainst(peer, check, QStringList{"--send", pipe});
    // A check that never opened the pipe must not leave the writer waiting.
    const CFd release(::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK));
    // The descriptor opened above lives to the end of the function, so a writer let go only now
    // still has a reader while it writes, and the join returns.
    writer.join();
    // Put back only after the join, since the writer may still be writing until then.
    std::signal(SIGPIPE, previous);
    QVERIFY2(run.nExit == 0, qPrintable(run.out.join(u'\n') + run.err));
    QCOMPARE(peer.Read(), QByteArray("hello"));
}

void TestCheckRun::oneFileInTwoRolesIsRefused_data() {
    // %D: the run's folder, which holds g.bin and d.bin ("GOLDEN-REPLY" each), hard.bin (a hard
    // link of d.bin), link.xml (a symbolic link to g.bin) and the folder sub; %P: a port that
    // refuses.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("line");
    const QString send = QStringLiteral("--send-text");
    QTest::newRow("both logs by one name")
        << QStringList{send, "hi", "--rx-log", "%D/both.log", "--tx-log", "%D/both.log"}
        << "FAIL log: cannot write %D/both.log: it is the file of --rx-log";
    QTest::newRow("both logs by two names")
        << QStringList{send, "hi", "--rx-log", "%D/both.log", "--tx-log", "%D/sub/../both.log"}
        << "FAIL log: cannot write %D/sub/../both.log: it is the file of --rx-log";
    QTest::newRow("expected file as receive log")
        << QStringList{send, "WRONG-ANSWER", "--expect", "%D/g.bin", "--rx-log", "%D/g.bin"}
        << "FAIL log: cannot write %D/g.bin: it is the file of --expect";
    QTest::newRow("file sent as transmit log")
        << QStringList{"--send", "%D/d.bin", "--tx-log", "%D/d.bin"}
        << "FAIL log: cannot write %D/d.bin: it is the file of --send";
    QTest::newRow("transmit log as a hard link of the file sent")
        << QStringList{"--send", "%D/d.bin", "--tx-log", "%D/hard.bin"}
        << "FAIL log: cannot write %D/hard.bin: it is the file of --send";
    QTest::newRow("report as receive log")
        << QStringList{send, "hi", "--rx-log", "%D/r.log", "--junit", "%D/./r.log"}
        << "FAIL report: cannot write %D/./r.log: it is the file of --rx-log";
    QTest::newRow("report as file sent")
        << QStringList{"--send", "%D/d.bin", "--junit", "%D/d.bin"}
        << "FAIL report: cannot write %D/d.bin: it is the file of --send";
    QTest::newRow("report through a link to the expected file")
        << QStringList{send, "hi", "--expect", "%D/g.bin", "--junit", "%D/link.xml"}
        << "FAIL report: cannot write %D/link.xml: it is the file of --expect";
    // Two steps may read one file: the run goes on to its link.
    QTest::newRow("one file sent and expected")
        << QStringList{"--send", "%D/g.bin", "--expect", "%D/g.bin"}
        << "FAIL link: cannot connect to 127.0.0.1:%P: Connection refused";
}

// A file that one role writes would destroy another role's bytes, or lose its own: the run stops
// before it opens anything for writing, and every file is as it was.
void TestCheckRun::oneFileInTwoRolesIsRefused() {
    QFETCH(QStringList, args);
    QFETCH(QString, line);
    CCheckProcess check;
    const QDir folder(check.Path(QString()));
    const QString strFolder = QDir::cleanPath(folder.path());
    QVERIFY(folder.mkdir(QStringLiteral("sub")));
    QVERIFY(WriteWholeFile(folder.filePath("g.bin"), "GOLDEN-REPLY") &&
            WriteWholeFile(folder.filePath("d.bin"), "GOLDEN-REPLY"));
    QVERIFY(QFile::link(folder.filePath("g.bin"), folder.filePath("link.xml")));
    QCOMPARE(::link(QFile::encodeName(folder.filePath("d.bin")).constData(),
                    QFile::encodeName(folder.filePath("hard.bin")).constData()),
             0);
    const QStringList before = folder.entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    const QString port = QString::number(UnusedPort());
    line.replace(QStringLiteral("%D"), strFolder).replace(QStringLiteral("%P"), port);
    for (QString& rArg : args) {
        rArg.replace(QStringLiteral("%D"), strFolder);
    }
    const SRun run =
        check.Run(QStringList{"check", "--tcp", QStringLiteral("127.0.0.1:") + port} + args);

    QCOMPARE(run.nExit, 2);
    QCOMPARE(run.out, (QStringList{line, QStringLiteral("FAIL")}));
    QCOMPARE(folder.entryList(QDir::NoDotAndDotDot | QDir::AllEntries), before);
    QCOMPARE(ReadWholeFile(folder.filePath("g.bin")), QByteArray("GOLDEN-REPLY"));
    QCOMPARE(ReadWholeFile(folder.filePath("d.bin")), QByteArray("GOLDEN-REPLY"));
}

void TestCheckRun::reportThatCannotBeWrittenFailsTheRun_data() {
    QTest::addColumn<QString>("path"); // relative to the run's folder; %FULL: a full device
    QTest::addColumn<QString>("reason");
    QTest::newRow("folder") << QString() << "Is a directory";
    QTest::newRow("missing folder") << "missing/r.xml"
                                    << "No such file or directory";
    QTest::newRow("full device") << "%FULL"
                                 << "No space left on device";
    // A report that waited for a reader would hold the run at its end, deaf to Ctrl+C.
    QTest::newRow("pipe without a reader") << "pipe" << qt_error_string(ENXIO);
}

// A log that is a named pipe no one reads fails at the start instead of holding the run.
void TestCheckRun::logToAPipeWithoutReaderFails() {
    CCheckProcess check;
    const QString pipe = check.Path(QStringLiteral("pipe"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // The connection would be refused too, so the complaint about the log shows which of the two
    // comes first.
    const SRun run = check.Run({"check", "--tcp", QStringLiteral("127.0.0.1:%1").arg(UnusedPort()),
                                "--send-text", "hi", "--rx-log", pipe});
    QCOMPARE(run.nExit, 2);
    // ENXIO is what a non-blocking open for writing gives on a named pipe that no one has open for
    // reading.
    QCOMPARE(run.out.value(0),
             QStringLiteral("FAIL log: cannot write %1: %2").arg(pipe, qt_error_string(ENXIO)));
}

void TestCheckRun::logIntoAFullPipeWaitsForItsReader_data() {
    QTest::addColumn<bool>("receive");   // the receive log, else the transmit log
    QTest::addColumn<bool>("inherited"); // a pipe handed down as >(...) hands it, else a named one
    QTest::addColumn<bool>("reads");     // the reader reads once the pipe is full, else never
    QTest::newRow("transmit log, slow reader") << false << false << true;
    QTest::newRow("receive log, slow reader") << true << false << true;
    QTest::newRow("inherited pipe, slow reader") << false << true << true;
    QTest::newRow("transmit log, reader that never reads") << false << false << false;
    QTest::newRow("receive log into an inherited pipe, reader that never reads")
        << true << true << false;
}

// A log into a pipe whose reader falls behind waits for it, within the run's time-out each time
// the reader takes nothing; one that nobody reads fails once that time has passed.
void TestCheckRun::logIntoAFullPipeWaitsForItsReader() {
    QFETCH(bool, receive);
    QFETCH(bool, inherited);
    QFETCH(bool, reads);
    const QByteArray bytes = Pattern(1000000);
    CCheckProcess check;
    QVERIFY(WriteWholeFile(check.Path(QStringLiteral("data.bin")), bytes));
    CFd reader;
    CFd writer; // the end the check inherits, closed here once the check has it
    QString pipe = check.Path(QStringLiteral("pipe"));
    if (inherited) {
        std::array<int, 2> ends{};
        QCOMPARE(::pipe2(ends.data(), O_CLOEXEC), 0);
        reader.Reset(ends[0]);
        writer.Reset(ends[1]);
        QCOMPARE(::fcntl(writer.Get(), F_SETFD, 0), 0);
        pipe = QStringLiteral("/dev/fd/%1").arg(writer.Get());
    } else {
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        reader.Reset(
            ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    }
    CScriptedPeer peer(Kind::Listener,
                       {receive ? Action{SWrite{bytes}} : Action{SRead{bytes.size()}}});
    const QString step = receive ? QStringLiteral("--expect") : QStringLiteral("--send");
    const QString log = receive ? QStringLiteral("--rx-log") : QStringLiteral("--tx-log");
    const QString timeout = reads ? QStringLiteral("20") : QStringLiteral("0.3");
    QElapsedTimer clock;
    clock.start();
    check.Start(peer.CheckArgs() + QStringList{step, check.Path(QStringLiteral("data.bin")), log,
                                               pipe, "--timeout", timeout});
    writer.Reset();
    peer.Start();
    const auto waiting = [&reader] {
        int nBytes = 0;
        return ::ioctl(reader.Get(), FIONREAD, &nBytes) == 0 ? nBytes : -1;
    };
    QTRY_COMPARE_WITH_TIMEOUT(waiting(), ::fcntl(reader.Get(), F_GETPIPE_SZ), 20000);
    const QByteArray logged =
        reads ? ReadUpTo(reader.Get(), bytes.size() + 1, 20000) : QByteArray();
    const SRun run = check.Finish();
    peer.Join();

    if (reads) {
        QVERIFY2(run.nExit == 0, qPrintable(run.out.join(u'\n')));
        QVERIFY(logged == bytes);
    } else {
        QCOMPARE(run.nExit, 2);
        QCOMPARE(run.out.value(0), QStringLiteral("FAIL log: cannot write %1: its reader took "
                                                  "nothing for 0.3 s")
                                       .arg(pipe));
        QVERIFY(clock.elapsed() >= 300);
    }
}

void TestCheckRun::reportThatCannotBeWrittenFailsTheRun() {
    QFETCH(QString, path);
    QFETCH(QString, reason);
    const bool bFull = path == QLatin1String("%FULL");
    if (bFull) {
        VEXLIN_SKIP_WITHOUT_FULL_DEVICE();
    }
    CScriptedPeer peer(Kind::Listener, {SRead{2}, SWrite{"OK"}});
    CCheckProcess check;
    QCOMPARE(::mkfifo(QFile::encodeName(check.Path(QStringLiteral("pipe"))).constData(), 0600), 0);
    const QString report = bFull ? FullDevicePath() : QDir::cleanPath(check.Path(path));
    const SRun run = RunAgainst(
        peer, check, QStringList{"--send-text", "hi", "--expect-text", "OK", "--junit", report});

    QCOMPARE(run.nExit, 2);
    QVERIFY2(run.out.size() == 4, qPrintable(run.out.join(u'\n')));
    QVERIFY(Line(R"(PASS send 2 bytes in \d+\.\d ms)").match(run.out.at(0)).hasMatch());
    QVERIFY(Line(R"(PASS expect 2 bytes in \d+\.\d ms)").match(run.out.at(1)).hasMatch());
    // The summary comes after the report and tells of it.
    QCOMPARE(run.out.at(2), QStringLiteral("FAIL report: cannot write %1: %2").arg(report, reason));
    QCOMPARE(run.out.at(3), QStringLiteral("FAIL"));
    QCOMPARE(run.err, QString());
    // The report was written into the device, not put in its place.
    struct stat info {};
    QVERIFY(!bFull ||
            (::stat(QFile::encodeName(report).constData(), &info) == 0 && S_ISCHR(info.st_mode)));
}

void TestCheckRun::reportEscapesWhatXmlCannotHold_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("testcase"); // as a reader of the report reads it
    QTest::newRow("control character") << "a\x01"
                                          "b"
                                       << R"(a\x01b step 1 send-text hi)";
    QTest::newRow("terminal colour") << "\x1b[31mred"
                                     << R"(\x1B[31mred step 1 send-text hi)";
    QTest::newRow("last control character; DEL, which XML holds")
        << "\x1f\x7f"
        << "\\x1F\x7f step 1 send-text hi";
    QTest::newRow("non-character")
        << QStringLiteral("x") + QChar(0xFFFF) << R"(x\uFFFF step 1 send-text hi)";
    // XML holds these as references.
    QTest::newRow("tab and line end") << "a\tb\r\n"
                                      << "a\tb\r\n step 1 send-text hi";
    QTest::newRow("beyond the first plane")
        << QStringLiteral("\U0001F600") << "\U0001F600 step 1 send-text hi";
}

// A name that XML cannot hold as it is does not cost a passing run its report: it is written
// escaped, and the report reads back.
void TestCheckRun::reportEscapesWhatXmlCannotHold() {
    QFETCH(QString, name);
    QFETCH(QString, testcase);
    CScriptedPeer peer(Kind::Listener, {SRead{2}});
    CCheckProcess check;
    const SRun run = RunAgainst(
        peer, check,
        QStringList{"--send-text", "hi", "--junit", check.Path("r.xml"), "--name", name});
    QVERIFY2(run.nExit == 0, qPrintable(run.out.join(u'\n')));
    QFile report(check.Path("r.xml"));
    QVERIFY(report.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&report);
    QStringList cases;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement &&
            xml.name() == QLatin1String("testcase")) {
            cases << xml.attributes().value("name").toString();
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(cases, QStringList{testcase});
}

void TestCheckRun::fileThatChangesFailsItsStep_data() {
    QTest::addColumn<QString>("step");
    QTest::addColumn<QByteArray>("original"); // the file's bytes when the run starts
    QTest::addColumn<QByteArray>("changed");  // its bytes once the run has begun the step
    QTest::addColumn<QByteArray>("answer");   // what the peer then writes
    QTest::addColumn<QString>("line");        // a pattern; %F: the file
    const QByteArray golden("GOLDEN-REPLY");
    QTest::newRow("expected file emptied")
        << "expect" << golden << QByteArray() << golden
        << R"(FAIL step 2 expect: %F shrank from 12 to 0 bytes during the run)";
    // A file whose pages the check held would show the answer as what was expected.
    QTest::newRow("expected file rewritten with the answer")
        << "expect" << golden << QByteArray("WRONG-ANSWER") << QByteArray("WRONG-ANSWER")
        << R"(FAIL step 2 expect: %F changed during the run)";
    const QByteArray big = SteppedBytes(32 * 1024 * 1024, 0, 7);
    QTest::newRow("file sent cut short")
        << "send" << big << big.left(4096) << QByteArray()
        << R"(FAIL step 2 send: sent \d+ of 33554432 bytes: %F shrank from 33554432 to 4096 bytes during )"
           R"(the run)";
}

// The file is opened when the run starts and changes while its step runs: the step fails and says
// so, the run ends in order, and the transmit log holds exactly what went.
void TestCheckRun::fileThatChangesFailsItsStep() {
    QFETCH(QString, step);
    QFETCH(QByteArray, original);
    QFETCH(QByteArray, changed);
    QFETCH(QByteArray, answer);
    QFETCH(QString, line);
    // The peer takes nothing until the file has changed, so a send cannot end before.
    CScriptedPeer peer(Kind::Listener,
                       {SWrite{"go"}, SGate{}, SWrite{answer}, SRead{original.size()}});
    CCheckProcess check;
    const QString file = check.Path("data.bin");
    QVERIFY(WriteWholeFile(file, original));
    // Written long ago, so that the change shows in the time of the last write too.
    const std::array<timespec, 2> past{{{946684800, 0}, {946684800, 0}}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), past.data(), 0), 0);
    check.Start(peer.CheckArgs() + QStringList{"--expect-text", "go", "--" + step, file, "--tx-log",
                                               check.Path("tx.log"), "--junit",
                                               check.Path("r.xml")});
    peer.Start();
    QProcess& process = check.Process();
    QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine(), 20000);
    const QString first = QString::fromUtf8(process.readLine()).trimmed();
    QVERIFY2(first.startsWith(QStringLiteral("PASS expect 2 bytes")), qPrintable(first));
    QVERIFY(WriteWholeFile(file, changed));
    peer.OpenGate();
    const SRun run = check.Finish();
    peer.Join();

    QCOMPARE(run.nExit, 2);
    line.replace(QStringLiteral("%F"), QRegularExpression::escape(file));
    QVERIFY2(Line(line).match(run.out.value(0)).hasMatch(), qPrintable(run.out.join(u'\n')));
    QCOMPARE(run.out.value(1), QStringLiteral("FAIL"));
    const QByteArray sent = ReadWholeFile(check.Path("tx.log"));
    QVERIFY(sent == peer.Read());
    QVERIFY(sent == original.left(sent.size()));
    QVERIFY(ReadFile(check.Path("r.xml")).contains(QStringLiteral("errors=\"1\"")));
}

// Under a memory limit far below what an endless pipe gives, the run ends in order with a line
// that says why. (The limit also keeps a check that would read without end from taking all the
// machine's memory.)
void TestCheckRun::endlessPipeToSendFails() {
    CCheckProcess check;
    if (!check.LimitMemory(rlim_t{1} << 30)) {
        QSKIP("no memory limit can be set under the address sanitizer");
    }
    CScriptedPeer peer(Kind::Listener, {});
    const QString file = check.Path("input");
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    // Writes until the check lets the pipe go.
    std::thread writer([&file] {
        QFile end(file);
        const QByteArray zeros(1024 * 1024, '\0');
        while (end.isOpen() || end.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            if (end.write(zeros) < 0) {
                return;
            }
        }
    });
    const SRun run =
        RunAgainst(peer, check, QStringList{"--send", file, "--junit", check.Path("r.xml")});
    // A check that never opened the pipe must not leave the writer waiting.
    const CFd release(::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK));
    writer.join();
    std::signal(SIGPIPE, previous);

    QCOMPARE(run.nExit, 2);
    QCOMPARE(run.out, (QStringList{QStringLiteral(
                                       "FAIL step 1 send: cannot read %1: a pipe may give at most "
                                       "268435456 bytes")
                                       .arg(file),
                                   QStringLiteral("FAIL")}));
    QVERIFY(ReadFile(check.Path("r.xml")).contains(QStringLiteral("errors=\"1\"")));
}

// An expected file longer than the memory the check may take is compared as its bytes arrive:
// the whole answer passes, and one byte that differs near its end is found.
void TestCheckRun::longExpectedFileIsComparedAsItArrives_data() {
    QTest::addColumn<bool>("differs");
    QTest::newRow("equal") << false;
    QTest::newRow("one byte differs near the end") << true;
}

void TestCheckRun::longExpectedFileIsComparedAsItArrives() {
    QFETCH(bool, differs);
    CCheckProcess check;
    if (!check.LimitMemory(rlim_t{1} << 30)) {
        QSKIP("no memory limit can be set under the address sanitizer");
    }
    constexpr qsizetype kZeros = qsizetype{5} << 28; // 1.25 GiB
    const QByteArray tail = differs ? QByteArray("TAIL?") : QByteArray("TAIL!");
    CScriptedPeer peer(Kind::Listener, {SWriteZeros{kZeros}, SWrite{tail}});
    const QString file = check.Path("expected.bin");
    {
        // Sparse: only the tail takes room on the disk.
        QFile sparse(file);
        QVERIFY(sparse.open(QIODevice::WriteOnly) && sparse.seek(kZeros));
        QCOMPARE(sparse.write("TAIL!"), 5);
    }
    const SRun run = RunAgainst(peer, check, QStringList{"--expect", file, "--timeout", "30"});

    if (differs) {
        QCOMPARE(run.nExit, 1);
        QCOMPARE(run.out.value(0),
                 QStringLiteral("FAIL step 1 expect: first difference at offset 1342177284 "
                                "(0x50000004): received 00 00 00 00 54 41 49 4C [3F], expected 21; "
                                "received 1342177285 bytes, expected 1342177285"));
    } else {
        QVERIFY2(run.nExit == 0, qPrintable(run.out.join(u'\n') + run.err));
        QVERIFY2(Line(R"(PASS expect 1342177285 bytes in \d+\.\d ms)")
                     .match(run.out.value(0))
                     .hasMatch(),
                 qPrintable(run.out.value(0)));
    }
}

void TestCheckRun::signalEndsTheRunInOrder_data() {
    QTest::addColumn<int>("nSignal");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("duringSend"); // else during an expect
    QTest::newRow("SIGTERM in an expect") << int{SIGTERM} << QStringLiteral("SIGTERM") << false;
    QTest::newRow("SIGINT in an expect") << int{SIGINT} << QStringLiteral("SIGINT") << false;
    QTest::newRow("SIGHUP in an expect") << int{SIGHUP} << QStringLiteral("SIGHUP") << false;
    QTest::newRow("SIGTERM in a send") << int{SIGTERM} << QStringLiteral("SIGTERM") << true;
    QTest::newRow("SIGHUP in a send") << int{SIGHUP} << QStringLiteral("SIGHUP") << true;
}

// The run ends at once, with its logs holding what came and went and its report written.
void TestCheckRun::signalEndsTheRunInOrder() {
    QFETCH(int, nSignal);
    QFETCH(QString, name);
    QFETCH(bool, duringSend);
    // The send is longer than the link holds while the peer takes nothing.
    const QByteArray big = SteppedBytes(32 * 1024 * 1024, 0, 7);
    CScriptedPeer peer(Kind::Listener, {SWrite{"abc"}, SStall{}, SRead{big.size()}});
    CCheckProcess check;
    QVERIFY(WriteWholeFile(check.Path("big.bin"), big));
    const QStringList second = duringSend ? QStringList{"--send", check.Path("big.bin")}
                                          : QStringList{"--expect-text", "more"};
    check.Start(peer.CheckArgs() + QStringList{"--expect-text", "abc"} + second +
                QStringList{"--timeout", "60", "--rx-log", check.Path("rx.log"), "--tx-log",
                            check.Path("tx.log"), "--junit", check.Path("r.xml")});
    peer.Start();
    // The first line comes once the check goes on to the second step.
    QProcess& process = check.Process();
    QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine(), 20000);
    const QString first = QString::fromUtf8(process.readLine()).trimmed();
    QVERIFY2(first.startsWith(QStringLiteral("PASS expect 3 bytes")), qPrintable(first));
    QElapsedTimer clock;
    clock.start();
    ::kill(static_cast<pid_t>(process.processId()), nSignal);
    const SRun run = check.Finish();
    peer.Join();

    const QString failure =
        QStringLiteral("step 2 %1: interrupted by %2")
            .arg(duringSend ? QStringLiteral("send") : QStringLiteral("expect-text"), name);
    QCOMPARE(run.nExit, 2);
    QCOMPARE(run.out, (QStringList{QStringLiteral("FAIL ") + failure, QStringLiteral("FAIL")}));
    QVERIFY2(clock.elapsed() < 30000, "the run must not wait for its timeout");
    QCOMPARE(ReadWholeFile(check.Path("rx.log")), QByteArray("abc"));
    // The transmit log holds exactly what went.
    const QByteArray sent = ReadWholeFile(check.Path("tx.log"));
    QVERIFY(sent == peer.Read());
    QVERIFY(sent == big.left(sent.size()));
    const QString report = ReadFile(check.Path("r.xml"));
    QVERIFY2(report.contains(QStringLiteral("<error message=\"%1\">").arg(failure)),
             qPrintable(report));
}

// A reader of the output that went away (`vexlin check ... | head -n 1`) does not end the run:
// the steps go on, the report is written, and the exit status is the run's.
void TestCheckRun::closedOutputDoesNotEndTheRun() {
    CScriptedPeer peer(Kind::Listener, {SRead{1}, SGate{}, SWrite{"ok"}});
    CCheckProcess check;
    std::array<int, 2> output{};
    QCOMPARE(::pipe2(output.data(), O_CLOEXEC), 0);
    CFd reader(output[0]);
    CFd writer(output[1]);
    check.OutputTo(writer.Get());
    check.Start(peer.CheckArgs() + QStringList{"--send-text", "?", "--expect-text", "ok", "--junit",
                                               check.Path("r.xml")});
    writer.Reset();
    peer.Start();
    QByteArray first;
    while (!first.endsWith('\n')) {
        const QByteArray byte = ReadUpTo(reader.Get(), 1, 20000);
        QVERIFY2(!byte.isEmpty(), first.constData());
        first += byte;
    }
    QVERIFY2(first.startsWith("PASS send 1 byte"), first.constData());
    reader.Reset();
    // The answer comes only now, so that the line of its step finds the output closed.
    peer.OpenGate();
    const SRun run = check.Finish();
    peer.Join();

    QCOMPARE(run.nExit, 0);
    const QString report = ReadFile(check.Path("r.xml"));
    QVERIFY2(report.contains(QStringLiteral("tests=\"2\" failures=\"0\" errors=\"0\"")),
             qPrintable(report));
}

void TestCheckRun::usageErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("reason");
    QTest::newRow("unknown command")
        << QStringList{"frobnicate"} << "unknown argument \"frobnicate\"";
    QTest::newRow("extra after --version")
        << QStringList{"--version", "x"} << "unexpected argument \"x\"";
    QTest::newRow("no link") << QStringList{"check", "--send-text", "x"}
                             << "one of --tcp, --listen, --serial, --udp is needed";
    QTest::newRow("two links") << QStringList{"check", "--tcp",       "h:1", "--listen",
                                              "2",     "--send-text", "x"}
                               << "only one of --tcp, --listen, --serial, --udp";
    QTest::newRow("no steps") << QStringList{"check", "--tcp", "h:1"}
                              << "at least one step (--send..., --expect...) is needed";
    QTest::newRow("unknown option")
        << QStringList{"check", "--tcp", "h:1", "--sned", "f"} << "unknown argument \"--sned\"";
    QTest::newRow("missing value")
        << QStringList{"check", "--tcp", "h:1", "--send-text"} << "--send-text needs a value";
    QTest::newRow("tcp without port")
        << QStringList{"check", "--tcp", "host", "--send-text", "x"}
        << "--tcp needs HOST:PORT with a port from 1 to 65535, not \"host\"";
    QTest::newRow("tcp port too big")
        << QStringList{"check", "--tcp", "h:65536", "--send-text", "x"}
        << "--tcp needs HOST:PORT with a port from 1 to 65535, not \"h:65536\"";
    QTest::newRow("listen port 0") << QStringList{"check", "--listen", "0", "--send-text", "x"}
                                   << "--listen needs a port from 1 to 65535, not \"0\"";
    QTest::newRow("bad line settings")
        << QStringList{"check", "--serial", "/dev/ttyS0,9600,X,8,1", "--send-text", "x"}
        << "bad line settings \"9600,X,8,1\" (like 4800,E,7,1)";
    QTest::newRow("bad timeout") << QStringList{"check", "--tcp",     "h:1", "--send-text",
                                                "x",     "--timeout", "0"}
                                 << "--timeout needs seconds above 0, not \"0\"";
    QTest::newRow("bad settle") << QStringList{"check",       "--tcp", "h:1",
                                               "--send-text", "x",     "--settle=-1"}
                                << "--settle needs milliseconds from 0, not \"-1\"";
    QTest::newRow("empty file name")
        << QStringList{"check", "--tcp", "h:1", "--expect", ""} << "--expect needs a file name";
}

void TestCheckRun::usageErrors() {
    QFETCH(QStringList, args);
    QFETCH(QString, reason);
    CCheckProcess check;
    // No peer is needed: these runs must end before they try a link.
    const SRun run = check.Run(args);
    // Its own code, so a caller can tell a mistyped command from a failed check.
    QCOMPARE(run.nExit, 64);
    QCOMPARE(run.out, QStringList());
    // Empty parts are kept here, so the usage text must follow directly on the reason. value()
    // gives an empty string when a line is missing, which fails the comparison instead of stopping
    // the program.
    const QStringList err = run.err.split(u'\n');
    QCOMPARE(err.value(0), QStringLiteral("vexlin: ") + reason);
    QVERIFY(err.value(1).startsWith(QStringLiteral("Usage: vexlin")));
}

void TestCheckRun::helpAndVersion_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("firstLine");
    // Help that was asked for goes to standard output with exit code 0; after a usage error the
    // same first words go to standard error with 64.
    QTest::newRow("--help") << QStringList{"--help"} << "Usage: vexlin";
    QTest::newRow("check --help") << QStringList{"check", "--help"} << "Usage: vexlin";
    QTest::newRow("--version") << QStringList{"--version"} << "vexlin 1.0";
}

void TestCheckRun::helpAndVersion() {
    QFETCH(QStringList, args);
    QFETCH(QString, firstLine);
    CCheckProcess check;
    const SRun run = check.Run(args);
    QCOMPARE(run.nExit, 0);
    // Only the first line is compared, so the text below it can change without touching this test.
    QCOMPARE(run.out.value(0), firstLine);
    QCOMPARE(run.err, QString());
}

VEXLIN_TEST_MAIN(TestCheckRun)
#include "tst_checkrun.moc"
