#include "platform/hostinfo.h"

#include <arpa/inet.h>
#include <climits>
#include <netdb.h>
#include <netinet/in.h>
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

QString FirstIPv4Address(const QString& hostName) {
    const QByteArray name = hostName.toLocal8Bit();
    // An embedded NUL would make the resolver look up only the part before it.
    if (name.isEmpty() || name.contains('\0')) {
        return {};
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* pFirst = nullptr;
    if (getaddrinfo(name.constData(), nullptr, &hints, &pFirst) != 0 || pFirst == nullptr) {
        return {};
    }
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> pList(pFirst, &freeaddrinfo);
    sockaddr_in address{};
    if (pList->ai_addr == nullptr || pList->ai_addrlen < sizeof address) {
        return {};
    }
    std::memcpy(&address, pList->ai_addr, sizeof address);
    std::array<char, INET_ADDRSTRLEN> text{};
    if (inet_ntop(AF_INET, &address.sin_addr, text.data(), text.size()) == nullptr) {
        return {};
    }
    return QString::fromLatin1(text.data());
}
