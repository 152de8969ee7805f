#include "support/testmain.h"

#include "check/checkargs.h"

namespace {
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
    void helpWinsOverEverythingElse();
    void udpTakesALocalPort_data();
    void udpTakesALocalPort();
    void udpUsageErrors_data();
    void udpUsageErrors();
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
    QTest::newRow("udp") << QStringList{"--udp", "10.0.0.9:53"} << SCheckArgs::ELink::Udp
                         << "10.0.0.9" << 53 << ""
                         << "4800,E,7,1";
    QTest::newRow("udp without a remote")
        << QStringList{"--udp", "any"} << SCheckArgs::ELink::Udp << "" << 0 << ""
        << "4800,E,7,1";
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
                "f.bin", "--expect", "g.bin", "--send-text", "a=b"});
    QCOMPARE(parsed.steps.size(), 5u);
    using K = SCheckStep::EKind;
    const std::vector<K> kinds{K::Send, K::Expect, K::Send, K::Expect, K::Send};
    for (std::size_t n = 0; n < kinds.size(); ++n) {
        QCOMPARE(parsed.steps[n].kind, kinds[n]);
    }
    QCOMPARE(parsed.steps[0].bytes, QByteArray("\x01\x02"));
    QCOMPARE(parsed.steps[1].bytes, QByteArray("OK\r\n"));
    QCOMPARE(parsed.steps[2].strFile, QStringLiteral("f.bin"));
    QCOMPARE(parsed.steps[3].strFile, QStringLiteral("g.bin"));
    // Only an option's own "=" separates its value; the value keeps any other.
    QCOMPARE(parsed.steps[4].bytes, QByteArray("a=b"));
}

void TestCheckArgs::helpWinsOverEverythingElse() {
    const auto parsed = ParseCheckArgs({"--bogus", "--help"});
    QVERIFY(std::holds_alternative<SCheckArgs>(parsed));
    QVERIFY(std::get<SCheckArgs>(parsed).bHelp);
}

void TestCheckArgs::udpTakesALocalPort_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("bindPort"); // -1: none given
    QTest::newRow("none") << QStringList{"--udp", "h:5"} << -1;
    QTest::newRow("any") << QStringList{"--udp", "h:5", "--bind", "0"} << 0;
    QTest::newRow("before the link") << QStringList{"--bind=65535", "--udp", "h:5"} << 65535;
}

void TestCheckArgs::udpTakesALocalPort() {
    QFETCH(QStringList, args);
    QFETCH(int, bindPort);
    const SCheckArgs parsed = Parsed(args + QStringList{"--send-text", "x"});
    QCOMPARE(parsed.link, SCheckArgs::ELink::Udp);
    QCOMPARE(parsed.nBindPort.has_value(), bindPort >= 0);
    QCOMPARE(int{parsed.nBindPort.value_or(0)}, std::max(bindPort, 0));
    QCOMPARE(parsed.strName, QStringLiteral("h:5"));
}

void TestCheckArgs::udpUsageErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("reason");
    QTest::newRow("udp without port")
        << QStringList{"--udp", "host"}
        << "--udp needs HOST:PORT with a port from 1 to 65535, not \"host\"";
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
    const auto parsed = ParseCheckArgs(args + QStringList{"--send-text", "x"});
    const auto* pError = std::get_if<SUsageError>(&parsed);
    QVERIFY(pError != nullptr);
    QCOMPARE(pError->strReason, reason);
}

VEXLIN_TEST_MAIN(TestCheckArgs)
#include "tst_checkargs.moc"
