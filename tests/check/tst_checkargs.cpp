#include "support/testmain.h"

#include "check/checkargs.h"

namespace {
// The bytes that a step's pattern sends when nothing was captured.
QByteArray Built(const SStep& step) {
    const auto built = step.pattern->Build({});
    return std::holds_alternative<QByteArray>(built) ? std::get<QByteArray>(built) : QByteArray();
}

SCheckArgs Parsed(const QStringList& args) {
    auto parsed = ParseCheckArgs(args);
    if (const auto* pError = std::get_if<SUsageError>(&parsed)) {
        qWarning("usage error: %s", qPrintable(pError->strReason));
        return {};
    }
    return std::get<SCheckArgs>(parsed);
}
} // namespace

Q_DECLARE_METATYPE(SCheckArgs::ELink)

class TestCheckArgs : public QObject {
    Q_OBJECT

private slots:
    void links_data();
    void links();
    void defaultsAndOptions();
    void stepsKeepTheirOrder();
    void repeatHoldsEveryStep();
    void usageErrors_data();
    void usageErrors();
    void helpWinsOverEverythingElse();
};

void TestCheckArgs::links_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<SCheckArgs::ELink>("link");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("lineSettings");
    QTest::newRow("tcp by name") << QStringList{"--tcp", "meter.local:502"}
                                 << SCheckArgs::ELink::Tcp << "meter.local" << 502 << ""
                                 << "4800,E,7,1";
    QTest::newRow("tcp, value after =") << QStringList{"--tcp=10.0.0.7:65535"}
                                        << SCheckArgs::ELink::Tcp << "10.0.0.7" << 65535 << ""
                                        << "4800,E,7,1";
    QTest::newRow("listen") << QStringList{"--listen", "7000"} << SCheckArgs::ELink::Listen << ""
                            << 7000 << ""
                            << "4800,E,7,1";
    QTest::newRow("serial, default settings")
        << QStringList{"--serial", "/dev/ttyUSB0"} << SCheckArgs::ELink::Serial << "" << 0
        << "/dev/ttyUSB0"
        << "4800,E,7,1";
    QTest::newRow("serial with settings") << QStringList{"--serial", "/dev/ttyS1,115200,N,8,1"}
                                          << SCheckArgs::ELink::Serial << "" << 0 << "/dev/ttyS1"
                                          << "115200,N,8,1";
}

void TestCheckArgs::links() {
    QFETCH(QStringList, args);
    QFETCH(SCheckArgs::ELink, link);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, device);
    QFETCH(QString, lineSettings);
    const SCheckArgs parsed = Parsed(args + QStringList{"--send-text", "x"});
    QCOMPARE(parsed.link, link);
    QCOMPARE(parsed.strHost, host);
    QCOMPARE(int{parsed.nPort}, port);
    QCOMPARE(parsed.strDevice, device);
    QCOMPARE(parsed.strLineSettings, lineSettings);
    // The report names the run by the link argument unless told otherwise.
    QCOMPARE(parsed.strName, args.last().section(u'=', -1));
}

void TestCheckArgs::defaultsAndOptions() {
    const SCheckArgs defaults = Parsed({"--listen", "9", "--expect-hex", "00"});
    QCOMPARE(defaults.nTimeoutMs, 5000);
    QCOMPARE(defaults.nSettleMs, 100);
    QVERIFY(defaults.strRxLog.isEmpty() && defaults.strTxLog.isEmpty());
    QVERIFY(defaults.strJUnit.isEmpty());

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
    const SCheckArgs parsed =
        Parsed({"--send-hex", "01 02", "--tcp", "h:1", "--expect-text", R"(OK\r\n)", "--send",
                "f.bin", "--wait", "250", "--expect", "g.bin", "--send-text", "a=b"});
    QCOMPARE(parsed.steps.size(), 6u);
    using K = SStep::EKind;
    const std::vector<K> kinds{K::Send, K::Expect, K::Send, K::Wait, K::Expect, K::Send};
    const QStringList names{"send-hex", "expect-text", "send", "wait", "expect", "send-text"};
    for (std::size_t n = 0; n < kinds.size(); ++n) {
        QCOMPARE(parsed.steps[n].kind, kinds[n]);
        QCOMPARE(parsed.steps[n].strName, names.at(static_cast<qsizetype>(n)));
        QCOMPARE(parsed.steps[n].nNumber, static_cast<int>(n) + 1);
    }
    QCOMPARE(Built(parsed.steps[0]), QByteArray("\x01\x02"));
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
    QCOMPARE(parsed.steps.size(), 1u);
    const SStep& repeat = parsed.steps.front();
    QCOMPARE(repeat.kind, SStep::EKind::Repeat);
    QCOMPARE(repeat.nRounds, 100);
    QCOMPARE(repeat.body.size(), 3u);
    QCOMPARE(repeat.body[1].strFile, QStringLiteral("reply.bin"));
    QCOMPARE(StepLabels(parsed.steps),
             (std::vector<QString>{"step 1 send-hex 01 03 00 …", "step 2 expect reply.bin",
                                   "step 3 wait 5"}));
}

void TestCheckArgs::usageErrors_data() {
    QTest::addColumn<QStringList>("args"); // after "--tcp h:1"
    QTest::addColumn<QString>("reason");
    QTest::newRow("bad hex: the column of the bad digit")
        << QStringList{"--send-hex", "01 0g"}
        << R"(--send-hex: column 5 of "01 0g": not a hex byte)";
    QTest::newRow("unknown field")
        << QStringList{"--expect-hex", "01 03 [crc17]"}
        << R"(--expect-hex: column 7 of "01 03 [crc17]": unknown field "[crc17]")";
    QTest::newRow("regex that cannot be read")
        << QStringList{"--expect-regex", R"(OK (\d+)"}
        << R"(--expect-regex: column 8 of "OK (\d+": missing closing parenthesis)";
    QTest::newRow("bad escape") << QStringList{"--expect-text", R"(a\q)"}
                                << R"(--expect-text: column 3 of "a\q": bad escape)";
    QTest::newRow("columns count characters, not bytes")
        << QStringList{"--send-text", R"(Grüße\q)"}
        << R"(--send-text: column 7 of "Grüße\q": bad escape)";
    QTest::newRow("empty file name") << QStringList{"--expect", ""} << "--expect needs a file name";
    QTest::newRow("wait without a number")
        << QStringList{"--wait", "soon"} << R"(--wait needs milliseconds from 0, not "soon")";
    QTest::newRow("negative wait")
        << QStringList{"--wait=-5"} << R"(--wait needs milliseconds from 0, not "-5")";
    QTest::newRow("repeat of none") << QStringList{"--send-text", "x", "--repeat", "0"}
                                    << R"(--repeat needs a count from 1, not "0")";
    QTest::newRow("repeat twice") << QStringList{"--send-text", "x",        "--repeat",
                                                 "2",           "--repeat", "3"}
                                  << "--repeat may be given once";
    QTest::newRow("repeat without steps")
        << QStringList{"--repeat", "2"} << "at least one step (--send..., --expect...) is needed";
}

void TestCheckArgs::usageErrors() {
    QFETCH(QStringList, args);
    QFETCH(QString, reason);
    const auto parsed = ParseCheckArgs(QStringList{"--tcp", "h:1"} + args);
    QVERIFY(std::holds_alternative<SUsageError>(parsed));
    QCOMPARE(std::get<SUsageError>(parsed).strReason, reason);
}

void TestCheckArgs::helpWinsOverEverythingElse() {
    const auto parsed = ParseCheckArgs({"--bogus", "--help"});
    QVERIFY(std::holds_alternative<SCheckArgs>(parsed));
    QVERIFY(std::get<SCheckArgs>(parsed).bHelp);
}

VEXLIN_TEST_MAIN(TestCheckArgs)
#include "tst_checkargs.moc"
