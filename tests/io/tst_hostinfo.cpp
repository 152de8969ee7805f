#include "support/testmain.h"

#include "io/hostinfo.h"
#include "support/localhostname.h"

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

class TstHostInfo : public QObject {
    Q_OBJECT
private slots:
    void computerNameIsTheWholeHostName();
    void firstIPv4Address_data();
    void firstIPv4Address();
    void dottedAddressWithoutLookup_data();
    void dottedAddressWithoutLookup();
    void ipv6AddressWithoutLookup_data();
    void ipv6AddressWithoutLookup();
    void localAddressOthersCanReach_data();
    void localAddressOthersCanReach();
    void interfaceAddressesLeaveOutLoopback();
};

namespace {

QString FirstAddressText(const std::vector<in_addr>& addresses) {
    return addresses.empty() ? QString() : FormatIPv4(addresses.front());
}

// Dotted addresses, separated by blanks, as addresses.
std::vector<in_addr> Addresses(const QString& texts) {
    std::vector<in_addr> addresses;
    for (const QString& text : texts.split(u' ', Qt::SkipEmptyParts)) {
        addresses.push_back(ParseDottedIPv4(text).value());
    }
    return addresses;
}

// The IPv4 addresses of the interfaces that are up and not loopback, as the kernel's interface
// list (SIOCGIFCONF, a way of its own beside InterfaceIPv4's) gives them.
std::vector<in_addr> AddressesBesidesLoopback() {
    std::vector<in_addr> addresses;
    const int hSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    std::array<ifreq, 256> requests{};
    ifconf list{};
    list.ifc_len = static_cast<int>(sizeof requests);
    list.ifc_req = requests.data();
    if (hSocket >= 0 && ::ioctl(hSocket, SIOCGIFCONF, &list) == 0) {
        for (int i = 0; i < list.ifc_len / static_cast<int>(sizeof(ifreq)); ++i) {
            ifreq flags = requests.at(i);
            sockaddr_in address{};
            std::memcpy(&address, &requests.at(i).ifr_addr, sizeof address);
            if (::ioctl(hSocket, SIOCGIFFLAGS, &flags) == 0 && (flags.ifr_flags & IFF_UP) != 0 &&
                (flags.ifr_flags & IFF_LOOPBACK) == 0) {
                addresses.push_back(address.sin_addr);
            }
        }
    }
    if (hSocket >= 0) {
        ::close(hSocket);
    }
    return addresses;
}

} // namespace

void TstHostInfo::computerNameIsTheWholeHostName() {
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
    QTest::newRow("unresolvable") << UnresolvableName() << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("embedded NUL") << QStringLiteral("localhost%1x").arg(QChar(0)) << "";
}

void TstHostInfo::firstIPv4Address() {
    QFETCH(QString, name);
    QFETCH(QString, expected);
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
    QTest::newRow("embedded NUL") << QStringLiteral("10.0.0.1%1").arg(QChar(0)) << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TstHostInfo::dottedAddressWithoutLookup() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const std::optional<in_addr> address = ParseDottedIPv4(text);
    QCOMPARE(address.has_value(), !expected.isEmpty());
    if (address) {
        QCOMPARE(FormatIPv4(*address), expected);
    }
}

void TstHostInfo::ipv6AddressWithoutLookup_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isIPv6");
    QTest::newRow("loopback") << "::1" << true;
    QTest::newRow("in brackets") << "[::1]" << true;
    QTest::newRow("full") << "2001:db8:0:0:0:0:0:1" << true;
    QTest::newRow("with a zone") << "fe80::1%eth0" << true;
    QTest::newRow("in brackets with a zone") << "[fe80::1%lo]" << true;
    QTest::newRow("IPv4 in IPv6") << "::ffff:127.0.0.1" << true;
    QTest::newRow("dotted IPv4") << "127.0.0.1" << false;
    QTest::newRow("name") << "localhost" << false;
    QTest::newRow("one bracket") << "[::1" << false;
    QTest::newRow("with a port") << "[::1]:80" << false;
    QTest::newRow("too many groups") << "1:2:3:4:5:6:7:8:9" << false;
    QTest::newRow("embedded NUL") << QStringLiteral("::1%1").arg(QChar(0)) << false;
    QTest::newRow("empty") << "" << false;
}

void TstHostInfo::ipv6AddressWithoutLookup() {
    QFETCH(QString, text);
    QFETCH(bool, isIPv6);
    QCOMPARE(IsIPv6Address(text), isIPv6);
}

void TstHostInfo::localAddressOthersCanReach_data() {
    QTest::addColumn<QString>("resolved");   // the computer name's addresses
    QTest::addColumn<QString>("interfaces"); // the addresses of its interfaces that are up
    QTest::addColumn<QString>("expected");
    QTest::newRow("the name's first address") << "192.0.2.7 198.51.100.3"
                                              << "198.51.100.3 192.0.2.7"
                                              << "192.0.2.7";
    // A fresh Debian system names itself 127.0.1.1 in /etc/hosts.
    QTest::newRow("the name is loopback") << "127.0.1.1"
                                          << "192.0.2.7 198.51.100.3"
                                          << "192.0.2.7";
    QTest::newRow("loopback before another") << "127.0.0.1 192.0.2.9"
                                             << "192.0.2.7"
                                             << "192.0.2.9";
    QTest::newRow("only loopback anywhere") << "127.0.1.1"
                                            << ""
                                            << "127.0.1.1";
    QTest::newRow("the name does not resolve") << ""
                                               << "192.0.2.7"
                                               << "192.0.2.7";
    QTest::newRow("nothing at all") << ""
                                    << ""
                                    << "";
}

void TstHostInfo::localAddressOthersCanReach() {
    QFETCH(QString, resolved);
    QFETCH(QString, interfaces);
    QFETCH(QString, expected);
    const std::optional<in_addr> chosen =
        ChooseLocalAddress(Addresses(resolved), Addresses(interfaces));
    QCOMPARE(chosen ? FormatIPv4(*chosen) : QString(), expected);
}

// Each is one of this computer's own addresses (a socket binds to it), none is loopback, and every
// address of an interface besides loopback is among them.
void TstHostInfo::interfaceAddressesLeaveOutLoopback() {
    const std::vector<in_addr> expected = AddressesBesidesLoopback();
    if (expected.empty()) {
        QSKIP("this machine has no interface besides loopback that is up with an IPv4 address");
    }
    const std::vector<in_addr> addresses = InterfaceIPv4();
    for (const in_addr& address : expected) {
        QVERIFY2(std::any_of(
                     addresses.begin(), addresses.end(),
                     [&address](const in_addr& found) { return found.s_addr == address.s_addr; }),
                 qPrintable(FormatIPv4(address)));
    }
    for (const in_addr& address : addresses) {
        QVERIFY2((ntohl(address.s_addr) >> 24) != 127, qPrintable(FormatIPv4(address)));
        const int hSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(hSocket >= 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr = address;
        const int nBound = ::bind(hSocket, reinterpret_cast<const sockaddr*>(&local), sizeof local);
        ::close(hSocket);
        QVERIFY2(nBound == 0, qPrintable(FormatIPv4(address)));
    }
}

VEXLIN_TEST_MAIN(TstHostInfo)
#include "tst_hostinfo.moc"
