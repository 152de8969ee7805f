/*
 * Checks how ParseCheckArgs turns a command line, and the check file it may name, into a link,
 * options and a list of numbered steps, or into one usage error. The tests of good input go
 * through Parsed, which unwraps the result, and those that look at sent bytes through Built; the
 * error tests read the variant themselves and compare the reason. Steps can nest, as a repeat
 * holds its own body, so the tests walk down from the top list into the bodies. Data slots supply
 * the rows for the table-driven tests, and the tests share no state: check files live in a
 * temporary folder of the test that wrote them.
 */
#include "support/testmain.h"

#include "check/checkargs.h"

#include "support/testfiles.h"

#include <QDir>
#include <QTemporaryDir>

namespace {
// The bytes that a step's pattern sends when nothing was captured.
QByteArray Built(const SStep& step) {
    // The empty argument stands for no captures. Should the build give its other alternative, the
    // result is an empty array, so the caller's comparison with real bytes fails where std::get
    // would throw.
    const auto built = step.pattern->Build({});
    return std::holds_alternative<QByteArray>(built) ? std::get<QByteArray>(built) : QByteArray();
}

// A usage error is logged and becomes a default SCheckArgs, so the reason shows in the test output
// while the caller's comparisons fail. Callers therefore compare the number of steps before they
// index: a failed QCOMPARE returns from the slot.
SCheckArgs Parsed(const QStringList& args) {
    auto parsed = ParseCheckArgs(args);
    if (const auto* pError = std::get_if<SUsageError>(&parsed)) {
        qWarning("usage error: %s", qPrintable(pError->strReason));
        return {};
    }
    return std::get<SCheckArgs>(parsed);
}
} // namespace

// Qt's meta-type system carries the link kind from addColumn in links_data to QFETCH in links.
Q_DECLARE_METATYPE(SLinkTarget::EKind)

class TestCheckArgs : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name plus "_data" and runs it once for each
    // row. The two names must change together, or QFETCH finds no table.
    void links_data();
    void links();
    void defaultsAndOptions();
    void stepsKeepTheirOrder();
    void repeatHoldsEveryStep();
    void usageErrors_data();
    void usageErrors();
    void checkFileGivesTheStepsAndTheLink();
    void commandLineLinkWinsOverTheFile();
    void checkFileNamesAUdpLink();
    void checkFileErrorsNameLineAndColumn_data();
    void checkFileErrorsNameLineAndColumn();
    void checkFileUsageErrors_data();
    void checkFileUsageErrors();
    void helpWinsOverEverythingElse();
    void udpTakesALocalPort_data();
    void udpTakesALocalPort();
    void udpUsageErrors_data();
    void udpUsageErrors();
};

// A row spells out the whole link, also the parts its kind does not use: no host is "", no port is
// 0, and the line settings keep their default even for a link that is not serial.
void TestCheckArgs::links_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<SLinkTarget::EKind>("link");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("lineSettings");
    QTest::newRow("tcp by name") << QStringList{"--tcp", "meter.local:502"}
                                 << SLinkTarget::EKind::Tcp << "meter.local" << 502 << ""
                                 << "4800,E,7,1";
    // The "=" form must give the same link as two separate arguments; 65535 is also the largest
    // port there is.
    QTest::newRow("tcp, value after =") << QStringList{"--tcp=10.0.0.7:65535"}
                                        << SLinkTarget::EKind::Tcp << "10.0.0.7" << 65535 << ""
                                        << "4800,E,7,1";
    QTest::newRow("listen") << QStringList{"--listen", "7000"} << SLinkTarget::EKind::Listen << ""
                            << 7000 << ""
                            << "4800,E,7,1";
    // With no comma after the device, the whole argument is the device and the settings stay at
    // their default.
    QTest::newRow("serial, default settings")
        << QStringList{"--serial", "/dev/ttyUSB0"} << SLinkTarget::EKind::Serial << "" << 0
        << "/dev/ttyUSB0"
        << "4800,E,7,1";
    // Only the first comma separates: "/dev/ttyS1" is the device, and "115200,N,8,1" keeps its own
    // commas.
    QTest::newRow("serial with settings") << QStringList{"--serial", "/dev/ttyS1,115200,N,8,1"}
                                          << SLinkTarget::EKind::Serial << "" << 0 << "/dev/ttyS1"
                                          << "115200,N,8,1";
    QTest::newRow("udp") << QStringList{"--udp", "10.0.0.9:53"} << SLinkTarget::EKind::Udp
                         << "10.0.0.9" << 53 << ""
                         << "4800,E,7,1";
    // The word "any" takes the place of HOST:PORT and leaves the host empty and the port 0, where
    // other text without a port is refused.
    QTest::newRow("udp without a remote")
        << QStringList{"--udp", "any"} << SLinkTarget::EKind::Udp << "" << 0 << ""
        << "4800,E,7,1";
}

void TestCheckArgs::links() {
    QFETCH(QStringList, args);
    QFETCH(SLinkTarget::EKind, link);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, device);
    QFETCH(QString, lineSettings);
    // A link alone is a usage error, so one step is added to make the row's arguments complete.
    const SCheckArgs parsed = Parsed(args + QStringList{"--send-text", "x"});
    QCOMPARE(parsed.link.kind, link);
    QCOMPARE(parsed.link.strHost, host);
    QCOMPARE(int{parsed.link.nPort}, port);
    QCOMPARE(parsed.link.strDevice, device);
    QCOMPARE(parsed.link.strLineSettings, lineSettings);
    // The report names the run by the link argument unless told otherwise.
    QCOMPARE(parsed.strName, args.last().section(u'=', -1));
}

void TestCheckArgs::defaultsAndOptions() {
    const SCheckArgs defaults = Parsed({"--listen", "9", "--expect-hex", "00"});
    QCOMPARE(defaults.nTimeoutMs, 5000);
    QCOMPARE(defaults.nSettleMs, 100);
    QVERIFY(defaults.strRxLog.isEmpty() && defaults.strTxLog.isEmpty());
    QVERIFY(defaults.strJUnit.isEmpty());

    // The timeout is given in seconds and kept in milliseconds: 0.25 becomes 250. A settle of 0
    // must be kept as given and not be taken for "not set", which would give 100.
    const SCheckArgs given =
        Parsed({"--listen", "9", "--expect-hex", "00", "--timeout", "0.25", "--settle=0",
                "--rx-log", "rx", "--tx-log=tx", "--junit", "j.xml", "--name", "bench 3"});
    QCOMPARE(given.nTimeoutMs, 250);
    QCOMPARE(given.nSettleMs, 0);
    QCOMPARE(given.strRxLog, QStringLiteral("rx"));
    QCOMPARE(given.strTxLog, QStringLiteral("tx"));
    QCOMPARE(given.strJUnit, QStringLiteral("j.xml"));
    QCOMPARE(given.strName, QStringLiteral("bench 3"));
}

void TestCheckArgs::stepsKeepTheirOrder() {
    // The link stands between two steps on purpose: it must neither take a number nor break the
    // order. The raw string passes a backslash and a letter, as a shell would, and leaves the
    // decoding to the parser.
    const SCheckArgs parsed =
        Parsed({"--send-hex", "01 02", "--tcp", "h:1", "--expect-text", R"(OK\r\n)", "--send",
                "f.bin", "--wait", "250", "--expect", "g.bin", "--send-text", "a=b"});
    // Guards the indexing below, which runs up to steps[5].
    QCOMPARE(parsed.steps.size(), 6u);
    using K = SStep::EKind;
    // The kind says only what a step does; send-hex, send and send-text are all K::Send. The name,
    // compared next to it, tells them apart.
    const std::vector<K> kinds{K::Send, K::Expect, K::Send, K::Wait, K::Expect, K::Send};
    const QStringList names{"send-hex", "expect-text", "send", "wait", "expect", "send-text"};
    for (std::size_t n = 0; n < kinds.size(); ++n) {
        QCOMPARE(parsed.steps[n].kind, kinds[n]);
        QCOMPARE(parsed.steps[n].strName, names.at(static_cast<qsizetype>(n)));
        QCOMPARE(parsed.steps[n].nNumber, static_cast<int>(n) + 1);
    }
    QCOMPARE(Built(parsed.steps[0]), QByteArray("\x01\x02"));
    // The six characters typed, with two escapes, come out as four bytes.
    QCOMPARE(Built(parsed.steps[1]), QByteArray("OK\r\n"));
    QCOMPARE(parsed.steps[2].strFile, QStringLiteral("f.bin"));
    QCOMPARE(parsed.steps[3].nMs, 250);
    QCOMPARE(parsed.steps[4].strFile, QStringLiteral("g.bin"));
    // Only an option's own "=" separates its value; the value keeps any other.
    QCOMPARE(Built(parsed.steps[5]), QByteArray("a=b"));
}

// --repeat, wherever it stands, runs the whole list: one repeat holds every step, in their order
// and with their numbers; the report names each step once.
void TestCheckArgs::repeatHoldsEveryStep() {
    const SCheckArgs parsed = Parsed({"--tcp", "h:1", "--send-hex", "01 03 00 00 00 0A C5 CD",
                                      "--repeat", "100", "--expect", "reply.bin", "--wait=5"});
    // The three steps move into the body, so the top list holds just the repeat. It must not be
    // empty before front() is called.
    QCOMPARE(parsed.steps.size(), 1u);
    const SStep& repeat = parsed.steps.front();
    QCOMPARE(repeat.kind, SStep::EKind::Repeat);
    QCOMPARE(repeat.nRounds, 100);
    QCOMPARE(repeat.body.size(), 3u);
    QCOMPARE(repeat.body[1].strFile, QStringLiteral("reply.bin"));
    // The repeat gets no label and no number, and 100 rounds add none. Eight hex bytes are cut to
    // the first three and an ellipsis.
    QCOMPARE(StepLabels(parsed.steps),
             (std::vector<QString>{"step 1 send-hex 01 03 00 …", "step 2 expect reply.bin",
                                   "step 3 wait 5"}));
}

void TestCheckArgs::usageErrors_data() {
    QTest::addColumn<QStringList>("args"); // after "--tcp h:1"
    QTest::addColumn<QString>("reason");
    // Columns count from 1 within the argument: in "01 0g" the space is column 3 and the "g"
    // column 5.
    QTest::newRow("bad hex: the column of the bad digit")
        << QStringList{"--send-hex", "01 0g"}
        << R"(--send-hex: column 5 of "01 0g": not a hex byte)";
    // The column is that of the opening bracket, and the message quotes the field whole.
    QTest::newRow("unknown field")
        << QStringList{"--expect-hex", "01 03 [crc17]"}
        << R"(--expect-hex: column 7 of "01 03 [crc17]": unknown field "[crc17]")";
    // The pattern has seven characters; the parenthesis is missed at its end, so the column is 8,
    // one past the last.
    QTest::newRow("regex that cannot be read")
        << QStringList{"--expect-regex", R"(OK (\d+)"}
        << R"(--expect-regex: column 8 of "OK (\d+": missing closing parenthesis)";
    // The column is that of the letter after the backslash, not of the backslash.
    QTest::newRow("bad escape") << QStringList{"--expect-text", R"(a\q)"}
                                << R"(--expect-text: column 3 of "a\q": bad escape)";
    // The "q" is the seventh character but the ninth byte in UTF-8, where "ü" and "ß" take two
    // bytes each.
    QTest::newRow("columns count characters, not bytes")
        << QStringList{"--send-text", R"(Grüße\q)"}
        << R"(--send-text: column 7 of "Grüße\q": bad escape)";
    QTest::newRow("empty file name") << QStringList{"--expect", ""} << "--expect needs a file name";
    QTest::newRow("wait without a number")
        << QStringList{"--wait", "soon"} << R"(--wait needs milliseconds from 0, not "soon")";
    // The "=" ties "-5" to the option, so it is judged as a value and fails on its range, with the
    // same message as text that is no number.
    QTest::newRow("negative wait")
        << QStringList{"--wait=-5"} << R"(--wait needs milliseconds from 0, not "-5")";
    QTest::newRow("repeat of none") << QStringList{"--send-text", "x", "--repeat", "0"}
                                    << R"(--repeat needs a count from 1, not "0")";
    QTest::newRow("repeat twice") << QStringList{"--send-text", "x",        "--repeat",
                                                 "2",           "--repeat", "3"}
                                  << "--repeat may be given once";
    // The link is there already, so the missing steps are all that is wrong: a repeat does not
    // count as a step.
    QTest::newRow("repeat without steps")
        << QStringList{"--repeat", "2"} << "at least one step (--send..., --expect...) is needed";
}

void TestCheckArgs::usageErrors() {
    QFETCH(QStringList, args);
    QFETCH(QString, reason);
    // The good link in front keeps a missing link from being the error that is reported.
    const auto parsed = ParseCheckArgs(QStringList{"--tcp", "h:1"} + args);
    // Comes before std::get, which throws if the arguments were accepted.
    QVERIFY(std::holds_alternative<SUsageError>(parsed));
    QCOMPARE(std::get<SUsageError>(parsed).strReason, reason);
}

void TestCheckArgs::helpWinsOverEverythingElse() {
    // The unknown option stands first, and there is neither link nor step; each would be an error
    // without --help.
    const auto parsed = ParseCheckArgs({"--bogus", "--help"});
    QVERIFY(std::holds_alternative<SCheckArgs>(parsed));
    QVERIFY(std::get<SCheckArgs>(parsed).bHelp);
}

// A check file with its link, comments, blank and indented lines, nested repeats and a file named
// relative to it.
void TestCheckArgs::checkFileGivesTheStepsAndTheLink() {
    QTemporaryDir dir;
    const QString strFile = dir.filePath(QStringLiteral("poll.chk"));
    // The doubled backslashes put a backslash and a letter into the file, so the escapes are for
    // the parser to decode. One line is indented by a tab, the others by spaces.
    QVERIFY(WriteWholeFile(strFile, "# the meter on the bench\n"
                                    "tcp 10.0.0.7:502\n"
                                    "\n"
                                    "send-text *IDN?\\r\\n\n"
                                    "expect-regex METER \\d+\\r\\n\n"
                                    "repeat 10\n"
                                    "    send-hex 01 03 00 00 00 0A [crc16-modbus]\n"
                                    "    repeat 2\n"
                                    "        expect replies/reply.bin\n"
                                    "    end\n"
                                    "\twait 100\n"
                                    "end\n"));
    const SCheckArgs parsed = Parsed({"-f", strFile});

    QCOMPARE(parsed.link.kind, SLinkTarget::EKind::Tcp);
    QCOMPARE(parsed.link.strHost, QStringLiteral("10.0.0.7"));
    QCOMPARE(parsed.strName, QStringLiteral("10.0.0.7:502"));
    // Two plain steps and the outer repeat; the lines inside the repeat are not counted here.
    QCOMPARE(parsed.steps.size(), 3u);
    // The argument is the rest of the line, as the shell would have passed it.
    QCOMPARE(Built(parsed.steps[0]), QByteArray("*IDN?\r\n"));
    QCOMPARE(parsed.steps[1].strName, QStringLiteral("expect-regex"));
    // The argument is kept as written, escapes and all, which is also how the label shows it.
    QCOMPARE(parsed.steps[1].strArg, QStringLiteral(R"(METER \d+\r\n)"));
    const SStep& outer = parsed.steps[2];
    QCOMPARE(outer.kind, SStep::EKind::Repeat);
    QCOMPARE(outer.nRounds, 10);
    QCOMPARE(outer.body.size(), 3u);
    // The field adds the Modbus checksum of the six bytes before it, 0xCDC5, low byte first: C5
    // CD.
    QCOMPARE(Built(outer.body[0]), QByteArray::fromHex("01030000000AC5CD"));
    QCOMPARE(outer.body[1].nRounds, 2);
    // A relative name is resolved against the folder of the check file, not the working directory.
    // The label further down still shows the name as it was written.
    QCOMPARE(outer.body[1].body[0].strFile, dir.filePath(QStringLiteral("replies/reply.bin")));
    QCOMPARE(outer.body[2].nMs, 100);
    // Numbers run on through the nesting: the steps inside get 3, 4 and 5, and the two repeats get
    // none.
    QCOMPARE(
        StepLabels(parsed.steps),
        (std::vector<QString>{R"(step 1 send-text *IDN?\r\n)",
                              R"(step 2 expect-regex METER \d+\r\n)", "step 3 send-hex 01 03 00 …",
                              "step 4 expect replies/reply.bin", "step 5 wait 100"}));
}

// The command line's link and --repeat apply to the file's steps; the file's link is the default.
void TestCheckArgs::commandLineLinkWinsOverTheFile() {
    QTemporaryDir dir;
    const QString strFile = dir.filePath(QStringLiteral("c.chk"));
    QVERIFY(WriteWholeFile(strFile, "listen 7000\nexpect-text hi\n"));
    // A link from each source is no "only one of" error; that rule holds within one source. Here
    // the serial link replaces the file's listen.
    const SCheckArgs parsed =
        Parsed({"--file", strFile, "--serial", "/dev/ttyUSB0,9600,N,8,1", "--repeat", "3"});
    QCOMPARE(parsed.link.kind, SLinkTarget::EKind::Serial);
    QCOMPARE(parsed.link.strDevice, QStringLiteral("/dev/ttyUSB0"));
    // The file's single step is now inside the repeat that the command line asked for.
    QCOMPARE(parsed.steps.size(), 1u);
    QCOMPARE(parsed.steps[0].nRounds, 3);
    QCOMPARE(parsed.steps[0].body[0].strName, QStringLiteral("expect-text"));
}

// A check file's udp line takes --bind from the command line.
void TestCheckArgs::checkFileNamesAUdpLink() {
    QTemporaryDir dir;
    const QString strFile = dir.filePath(QStringLiteral("dns.chk"));
    QVERIFY(WriteWholeFile(strFile, "udp 10.0.0.9:53\nsend-hex 00\n"));
    // No --udp stands on the command line, so whether --bind fits can be judged only with the
    // file's link known.
    const SCheckArgs parsed = Parsed({"-f", strFile, "--bind", "5353"});
    QCOMPARE(parsed.link.kind, SLinkTarget::EKind::Udp);
    QCOMPARE(int{parsed.link.nPort}, 53);
    // If no port was kept, value_or gives 0 and the comparison fails instead of reading an empty
    // optional.
    QCOMPARE(int{parsed.nBindPort.value_or(0)}, 5353);
}

void TestCheckArgs::checkFileErrorsNameLineAndColumn_data() {
    // Bytes, not a QString, so that a row can hold text that is not valid UTF-8.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error"); // after "FILE:"
    // The column counts from the start of the line, indent included: two spaces, "send-hex" and a
    // space fill 11 columns, and the bracket is the seventh character of the argument, so 18.
    QTest::newRow("pattern: the column in the line")
        << QByteArray("tcp h:1\n  send-hex 01 03 [crc17]\n")
        << R"(2:18: send-hex: unknown field "[crc17]")";
    // The argument starts at column 14 and the fault is at its eighth, one past its end: 13 + 8 =
    // 21.
    QTest::newRow("regex") << QByteArray("tcp h:1\nexpect-regex OK (\\d+\n")
                           << "2:21: expect-regex: missing closing parenthesis";
    QTest::newRow("unknown step") << QByteArray("tcp h:1\nsned 01\n")
                                  << R"(2:1: unknown step "sned")";
    QTest::newRow("bad wait") << QByteArray("tcp h:1\nwait soon\n")
                              << R"(2:6: wait needs milliseconds from 0, not "soon")";
    // With no argument there, the column is the one just after the six letters of the word.
    QTest::newRow("no file name") << QByteArray("tcp h:1\nexpect\n")
                                  << "2:7: expect needs a file name";
    QTest::newRow("bad count") << QByteArray("tcp h:1\nrepeat many\nwait 1\nend\n")
                               << R"(2:8: repeat needs a count from 1, not "many")";
    // The "end" closes the inner repeat, so the outer one is left open; the error names the line
    // where that one began, not the end of the file.
    QTest::newRow("repeat without end")
        << QByteArray("tcp h:1\nrepeat 2\n repeat 3\n  wait 1\n end\n")
        << "2:1: repeat without end";
    QTest::newRow("end without repeat")
        << QByteArray("tcp h:1\nwait 1\nend\n") << "3:1: end without repeat";
    QTest::newRow("end with an argument")
        << QByteArray("tcp h:1\nrepeat 2\nwait 1\nend 2\n") << "4:5: end takes no argument";
    QTest::newRow("empty repeat") << QByteArray("tcp h:1\nrepeat 2\nend\n")
                                  << "2:1: repeat holds no steps";
    QTest::newRow("link after a step")
        << QByteArray("wait 1\nlisten 7000\n") << "2:1: listen must come before the steps";
    QTest::newRow("two links") << QByteArray("tcp h:1\nlisten 7000\nwait 1\n")
                               << "2:1: only one of tcp, listen, serial, udp";
    QTest::newRow("bad link")
        << QByteArray("tcp host\nwait 1\n")
        << R"(1:5: tcp needs HOST:PORT with a port from 1 to 65535, not "host")";
    // No single line is to blame, so the error points at the start of the file.
    QTest::newRow("no steps") << QByteArray("# nothing yet\ntcp h:1\n") << "1:1: no steps";
    // The byte E9 opens a three-byte sequence that the newline breaks off; it stands at column 14.
    // The row ends after the position because the test compares only the start of the message.
    QTest::newRow("not UTF-8") << QByteArray("tcp h:1\nsend-text caf\xe9\n") << "2:14: ";
}

void TestCheckArgs::checkFileErrorsNameLineAndColumn() {
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString strFile = dir.filePath(QStringLiteral("c.chk"));
    QVERIFY(WriteWholeFile(strFile, text));
    const auto parsed = ParseCheckArgs({"--file", strFile});
    QVERIFY(std::holds_alternative<SUsageError>(parsed));
    const QString strReason = std::get<SUsageError>(parsed).strReason;
    // The file name leads the message, so the expected text is built from the temporary path.
    QVERIFY2(strReason.startsWith(strFile + u':' + error), qPrintable(strReason));
}

void TestCheckArgs::checkFileUsageErrors_data() {
    QTest::addColumn<QStringList>("args"); // %F: a check file that holds "tcp h:1\nwait 1\n"
    QTest::addColumn<QString>("reason");   // %F as above
    QTest::newRow("missing file") << QStringList{"-f", "%F.none"}
                                  << "cannot read %F.none: No such file or directory";
    QTest::newRow("steps from both") << QStringList{"--send-text", "x", "-f", "%F"}
                                     << "the steps come from --file or from the command line, "
                                        "not both";
    // The short and the long form count as the same option, and naming the same file twice is no
    // excuse.
    QTest::newRow("two files") << QStringList{"-f", "%F", "--file=%F"}
                               << "--file may be given once";
    QTest::newRow("empty name") << QStringList{"--file", ""} << "--file needs a file name";
}

void TestCheckArgs::checkFileUsageErrors() {
    QFETCH(QStringList, args);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString strFile = dir.filePath(QStringLiteral("c.chk"));
    // The file is valid by itself, so an error can come only from the arguments or from a name
    // that does not exist.
    QVERIFY(WriteWholeFile(strFile, "tcp h:1\nwait 1\n"));
    // Replaces inside each string, which also reaches "%F.none" and "--file=%F". Both fetched
    // values are local copies, so the table keeps its placeholders.
    args.replaceInStrings(QStringLiteral("%F"), strFile);
    const auto parsed = ParseCheckArgs(args);
    QVERIFY(std::holds_alternative<SUsageError>(parsed));
    QCOMPARE(std::get<SUsageError>(parsed).strReason,
             reason.replace(QStringLiteral("%F"), strFile));
}

void TestCheckArgs::udpTakesALocalPort_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("bindPort"); // -1: none given
    QTest::newRow("none") << QStringList{"--udp", "h:5"} << -1;
    // A local port of 0 counts as given, unlike no --bind at all; the test tells the two apart by
    // has_value.
    QTest::newRow("any") << QStringList{"--udp", "h:5", "--bind", "0"} << 0;
    QTest::newRow("before the link") << QStringList{"--bind=65535", "--udp", "h:5"} << 65535;
}

void TestCheckArgs::udpTakesALocalPort() {
    QFETCH(QStringList, args);
    QFETCH(int, bindPort);
    const SCheckArgs parsed = Parsed(args + QStringList{"--send-text", "x"});
    QCOMPARE(parsed.link.kind, SLinkTarget::EKind::Udp);
    QCOMPARE(parsed.nBindPort.has_value(), bindPort >= 0);
    // For the row without a port both sides are 0: value_or gives 0, and max(-1, 0) is 0. The line
    // before is what proves that none was given.
    QCOMPARE(int{parsed.nBindPort.value_or(0)}, std::max(bindPort, 0));
    QCOMPARE(parsed.strName, QStringLiteral("h:5"));
}

void TestCheckArgs::udpUsageErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("reason");
    QTest::newRow("udp without port")
        << QStringList{"--udp", "host"}
        << "--udp needs HOST:PORT with a port from 1 to 65535, not \"host\"";
    // Port 0 is refused for the remote end, although --bind takes it for the local one.
    QTest::newRow("udp port 0") << QStringList{"--udp", "h:0"}
                                << "--udp needs HOST:PORT with a port from 1 to 65535, not \"h:0\"";
    QTest::newRow("bind above 65535") << QStringList{"--udp", "h:5", "--bind", "65536"}
                                      << "--bind needs a port from 0 to 65535, not \"65536\"";
    QTest::newRow("bind without udp")
        << QStringList{"--tcp", "h:5", "--bind", "7"} << "--bind goes with --udp";
    QTest::newRow("udp and tcp") << QStringList{"--udp", "h:5", "--tcp", "h:6"}
                                 << "only one of --tcp, --listen, --serial, --udp";
}

void TestCheckArgs::udpUsageErrors() {
    QFETCH(QStringList, args);
    QFETCH(QString, reason);
    // The added step leaves the link or the port as the only thing to complain about.
    const auto parsed = ParseCheckArgs(args + QStringList{"--send-text", "x"});
    const auto* pError = std::get_if<SUsageError>(&parsed);
    QVERIFY(pError != nullptr);
    QCOMPARE(pError->strReason, reason);
}

VEXLIN_TEST_MAIN(TestCheckArgs)
#include "tst_checkargs.moc"
