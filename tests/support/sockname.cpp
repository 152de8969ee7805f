/*
 * Turns what getsockname reports into text and a host-order port; a failed call or a family other
 * than AF_INET gives the default result.
 */
#include "support/sockname.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

SSockName SockName(int fd) {
    sockaddr_in address{};
    socklen_t nLength = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &nLength) != 0 ||
        address.sin_family != AF_INET) {
        return {};
    }
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return {QString::fromLatin1(text), ntohs(address.sin_port)};
}
