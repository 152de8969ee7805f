/*
 * Checks the host name and the IPv4 helpers against the system and against fixed texts.
 * ResolveIPv4 is given names as well as dotted addresses, while ParseDottedIPv4 has to refuse
 * whatever is not four plain numbers. Results are compared as text by way of FormatIPv4, with an
 * empty string standing for no address.
 */
#include "support/testmain.h"

#include "platform/hostinfo.h"
#include "support/localhostname.h"

#include <unistd.h>

#include <array>
#include <climits>

class TstHostInfo : public QObject {
    Q_OBJECT
private slots:
    void computerNameIsTheWholeHostName();
    void firstIPv4Address_data();
    void firstIPv4Address();
    void dottedAddressWithoutLookup_data();
    void dottedAddressWithoutLookup();
};

namespace {

// The check matters because front() on an empty vector is undefined. A failed lookup thus becomes
// the empty text that the tables expect.
QString FirstAddressText(const std::vector<in_addr>& addresses) {
    return addresses.empty() ? QString() : FormatIPv4(addresses.front());
}

} // namespace

void TstHostInfo::computerNameIsTheWholeHostName() {
    // HOST_NAME_MAX does not count the closing zero, hence one more byte. Too small a buffer could
    // cut the name short.
    std::array<char, HOST_NAME_MAX + 1> name{};
    QCOMPARE(gethostname(name.data(), name.size()), 0);
    QCOMPARE(GetComputerName(), QString::fromLocal8Bit(name.data()));
    QVERIFY(!GetComputerName().isEmpty());
}

void TstHostInfo::firstIPv4Address_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("localhost") << "localhost"
                               << "127.0.0.1";
    QTest::newRow("dotted loopback") << "127.0.0.1"
                                     << "127.0.0.1";
    QTest::newRow("dotted address, no lookup") << "10.20.30.40"
                                               << "10.20.30.40";
    // The reserved top-level name never resolves, and fails at once even without a network.
    QTest::newRow("unresolvable") << "no-such-host.invalid"
                                  << "";
    QTest::newRow("empty") << ""
                           << "";
    // Passed on as a C string, the name would end at the zero and resolve as localhost. It must
    // give no address instead.
    QTest::newRow("embedded NUL") << QStringLiteral("localhost%1x").arg(QChar(0)) << "";
}

void TstHostInfo::firstIPv4Address() {
    QFETCH(QString, name);
    QFETCH(QString, expected);
    // This is the one row that depends on how the machine resolves names. The others are dotted,
    // invalid or empty.
    if (name == QLatin1String("localhost")) {
        VEXLIN_SKIP_WITHOUT_LOCALHOST();
    }
    QCOMPARE(FirstAddressText(ResolveIPv4(name)), expected);
}

void TstHostInfo::dottedAddressWithoutLookup_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // empty: not a dotted address
    QTest::newRow("loopback") << "127.0.0.1"
                              << "127.0.0.1";
    QTest::newRow("highest") << "255.255.255.255"
                             << "255.255.255.255";
    QTest::newRow("name") << "localhost"
                          << "";
    QTest::newRow("octet above 255") << "10.0.0.256"
                                     << "";
    QTest::newRow("three parts") << "10.0.1"
                                 << "";
    QTest::newRow("blank around") << " 10.0.0.1"
                                  << "";
    // The zero comes after a complete address, so a parser that stopped there would wrongly accept
    // the text.
    QTest::newRow("embedded NUL") << QStringLiteral("10.0.0.1%1").arg(QChar(0)) << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TstHostInfo::dottedAddressWithoutLookup() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const std::optional<in_addr> address = ParseDottedIPv4(text);
    // Comparing this first makes a refused good address fail here, and the address is then read
    // just when there is one.
    QCOMPARE(address.has_value(), !expected.isEmpty());
    if (address) {
        QCOMPARE(FormatIPv4(*address), expected);
    }
}

VEXLIN_TEST_MAIN(TstHostInfo)
#include "tst_hostinfo.moc"
