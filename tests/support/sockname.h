#pragma once

#include <QString>

// The local end of a socket descriptor as getsockname gives it: its IPv4 address in dotted decimal
// and its port; an empty address and port 0 when it has none.
struct SSockName {
    QString address;
    unsigned nPort = 0;
};

[[nodiscard]] SSockName SockName(int fd);
