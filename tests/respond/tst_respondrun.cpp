/*
 * Runs the vexlin program's `respond` command as a separate process and plays the other side of
 * its link: a TCP caller, a TCP server, a serial line or UDP clients. A test writes a rules file,
 * starts the process, waits for the log line that says the link is up, sends request bytes and
 * compares the answer byte for byte. It then ends the run by closing the link, by a signal or by a
 * limit given as an argument, and checks the exit code: 0 for a normal end, 2 for a link or log
 * that cannot be made, 64 for wrong arguments or rules. What the process printed is compared last,
 * since the log is complete once the process has finished.
 */
#include "support/testmain.h"

#include "mainwnd/loopback.h"
#include "support/headlessprocess.h"
#include "support/testfiles.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>

namespace {

// A Modbus TCP slave with ten holding registers from 0 (100 to 109), and a line-based text device.
const QByteArray kRules =
    "# read ten holding registers from 0\n"
    "on-hex <tid:2> 00 00 00 06 <unit:1> 03 00 00 00 0A\n"
    "reply-hex <tid> 00 00 [len16be] <unit> 03 14 00 64 00 65 00 66 00 67 00 68 00 69 00 6A 00 6B "
    "00 6C 00 6D\n"
    "\n"
    "on-regex MEAS:(?<what>VOLT|CURR)\\?\\r\\n\n"
    "reply-hex <what>\n"
    "reply-text  12.5\\r\\n\n";

// The 12-byte read request that the on-hex rule matches. The transaction id is padded to four hex
// digits, so 7 becomes 00 07; an id above 65535 would give a fifth digit and shift all the bytes
// after it. The unit is 0x11, which is 17 in decimal.
QByteArray Request(int nTid) {
    return QByteArray::fromHex(QByteArray::number(nTid, 16).rightJustified(4, '0') +
                               "000000061103000000" + "0A");
}

// The 29 bytes due for Request(nTid): the same id and unit, and the length the rule's [len16be]
// has to work out, 0x17 = 23, for unit, function, byte count and 20 bytes of registers. The two
// literals are split in the middle of a byte; the compiler joins them before the + is applied, so
// no digit is lost.
QByteArray Answer(int nTid) {
    return QByteArray::fromHex(QByteArray::number(nTid, 16).rightJustified(4, '0') +
                               "000000171103140064006500660067006800690"
                               "06A006B006C006D");
}

// "SECONDS.mmm " since the run began, and the rest.
QRegularExpression Timed(const QString& strRest) {
    return QRegularExpression(QStringLiteral(R"(^\d+\.\d\d\d )") +
                              QRegularExpression::escape(strRest) + QStringLiteral("$"));
}

// The responder in a process of its own, with its rules file.
class CResponderRun : public CHeadlessProcess {
public:
    // The rules are on disk before any start, so a test can use Rules() in its arguments straight
    // away. Tests of faulty rules pass their own text here.
    explicit CResponderRun(const QByteArray& rules = kRules)
        : CHeadlessProcess(QStringLiteral(VEXLIN_BINARY)) {
        (void)WriteWholeFile(Rules(), rules);
    }
    [[nodiscard]] QString Rules() const { return Path(QStringLiteral("device.rules")); }
    // Starts it on UDP ("--udp" with the arguments that follow, from a port the system chooses)
    // and waits until it says its port, which it returns; -1 when it said none.
    int StartUdp(const QStringList& udp) {
        // "--udp" stands last so that the first entry of the caller's list becomes its value:
        // "any" or HOST:PORT. Further options may follow that entry.
        Start(QStringList{"respond", "--rules", Rules(), "--bind", "0", "--udp"} + udp);
        const QString strLine = WaitForLine(QStringLiteral("UDP socket ready on port "));
        bool bOk = false;
        const int nPort = strLine.section(u' ', 6, 6).toInt(&bOk);
        return bOk ? nPort : -1;
    }
    // Starts it listening on a free port, once it says so; the port, or -1.
    int Listen(const QStringList& more = {}) {
        const int nPort = UnusedPort();
        Start(QStringList{"respond", "--listen", QString::number(nPort), "--rules", Rules()} +
              more);
        // Waiting for this line is what lets a test connect at once: before it, the process may
        // not be listening yet and the connection would be refused.
        return WaitForLine(QStringLiteral("listening on port")).isEmpty() ? -1 : nPort;
    }
};

// A caller's request and the answer it reads.
QByteArray Ask(int fd, const QByteArray& request, qsizetype nAnswer) {
    // A failed write gives an empty answer, which the caller's comparison then reports as a
    // mismatch.
    return WriteAll(fd, request) ? ReadUpTo(fd, nAnswer) : QByteArray();
}

} // namespace

// `vexlin respond` as a user runs it: a real process, real sockets on 127.0.0.1, a real
// pseudo-terminal, real files.
class TestRespondRun : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs each private slot as a test, except that a slot ending in _data fills the table
    // for the slot of the same name, which then runs once per row. A test function left out of
    // this list would not run.
    void callerIsAnsweredAndLogged();
    void againTakesTheNextCallerWhenOneLeaves();
    void signalEndsWithZero_data();
    void signalEndsWithZero();
    void countAndDurationEndTheRun();
    void connectsToAServer();
    void answersOnASerialPort();
    void answersEachDatagramToItsSender();
    void answersDatagramsOfItsRemoteOnly();
    void linkThatCannotBeMadeIsTwo_data();
    void linkThatCannotBeMadeIsTwo();
    void usageAndRulesErrorsAreSixtyFour_data();
    void usageAndRulesErrorsAreSixtyFour();
    void logThatCannotBeWrittenIsTwo_data();
    void logThatCannotBeWrittenIsTwo();
    void modbusClientReadsTheRegisters();
    void lineClientGetsItsAnswer();
};

void TestRespondRun::callerIsAnsweredAndLogged() {
    CResponderRun run;
    const int nPort = run.Listen(
        {"--rx-log", run.Path(QStringLiteral("rx.log")), "--tx-log", run.Path("tx.log")});
    QVERIFY(nPort > 0);
    CFd caller = ConnectToLoopback(nPort);
    QVERIFY(caller.IsValid());
    // 29 is the full length of the answer, so the read can end as soon as the last byte is in.
    QCOMPARE(Ask(caller.Get(), Request(7), 29), Answer(7));
    // Two requests in one write, garbage before the second.
    QCOMPARE(Ask(caller.Get(), "MEAS:VOLT?\r\nxyMEAS:CURR?\r\n", 30),
             QByteArray("VOLT 12.5\r\nCURR 12.5\r\n"));
    // Without --again the run serves one caller, so closing this end is what makes the process
    // finish with 0.
    caller.Reset();
    QCOMPARE(run.Finish(), 0);

    const QStringList lines = run.Lines();
    // One entry per log line, in order. Printable data is shown as quoted text, other data as hex,
    // of which the log gives the first 16 bytes and then the full length, here 29. The garbage
    // "xy" has a line of its own before the rule that matched after it.
    const QStringList expected{
        QStringLiteral("listening on port %1").arg(nPort),
        QStringLiteral("caller 127.0.0.1:"),
        "rule 2: 00 07 00 00 00 06 11 03 00 00 00 0A (12) -> 00 07 00 00 00 17 11 03 14 00 64 00 "
        "65 00 66 00 … (29)",
        R"(rule 5: "MEAS:VOLT?\r\n" (12) -> "VOLT 12.5\r\n" (11))",
        R"(no rule matched 2 bytes: "xy")",
        R"(rule 5: "MEAS:CURR?\r\n" (12) -> "CURR 12.5\r\n" (11))",
        "the caller left"};
    // The sizes are compared first because a failed QCOMPARE leaves the function, which keeps
    // expected.at(n) in range in the loop below.
    QCOMPARE(lines.size(), expected.size());
    for (qsizetype n = 0; n < lines.size(); ++n) {
        // The line for the caller ends with a port the system picked for this end, so it is
        // searched for the fixed part instead of matched whole.
        const bool bCaller = n == 1;
        QVERIFY2(bCaller ? lines.at(n).contains(expected.at(n))
                         : Timed(expected.at(n)).match(lines.at(n)).hasMatch(),
                 qPrintable(lines.at(n)));
    }
    // The receive log holds the raw bytes as they came, the unmatched "xy" included, while the
    // send log holds the answers alone.
    QCOMPARE(ReadWholeFile(run.Path("rx.log")), Request(7) + "MEAS:VOLT?\r\nxyMEAS:CURR?\r\n");
    QCOMPARE(ReadWholeFile(run.Path("tx.log")), Answer(7) + "VOLT 12.5\r\nCURR 12.5\r\n");
    QVERIFY(run.SettingsUntouched());
    QCOMPARE(run.Errors(), QString());
}

// A second caller that comes while the first is served waits in the queue: its request is
// answered once the first has left.
void TestRespondRun::againTakesTheNextCallerWhenOneLeaves() {
    CResponderRun run;
    const int nPort = run.Listen({"--again"});
    QVERIFY(nPort > 0);
    CFd first = ConnectToLoopback(nPort);
    // The system completes this connection while the process is still busy with the first caller,
    // so both the connect and the write below succeed before anyone has accepted it.
    CFd second = ConnectToLoopback(nPort);
    QVERIFY(first.IsValid() && second.IsValid());
    QVERIFY(WriteAll(second.Get(), Request(2)));
    // The second request was sent earlier, yet the first caller gets its own answer: the ids 1 and
    // 2 show that the two links are not mixed up.
    QCOMPARE(Ask(first.Get(), Request(1), 29), Answer(1));
    first.Reset();
    QCOMPARE(ReadUpTo(second.Get(), 29), Answer(2));
    second.Reset();
    // One wait for each of the two departures, so that the third caller arrives when nobody is
    // being served.
    QVERIFY(!run.WaitForLine(QStringLiteral("the caller left")).isEmpty());
    QVERIFY(!run.WaitForLine(QStringLiteral("the caller left")).isEmpty());
    // And after both, a third.
    CFd third = ConnectToLoopback(nPort);
    QCOMPARE(Ask(third.Get(), Request(3), 29), Answer(3));
    // With --again a departing caller does not end the run, so it takes a signal.
    run.Signal(SIGTERM);
    QCOMPARE(run.Finish(), 0);
    QCOMPARE(run.Lines().filter(QStringLiteral("caller 127.0.0.1:")).size(), 3);
}

void TestRespondRun::signalEndsWithZero_data() {
    QTest::addColumn<int>("nSignal");
    QTest::addColumn<bool>("withCaller");
    QTest::newRow("SIGTERM, listening") << SIGTERM << false;
    QTest::newRow("SIGINT, listening") << SIGINT << false;
    QTest::newRow("SIGTERM, a caller linked") << SIGTERM << true;
    QTest::newRow("SIGHUP, a caller linked") << SIGHUP << true;
}

void TestRespondRun::signalEndsWithZero() {
    QFETCH(int, nSignal);
    QFETCH(bool, withCaller);
    CResponderRun run;
    const int nPort = run.Listen({"--rx-log", run.Path(QStringLiteral("rx.log"))});
    QVERIFY(nPort > 0);
    CFd caller;
    if (withCaller) {
        caller = ConnectToLoopback(nPort);
        // Reading the answer before the signal makes sure the request has been received; otherwise
        // the log check below would depend on timing.
        QCOMPARE(Ask(caller.Get(), Request(9), 29), Answer(9));
    }
    run.Signal(nSignal);
    QCOMPARE(run.Finish(), 0);
    QCOMPARE(ReadWholeFile(run.Path("rx.log")), withCaller ? Request(9) : QByteArray());
    if (withCaller) {
        // The end of the run must also close the link, which the caller sees as the end of its
        // stream.
        QVERIFY(SeesEndOfStream(caller.Get()));
    }
}

void TestRespondRun::countAndDurationEndTheRun() {
    CResponderRun counted;
    const int nPort = counted.Listen({"--count", "2"});
    QVERIFY(nPort > 0);
    CFd caller = ConnectToLoopback(nPort);
    // Three requests go out in one write, but --count 2 allows two answers, 2 x 29 = 58 bytes. The
    // end of stream checked below shows that no third answer follows, and the log has two "rule
    // 2:" lines, not three.
    QCOMPARE(Ask(caller.Get(), Request(1) + Request(2) + Request(3), 58), Answer(1) + Answer(2));
    QCOMPARE(counted.Finish(), 0);
    QVERIFY(SeesEndOfStream(caller.Get()));
    QCOMPARE(counted.Lines().filter(QStringLiteral("rule 2:")).size(), 2);

    CResponderRun timed;
    // Nobody connects here: the 0.2 seconds run out while the process is still listening, and that
    // is a normal end too.
    QVERIFY(timed.Listen({"--duration", "0.2"}) > 0);
    QCOMPARE(timed.Finish(), 0);
}

void TestRespondRun::connectsToAServer() {
    // The roles are reversed: the test listens and the process connects. The listener has to exist
    // before the start, or the connection would be refused.
    const CFd listener = ListenOnLoopback();
    CResponderRun run;
    run.Start({"respond", "--tcp", QStringLiteral("127.0.0.1:%1").arg(LocalPort(listener.Get())),
               "--rules", run.Rules()});
    CFd device = AcceptCaller(listener.Get());
    QVERIFY(device.IsValid());
    QVERIFY(!run.WaitForLine(QStringLiteral("connected to 127.0.0.1:")).isEmpty());
    QCOMPARE(Ask(device.Get(), "MEAS:CURR?\r\n", 11), QByteArray("CURR 12.5\r\n"));
    device.Reset();
    QCOMPARE(run.Finish(), 0);
    // On a link the process made itself, the log speaks of the peer, not of a caller as with
    // --listen.
    QVERIFY(run.Lines().last().endsWith(QStringLiteral("the peer closed the link")));
}

void TestRespondRun::answersOnASerialPort() {
    int hMaster = -1;
    int hTerminal = -1;
    // The master end plays the device at the far side of the cable; the process opens the terminal
    // end by its name, as it would a serial port.
    QVERIFY(::openpty(&hMaster, &hTerminal, nullptr, nullptr, nullptr) == 0);
    CFd master(hMaster);
    CFd terminal(hTerminal);
    const QString strTerminal = QString::fromLocal8Bit(::ttyname(hTerminal));
    // Raw mode turns off echo, line editing and the translation of line ends. With a terminal's
    // usual settings the request could come back to the master as an echo, and "\r\n" could be
    // changed on its way in either direction, so that the bytes compared below would differ.
    termios tio{};
    ::tcgetattr(hTerminal, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(hTerminal, TCSANOW, &tio);
    CResponderRun run;
    run.Start({"respond", "--serial", strTerminal + QStringLiteral(",9600,N,8,1"), "--rules",
               run.Rules()});
    QVERIFY(
        !run.WaitForLine(QStringLiteral("opened %1 with 9600,N,8,1").arg(strTerminal)).isEmpty());
    const QByteArray request("MEAS:VOLT?\r\n");
    QCOMPARE(::write(master.Get(), request.constData(), static_cast<std::size_t>(request.size())),
             request.size());
    QCOMPARE(ReadUpTo(master.Get(), 11), QByteArray("VOLT 12.5\r\n"));
    // No caller can leave a serial port here, so the run is ended by a signal.
    run.Signal(SIGTERM);
    QCOMPARE(run.Finish(), 0);
}

// Two clients on UDP sockets of their own, each answered at its own port; a request split over two
// datagrams is no request.
void TestRespondRun::answersEachDatagramToItsSender() {
    CResponderRun run;
    const int nPort = run.StartUdp({"any", "--rx-log", run.Path(QStringLiteral("rx.log"))});
    QVERIFY(nPort > 0);
    const CFd first = UdpOnLoopback();
    const CFd second = UdpOnLoopback();
    QVERIFY(first.IsValid() && second.IsValid());
    // The first datagram goes to the port the process reported, and the answer must come from that
    // same port: a client may ignore answers from elsewhere.
    QVERIFY(SendDatagram(first.Get(), Request(7), nPort));
    std::optional<SDatagram> answer = ReceiveDatagram(first.Get());
    QVERIFY(answer);
    QCOMPARE(answer->bytes, Answer(7));
    QCOMPARE(answer->nFromPort, nPort);
    QVERIFY(SendDatagram(second.Get(), "MEAS:VOLT?\r\n", nPort));
    // When no datagram arrives, value_or gives an empty one, so the comparison fails with a
    // readable message instead of reading an empty optional.
    QCOMPARE(ReceiveDatagram(second.Get()).value_or(SDatagram{}).bytes,
             QByteArray("VOLT 12.5\r\n"));
    // Together these two would be a valid request. Neither half is answered, so the next datagram
    // the first client receives is the answer to the CURR request, and an answer to the halves
    // would show up in its place.
    QVERIFY(SendDatagram(first.Get(), "MEAS:VO", nPort));
    QVERIFY(SendDatagram(first.Get(), "LT?\r\n", nPort));
    QVERIFY(SendDatagram(first.Get(), "MEAS:CURR?\r\n", nPort));
    QCOMPARE(ReceiveDatagram(first.Get()).value_or(SDatagram{}).bytes, QByteArray("CURR 12.5\r\n"));
    run.Signal(SIGTERM);
    QCOMPARE(run.Finish(), 0);

    const QString strFirst = QStringLiteral("sender 127.0.0.1:%1").arg(LocalPort(first.Get()));
    // A sender line is written when the sender differs from that of the datagram before: the first
    // client's last three datagrams share one line, but it is named again after the second client
    // has spoken.
    const QStringList expected{
        QStringLiteral("UDP socket ready on port %1").arg(nPort),
        strFirst,
        "rule 2: 00 07 00 00 00 06 11 03 00 00 00 0A (12) -> 00 07 00 00 00 17 11 03 14 00 64 00 "
        "65 00 66 00 … (29)",
        QStringLiteral("sender 127.0.0.1:%1").arg(LocalPort(second.Get())),
        R"(rule 5: "MEAS:VOLT?\r\n" (12) -> "VOLT 12.5\r\n" (11))",
        strFirst,
        R"(no rule matched 7 bytes: "MEAS:VO")",
        R"(no rule matched 5 bytes: "LT?\r\n")",
        R"(rule 5: "MEAS:CURR?\r\n" (12) -> "CURR 12.5\r\n" (11))"};
    QCOMPARE(run.Lines().size(), expected.size());
    for (qsizetype n = 0; n < expected.size(); ++n) {
        QVERIFY2(Timed(expected.at(n)).match(run.Lines().at(n)).hasMatch(),
                 qPrintable(run.Lines().at(n)));
    }
    // The receive log runs the datagrams together without a mark between them, so the two halves
    // read like one whole request here, although they were not treated as one.
    QCOMPARE(ReadWholeFile(run.Path("rx.log")),
             Request(7) + "MEAS:VOLT?\r\nMEAS:VOLT?\r\nMEAS:CURR?\r\n");
    QCOMPARE(run.Errors(), QString());
}

// A link with a remote hears only its remote: a request from elsewhere, sent first, is not
// answered, so the one answer that --count allows goes to the remote.
void TestRespondRun::answersDatagramsOfItsRemoteOnly() {
    const CFd remote = UdpOnLoopback();
    const CFd stranger = UdpOnLoopback();
    QVERIFY(remote.IsValid() && stranger.IsValid());
    const QString strRemote = QStringLiteral("127.0.0.1:%1").arg(LocalPort(remote.Get()));
    CResponderRun run;
    const int nPort = run.StartUdp({strRemote, "--count", "1"});
    QVERIFY(nPort > 0);
    // With a remote given, the ready line names it at the end. StartUdp has waited for that line,
    // so it is the last one so far.
    QVERIFY(run.Lines().constLast().endsWith(QStringLiteral(" for ") + strRemote));
    QVERIFY(SendDatagram(stranger.Get(), "MEAS:VOLT?\r\n", nPort));
    QVERIFY(SendDatagram(remote.Get(), "MEAS:CURR?\r\n", nPort));
    QCOMPARE(ReceiveDatagram(remote.Get()).value_or(SDatagram{}).bytes,
             QByteArray("CURR 12.5\r\n"));
    // The process ends by itself after its one answer. Had the stranger been answered, that answer
    // would have used up the count and the remote would have received nothing.
    QCOMPARE(run.Finish(), 0);
    QCOMPARE(run.Lines().filter(QStringLiteral("rule 5:")).size(), 1);
    // With a single possible sender, no sender lines are logged.
    QVERIFY(run.Lines().filter(QStringLiteral("sender")).isEmpty());
}

void TestRespondRun::linkThatCannotBeMadeIsTwo_data() {
    // %P is a TCP port the test is listening on, %Q a port where nobody listens, and %U a UDP port
    // the test has bound.
    QTest::addColumn<QStringList>("link"); // %P: a port that is taken or refuses
    QTest::addColumn<QString>("error");
    QTest::newRow("port taken") << QStringList{"--listen", "%P"}
                                << "vexlin: cannot listen on port %P: Address already in use";
    QTest::newRow("connect refused")
        << QStringList{"--tcp", "127.0.0.1:%Q"}
        << "vexlin: cannot connect to 127.0.0.1:%Q: Connection refused";
    QTest::newRow("no such port")
        << QStringList{"--serial", "/dev/ttyNone,9600,N,8,1"}
        << "vexlin: cannot open /dev/ttyNone with 9600,N,8,1: There is no such port";
    QTest::newRow("udp port taken") << QStringList{"--udp", "any", "--bind", "%U"}
                                    << "vexlin: cannot bind port %U: Address already in use";
}

void TestRespondRun::linkThatCannotBeMadeIsTwo() {
    QFETCH(QStringList, link);
    QFETCH(QString, error);
    const CFd taken = ListenOnLoopback();
    // TCP and UDP ports are counted separately, so a port taken by the listener above would still
    // be free for UDP; the UDP row needs a socket of its own. Both sockets stay open until the
    // process has finished, which keeps the ports taken.
    const CFd takenUdp = UdpOnLoopback();
    const QString strTaken = QString::number(LocalPort(taken.Get()));
    const QString strTakenUdp = QString::number(LocalPort(takenUdp.Get()));
    const QString strRefusing = QString::number(UnusedPort());
    // Each mark is replaced in the arguments and in the expected message alike, because the
    // message repeats the port.
    for (const auto& [pszName, strValue] :
         {std::pair{"%P", strTaken}, {"%Q", strRefusing}, {"%U", strTakenUdp}}) {
        link.replaceInStrings(QLatin1String(pszName), strValue);
        error.replace(QLatin1String(pszName), strValue);
    }
    CResponderRun run;
    run.Start(QStringList{"respond", "--rules", run.Rules()} + link);
    QCOMPARE(run.Finish(), 2);
    // The whole error output is compared, so a link failure has to give exactly one line.
    QCOMPARE(run.Errors(), error + QLatin1Char('\n'));
}

void TestRespondRun::usageAndRulesErrorsAreSixtyFour_data() {
    // Each row has to be refused before any link is made, so ports such as 7000 and hosts such as
    // "h" are never used.
    QTest::addColumn<QStringList>("args"); // %R: the rules file
    QTest::addColumn<QByteArray>("rules");
    QTest::addColumn<QString>("error"); // the first line of the error output
    QTest::newRow("no rules") << QStringList{"--listen", "7000"} << kRules
                              << "vexlin: --rules is needed";
    QTest::newRow("no link") << QStringList{"--rules", "%R"} << kRules
                             << "vexlin: one of --listen, --tcp, --serial, --udp is needed";
    QTest::newRow("two links") << QStringList{"--listen", "7000", "--tcp", "h:1", "--rules", "%R"}
                               << kRules << "vexlin: only one of --tcp, --listen, --serial, --udp";
    QTest::newRow("bind without udp")
        << QStringList{"--listen", "7000", "--bind", "7001", "--rules", "%R"} << kRules
        << "vexlin: --bind goes with --udp";
    QTest::newRow("udp without a port") << QStringList{"--udp", "h", "--rules", "%R"} << kRules
                                        << "vexlin: --udp needs HOST:PORT with a port from 1 to "
                                           "65535, not \"h\"";
    QTest::newRow("again without listen") << QStringList{"--tcp", "h:1", "--again", "--rules", "%R"}
                                          << kRules << "vexlin: --again needs --listen";
    QTest::newRow("again with a value")
        << QStringList{"--listen", "7000", "--again=1", "--rules", "%R"} << kRules
        << "vexlin: --again takes no value";
    QTest::newRow("count zero") << QStringList{"--listen", "7000", "--count", "0", "--rules", "%R"}
                                << kRules
                                << "vexlin: --count needs a number of answers from 1, not \"0\"";
    QTest::newRow("duration") << QStringList{"--listen", "7000", "--duration=x", "--rules", "%R"}
                              << kRules << "vexlin: --duration needs seconds above 0, not \"x\"";
    // This row also lacks --rules, and still the unknown argument is what gets reported: it comes
    // before the check for missing arguments.
    QTest::newRow("unknown") << QStringList{"--listen", "7000", "--timeout", "1"} << kRules
                             << "vexlin: unknown argument \"--timeout\"";
    // The place is given as file:line:column, both counted from 1: "delay later" is the third
    // line, and "later" starts at its column 7.
    QTest::newRow("a rules file error")
        << QStringList{"--listen", "7000", "--rules", "%R"}
        << QByteArray("on-text ok\nreply-text fine\ndelay later\n")
        << "vexlin: %R:3:7: delay needs milliseconds from 0 to 3600000, not \"later\"";
    // "%R.none" becomes the path of the rules file with ".none" added, a name in the same folder
    // that was not written.
    QTest::newRow("a rules file that is not there")
        << QStringList{"--listen", "7000", "--rules", "%R.none"} << kRules
        << "vexlin: cannot read %R.none: No such file or directory";
}

void TestRespondRun::usageAndRulesErrorsAreSixtyFour() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, rules);
    QFETCH(QString, error);
    CResponderRun run(rules);
    args.replaceInStrings(QStringLiteral("%R"), run.Rules());
    error.replace(QStringLiteral("%R"), run.Rules());
    run.Start(QStringList{"respond"} + args);
    QCOMPARE(run.Finish(), 64);
    // Only the first line is compared, so the program may print more help after it.
    QCOMPARE(run.Errors().section(u'\n', 0, 0), error);
    // Nothing on the normal output means that the process did not get as far as announcing a link.
    QVERIFY(run.Lines().isEmpty());
}

void TestRespondRun::logThatCannotBeWrittenIsTwo_data() {
    QTest::addColumn<QStringList>("logs"); // %D: the run's folder, %R: the rules file
    QTest::addColumn<QString>("error");
    QTest::newRow("no such folder") << QStringList{"--rx-log", "%D/none/rx.log"}
                                    << "vexlin: log: cannot write %D/none/rx.log: No such file or "
                                       "directory";
    QTest::newRow("the rules file") << QStringList{"--tx-log", "%R"}
                                    << "vexlin: log: cannot write %R: it is the file of --rules";
    // The two paths are spelled differently but lead to the same file, so comparing the texts
    // would not find the clash. The message repeats the path as it was given, with the "./" in it.
    QTest::newRow("one file for both logs")
        << QStringList{"--rx-log", "%D/both.log", "--tx-log", "%D/./both.log"}
        << "vexlin: log: cannot write %D/./both.log: it is the file of --rx-log";
}

void TestRespondRun::logThatCannotBeWrittenIsTwo() {
    QFETCH(QStringList, logs);
    QFETCH(QString, error);
    CResponderRun run;
    // The rules file lies in the run's own folder, so its path gives the folder for %D.
    const QString strDir = QFileInfo(run.Rules()).path();
    for (QString* pText : {&error}) {
        pText->replace(QStringLiteral("%D"), strDir).replace(QStringLiteral("%R"), run.Rules());
    }
    logs.replaceInStrings(QStringLiteral("%D"), strDir)
        .replaceInStrings(QStringLiteral("%R"), run.Rules());
    run.Start(
        QStringList{"respond", "--listen", QString::number(UnusedPort()), "--rules", run.Rules()} +
        logs);
    QCOMPARE(run.Finish(), 2);
    QCOMPARE(run.Errors(), error + QLatin1Char('\n'));
    // The rules file must still have its content: opening it as a log before noticing the clash
    // would have emptied or extended it.
    QCOMPARE(ReadWholeFile(run.Rules()), kRules);
}

// mbpoll, a Modbus client from Debian, reads the ten registers.
void TestRespondRun::modbusClientReadsTheRegisters() {
    const QString strClient = QStandardPaths::findExecutable(QStringLiteral("mbpoll"));
    if (strClient.isEmpty()) {
        QSKIP("mbpoll is not installed (scripts/setup.sh test installs it)");
    }
    CResponderRun run;
    const int nPort = run.Listen({"--again"});
    QVERIFY(nPort > 0);
    QProcess client;
    // Unit 17 is the 0x11 of the other tests. mbpoll counts registers from 1, so "-r 1" asks for
    // address 0 on the wire, as the on-hex rule demands; "-t 4" selects holding registers and "-1"
    // polls once.
    client.start(strClient, {"-m", "tcp", "-p", QString::number(nPort), "-a", "17", "-t", "4", "-r",
                             "1", "-c", "10", "-1", "127.0.0.1"});
    QVERIFY(client.waitForFinished(20000));
    const QString strOut = QString::fromLocal8Bit(client.readAllStandardOutput());
    QCOMPARE(client.exitCode(), 0);
    for (int n = 0; n < 10; ++n) {
        // Register n, counted from 0, is printed under n + 1 with the value 100 + n: the first is
        // [1] with 100, the last [10] with 109.
        QVERIFY2(strOut.contains(QStringLiteral("[%1]: \t%2").arg(n + 1).arg(100 + n)),
                 qPrintable(strOut));
    }
    run.Signal(SIGTERM);
    QCOMPARE(run.Finish(), 0);
    // One match shows that the client read all ten registers with a single request.
    QCOMPARE(run.Lines().filter(QStringLiteral("rule 2:")).size(), 1);
}

// socat, a plain client from Debian, asks the text device a line.
void TestRespondRun::lineClientGetsItsAnswer() {
    const QString strClient = QStandardPaths::findExecutable(QStringLiteral("socat"));
    if (strClient.isEmpty()) {
        QSKIP("socat is not installed (scripts/setup.sh test installs it)");
    }
    CResponderRun run;
    const int nPort = run.Listen();
    QVERIFY(nPort > 0);
    QProcess client;
    // "-t 5" lets socat wait up to five seconds for the other direction once its input has ended.
    // Its short default could cut the link before the answer is there.
    client.start(strClient, {"-t", "5", "-", QStringLiteral("TCP:127.0.0.1:%1").arg(nPort)});
    QVERIFY(client.waitForStarted());
    // The request, and the end of what the client sends: it waits for the answer all the same.
    client.write("MEAS:VOLT?\r\n");
    client.closeWriteChannel();
    QVERIFY(client.waitForFinished(20000));
    QCOMPARE(client.readAllStandardOutput(), QByteArray("VOLT 12.5\r\n"));
    // No signal is needed: without --again the run ends when socat leaves.
    QCOMPARE(run.Finish(), 0);
}

// The class with Q_OBJECT is defined in a .cpp file, so the code that moc generates for it has to
// be included here, after the definition.
VEXLIN_TEST_MAIN(TestRespondRun)
#include "tst_respondrun.moc"
