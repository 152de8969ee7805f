#include "support/socketwait.h"

#include <QCoreApplication>

#include <poll.h>
#include <sys/ioctl.h>

#include <chrono>

bool WaitPending(SOCKET hSocket, int nBytes) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int nPending = 0;
    while (ioctl(hSocket, FIONREAD, &nPending) == 0 && nPending < nBytes &&
           std::chrono::steady_clock::now() < deadline) {
        pollfd readable{hSocket, POLLIN, 0};
        poll(&readable, 1, 10);
    }
    return nPending >= nBytes;
}

void ProcessEventsForAWhile() {
    for (int i = 0; i < 50; ++i) {
        QCoreApplication::processEvents();
    }
}
