/*
 * Tries a real IPv4 lookup of localhost and keeps only its success, and builds a name whose first
 * label has 64 characters.
 */
#include "support/localhostname.h"

#include <netdb.h>
#include <sys/socket.h>

bool ResolvesLocalhost() {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* pFound = nullptr;
    if (getaddrinfo("localhost", nullptr, &hints, &pFound) != 0) {
        return false;
    }
    freeaddrinfo(pFound);
    return true;
}

QString UnresolvableName() {
    return QString(64, u'x') + QStringLiteral(".invalid");
}
