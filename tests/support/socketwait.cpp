/*
 * Lets a test wait for socket input at two levels: in the kernel, by polling the pending byte
 * count, and in the event loop, by sending a marker through it.
 */
#include "support/socketwait.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTest>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>

bool WaitPending(SOCKET hSocket, int nBytes) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int nPending = 0;
    while (ioctl(hSocket, FIONREAD, &nPending) == 0 && nPending < nBytes &&
           std::chrono::steady_clock::now() < deadline) {
        // The 10 ms limit brings the loop back to its deadline check even when nothing arrives.
        pollfd readable{hSocket, POLLIN, 0};
        poll(&readable, 1, 10);
    }
    return nPending >= nBytes;
}

bool DeliverDueNotifications() {
    std::array<int, 2> ends{-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) != 0) {
        return false;
    }
    bool bArrived = false;
    {
        // The inner scope destroys the notifier before its descriptor is closed.
        QSocketNotifier marker(ends[0], QSocketNotifier::Read);
        QObject::connect(&marker, &QSocketNotifier::activated, [&] {
            // The byte is never read, so the socket stays readable and an enabled notifier would
            // fire again.
            marker.setEnabled(false);
            bArrived = true;
        });
        const char cMarker = 0;
        if (::write(ends[1], &cMarker, 1) == 1) {
            static_cast<void>(QTest::qWaitFor([&] { return bArrived; }, 20000));
        }
    }
    ::close(ends[0]);
    ::close(ends[1]);
    // Also delivers what handlers queued during the last pass.
    QCoreApplication::sendPostedEvents();
    return bArrived;
}
