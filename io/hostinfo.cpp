/*
 * Finds the computer's name and IPv4 addresses, and converts addresses to and from text. The name
 * can go to the resolver, whose addresses ChooseLocalAddress weighs against those of the network
 * interfaces to pick one. The two text parsers do no lookup, and a failed system call yields an
 * empty result. No state is kept between calls, and in_addr values stay in network byte order
 * throughout.
 */
#include "io/hostinfo.h"

#include <arpa/inet.h>
#include <climits>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <memory>

QString GetComputerName() {
    // One spare byte keeps the text terminated even if the name fills the buffer.
    std::array<char, HOST_NAME_MAX + 2> name{};
    if (gethostname(name.data(), name.size() - 1) != 0) {
        return {};
    }
    return QString::fromLocal8Bit(name.data());
}

std::vector<in_addr> ResolveIPv4(const QString& hostName) {
    const QByteArray name = hostName.toLocal8Bit();
    // An embedded NUL would make the resolver look up only the part before it.
    if (name.isEmpty() || name.contains('\0')) {
        return {};
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type the resolver would list an address once per type, giving duplicates.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* pFirst = nullptr;
    if (getaddrinfo(name.constData(), nullptr, &hints, &pFirst) != 0) {
        return {};
    }
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> pList(pFirst, &freeaddrinfo);
    std::vector<in_addr> addresses;
    for (const addrinfo* pInfo = pList.get(); pInfo != nullptr; pInfo = pInfo->ai_next) {
        sockaddr_in address{};
        if (pInfo->ai_addr != nullptr && pInfo->ai_addrlen >= sizeof address) {
            std::memcpy(&address, pInfo->ai_addr, sizeof address);
            addresses.push_back(address.sin_addr);
        }
    }
    return addresses;
}

std::optional<in_addr> ParseDottedIPv4(const QString& text) {
    in_addr address{};
    if (text.contains(QChar(0)) || inet_pton(AF_INET, text.toLatin1().constData(), &address) != 1) {
        return std::nullopt;
    }
    return address;
}

bool IsIPv6Address(const QString& text) {
    QString address = text;
    if (address.startsWith(u'[') && address.endsWith(u']')) {
        address = address.mid(1, address.size() - 2);
    }
    // Cuts off the zone, which inet_pton refuses: "fe80::1%eth0" becomes "fe80::1". With no "%",
    // indexOf gives -1, and left(-1) keeps the whole text.
    address = address.left(address.indexOf(u'%'));
    in6_addr parsed{};
    return !address.contains(QChar(0)) &&
           inet_pton(AF_INET6, address.toLatin1().constData(), &parsed) == 1;
}

namespace {

bool IsLoopback(const in_addr& address) {
    return (ntohl(address.s_addr) >> 24) == 127;
}

} // namespace

std::vector<in_addr> InterfaceIPv4() {
    ifaddrs* pFirst = nullptr;
    if (getifaddrs(&pFirst) != 0) {
        return {};
    }
    const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> pList(pFirst, &freeifaddrs);
    std::vector<in_addr> addresses;
    for (const ifaddrs* pInterface = pList.get(); pInterface != nullptr;
         pInterface = pInterface->ifa_next) {
        // An interface may have no address at all, so the null test must come before the family is
        // read.
        if (pInterface->ifa_addr == nullptr || pInterface->ifa_addr->sa_family != AF_INET ||
            (pInterface->ifa_flags & IFF_UP) == 0) {
            continue;
        }
        sockaddr_in address{};
        std::memcpy(&address, pInterface->ifa_addr, sizeof address);
        if (!IsLoopback(address.sin_addr)) {
            addresses.push_back(address.sin_addr);
        }
    }
    return addresses;
}

std::optional<in_addr> ChooseLocalAddress(const std::vector<in_addr>& resolved,
                                          const std::vector<in_addr>& interfaces) {
    for (const in_addr& address : resolved) {
        if (!IsLoopback(address)) {
            return address;
        }
    }
    if (!interfaces.empty()) {
        return interfaces.front();
    }
    if (!resolved.empty()) {
        return resolved.front();
    }
    return std::nullopt;
}

QString FormatIPv4(const in_addr& address) {
    std::array<char, INET_ADDRSTRLEN> text{};
    if (inet_ntop(AF_INET, &address, text.data(), text.size()) == nullptr) {
        return {};
    }
    return QString::fromLatin1(text.data());
}
