#include "support/testmain.h"

#include "support/heldresolver.h"
#include "support/localhostname.h"
#include "support/silentlistener.h"
#include "support/socketwait.h"
#include "support/sockname.h"

#include "io/socket.h"
#include "io/waitmonitor.h"
#include "support/waitwindowanswerer.h"
#include "windowing/waitwindow.h"

#include <QRegularExpression>
#include <QTimer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace {

constexpr int kTimeoutMs = 20000;

class CProbeSocket;

// What a probe socket was notified of, and the test's reaction to each notification. It lives
// outside the socket, so that a reaction may delete the socket.
struct CProbeEvents {
    int nReceives = 0;
    int nAccepts = 0;
    int nCloses = 0;
    int nCloseError = -1;
    std::function<void(CProbeSocket*)> onReceive;
    std::function<void(CProbeSocket*)> onAccept;
    std::function<void(CProbeSocket*)> onClose;
};

class CProbeSocket : public CSocket {
public:
    explicit CProbeSocket(CProbeEvents* pEvents) : m_pEvents(pEvents) {}

protected:
    void OnReceive(int /*nErrorCode*/) override {
        ++m_pEvents->nReceives;
        React(m_pEvents->onReceive);
    }
    void OnAccept(int /*nErrorCode*/) override {
        ++m_pEvents->nAccepts;
        React(m_pEvents->onAccept);
    }
    void OnClose(int nErrorCode) override {
        ++m_pEvents->nCloses;
        m_pEvents->nCloseError = nErrorCode;
        React(m_pEvents->onClose);
    }

private:
    void React(const std::function<void(CProbeSocket*)>& reaction) {
        if (reaction) {
            reaction(this);
        }
    }

    CProbeEvents* m_pEvents;
};

// The same for a caller waiting on a listening socket.
bool WaitCaller(SOCKET hListener) {
    pollfd readable{hListener, POLLIN, 0};
    return poll(&readable, 1, kTimeoutMs) == 1;
}

UINT PortOf(const CAsyncSocket& socket) {
    return SockName(socket.m_hSocket).nPort;
}

// Makes socket listen on a port of 127.0.0.1 that the system chooses.
[[nodiscard]] bool ListenOnLoopback(CAsyncSocket& socket) {
    return socket.Create(0, SOCK_STREAM, FD_ALL_EVENTS, "127.0.0.1") && socket.Listen();
}

// A port that nothing is bound to right now.
UINT FreePort() {
    CAsyncSocket probe;
    return probe.Create() ? PortOf(probe) : 0;
}

// Aborts the connection: the other end sees ECONNRESET.
void Reset(CAsyncSocket& socket) {
    const linger abort{1, 0};
    setsockopt(socket.m_hSocket, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    socket.Close();
}

QByteArray Pattern(int nLength) {
    QByteArray bytes(nLength, '\0');
    for (int i = 0; i < nLength; ++i) {
        bytes[i] = static_cast<char>((i * 7) ^ (i >> 10));
    }
    return bytes;
}

// A wait monitor without a window whose user cancels as soon as a wait begins, and counts the
// waits it was told of.
class CCancellingMonitor final : public IWaitMonitor {
public:
    void WaitBegins(std::function<void()> wake) override {
        ++m_nWaits;
        // Not from inside WaitBegins: from the wait's loop.
        QTimer::singleShot(0, &m_context, [this, wake = std::move(wake)] {
            m_bCancelled = true;
            wake();
        });
    }
    void WaitEnds() override { m_context.disconnect(); }
    void Progress(std::int64_t /*nDone*/, std::int64_t /*nTotal*/) override {}
    [[nodiscard]] bool IsCancelled() const override { return m_bCancelled; }
    [[nodiscard]] bool TakesUserInput() const override { return false; }
    [[nodiscard]] int Waits() const { return m_nWaits; }

private:
    QObject m_context;
    int m_nWaits = 0;
    bool m_bCancelled = false;
};

} // namespace

class CAsyncSocketTest : public QObject {
    Q_OBJECT
private slots:
    void afxSocketInitSucceeds();
    void createBindsPortTheSystemChooses();
    void createBindsChosenPort();
    void createRefuses_data();
    void createRefuses();
    void createRefusesPortInUse();
    void secondCreateRefused();
    void acceptHandsCallerToOtherObject();
    void nextAcceptOnlyAfterAccept();
    void receiveTakesWhatIsPending();
    void oneReceiveNotificationUntilRead();
    void closeNotifiedOnce_data();
    void closeNotifiedOnce();
    void nothingNotifiedAfterClose();
    void deleteInsideHandler_data();
    void deleteInsideHandler();
    void blockingSendDeliversEverything();
    void closeDuringSendComesAfterIt_data();
    void closeDuringSendComesAfterIt();
    void closingTheSocketWhileItSendsEndsTheSend_data();
    void closingTheSocketWhileItSendsEndsTheSend();
    void sendToResetPeerFails_data();
    void sendToResetPeerFails();
    void sendToStalledPeerWaitsUntilCancelled();
    void connectFailsOnClosedPort();
    void connectRefusesPort_data();
    void connectRefusesPort();
    void connectResolvesLocalhost();
    void connectFailsForUnresolvableName();
    void connectWaitsForTheLookupInTheEventLoop();
    void cancelledConnectLeavesTheSocketFreeToConnect_data();
    void cancelledConnectLeavesTheSocketFreeToConnect();
    void deletingTheSocketDuringTheLookupEndsConnect();
    void silentHostWaitsInTheWindowForTheSystemsTimeOut();

private:
    // client connects to a listener on 127.0.0.1 that accepts it into server. nServerRcvBuf
    // (when set) gives server a small receive buffer, so that a sender fills the link quickly.
    static bool MakePair(CSocket& client, CAsyncSocket& server, int nServerRcvBuf = 0);
};

bool CAsyncSocketTest::MakePair(CSocket& client, CAsyncSocket& server, int nServerRcvBuf) {
    CAsyncSocket listener;
    if (!listener.Create(0, SOCK_STREAM, FD_ALL_EVENTS, "127.0.0.1")) {
        return false;
    }
    if (nServerRcvBuf > 0) {
        setsockopt(listener.m_hSocket, SOL_SOCKET, SO_RCVBUF, &nServerRcvBuf, sizeof nServerRcvBuf);
    }
    return listener.Listen() && client.Connect(QStringLiteral("127.0.0.1"), PortOf(listener)) &&
           WaitCaller(listener.m_hSocket) && listener.Accept(server);
}

void CAsyncSocketTest::afxSocketInitSucceeds() {
    QVERIFY(AfxSocketInit());
}

void CAsyncSocketTest::createBindsPortTheSystemChooses() {
    CAsyncSocket everywhere;
    QVERIFY(everywhere.Create());
    QCOMPARE(SockName(everywhere.m_hSocket).address, QStringLiteral("0.0.0.0"));
    QVERIFY(PortOf(everywhere) > 0);

    CAsyncSocket loopback;
    QVERIFY(loopback.Create(0, SOCK_STREAM, FD_ALL_EVENTS, "127.0.0.1"));
    QCOMPARE(SockName(loopback.m_hSocket).address, QStringLiteral("127.0.0.1"));
}

void CAsyncSocketTest::createBindsChosenPort() {
    const UINT nPort = FreePort();
    QVERIFY(nPort > 0);
    CAsyncSocket socket;
    QVERIFY(socket.Create(nPort));
    QCOMPARE(PortOf(socket), nPort);
}

void CAsyncSocketTest::createRefuses_data() {
    QTest::addColumn<UINT>("nPort");
    QTest::addColumn<int>("nType");
    QTest::addColumn<QByteArray>("address");
    QTest::newRow("port 65536") << 65536u << int(SOCK_STREAM) << QByteArray();
    // Truncated to 16 bits this would be port 4464.
    QTest::newRow("port 70000") << 70000u << int(SOCK_STREAM) << QByteArray();
    QTest::newRow("largest number") << UINT_MAX << int(SOCK_STREAM) << QByteArray();
    QTest::newRow("not an address") << 0u << int(SOCK_STREAM) << QByteArray("localhost");
    QTest::newRow("datagram socket") << 0u << int(SOCK_DGRAM) << QByteArray();
}

void CAsyncSocketTest::createRefuses() {
    QFETCH(UINT, nPort);
    QFETCH(int, nType);
    QFETCH(QByteArray, address);
    CAsyncSocket socket;
    QCOMPARE(socket.Create(nPort, nType, FD_ALL_EVENTS,
                           address.isNull() ? nullptr : address.constData()),
             FALSE);
    QCOMPARE(socket.GetLastError(), EINVAL);
    QCOMPARE(socket.m_hSocket, INVALID_SOCKET);
}

void CAsyncSocketTest::createRefusesPortInUse() {
    CAsyncSocket listener;
    QVERIFY(listener.Create());
    QVERIFY(listener.Listen());

    CAsyncSocket second;
    QCOMPARE(second.Create(PortOf(listener)), FALSE);
    QCOMPARE(second.GetLastError(), EADDRINUSE);
    QCOMPARE(second.m_hSocket, INVALID_SOCKET);
}

void CAsyncSocketTest::secondCreateRefused() {
    CAsyncSocket socket;
    QVERIFY(socket.Create());
    const SOCKET hFirst = socket.m_hSocket;
    const UINT nPort = PortOf(socket);

    QCOMPARE(socket.Create(), FALSE);
    QCOMPARE(socket.m_hSocket, hFirst);
    QCOMPARE(PortOf(socket), nPort);
}

void CAsyncSocketTest::acceptHandsCallerToOtherObject() {
    CProbeEvents listenerEvents;
    CProbeEvents serverEvents;
    CProbeEvents clientEvents;
    CProbeSocket listener(&listenerEvents);
    CProbeSocket server(&serverEvents);
    CProbeSocket client(&clientEvents);
    QVERIFY(ListenOnLoopback(listener));

    QVERIFY(client.Connect(QStringLiteral("127.0.0.1"), PortOf(listener)));
    QTRY_COMPARE_WITH_TIMEOUT(listenerEvents.nAccepts, 1, kTimeoutMs);
    QVERIFY(listener.Accept(server));

    QString strAddress;
    UINT nPort = 0;
    QVERIFY(server.GetPeerName(strAddress, nPort));
    QCOMPARE(strAddress, QStringLiteral("127.0.0.1"));
    QCOMPARE(nPort, PortOf(client));
    QVERIFY(client.GetPeerName(strAddress, nPort));
    QCOMPARE(nPort, PortOf(listener));

    QCOMPARE(client.Send("ping", 4), 4);
    QTRY_COMPARE_WITH_TIMEOUT(serverEvents.nReceives, 1, kTimeoutMs);
    QCOMPARE(listenerEvents.nReceives, 0);
    QCOMPARE(listenerEvents.nAccepts, 1);
}

void CAsyncSocketTest::nextAcceptOnlyAfterAccept() {
    CProbeEvents listenerEvents;
    CProbeEvents otherEvents;
    CProbeSocket listener(&listenerEvents);
    QVERIFY(ListenOnLoopback(listener));
    CSocket firstCaller;
    CSocket secondCaller;
    QVERIFY(firstCaller.Connect(QStringLiteral("127.0.0.1"), PortOf(listener)));
    QVERIFY(secondCaller.Connect(QStringLiteral("127.0.0.1"), PortOf(listener)));

    QTRY_COMPARE_WITH_TIMEOUT(listenerEvents.nAccepts, 1, kTimeoutMs);
    QVERIFY(DeliverDueNotifications());
    QCOMPARE(listenerEvents.nAccepts, 1);

    // The address of the caller is given when asked for.
    CProbeSocket first(&otherEvents);
    sockaddr_in address{};
    socklen_t nLength = sizeof address;
    QVERIFY(listener.Accept(first, reinterpret_cast<sockaddr*>(&address), &nLength));
    QCOMPARE(UINT(ntohs(address.sin_port)), PortOf(firstCaller));
    QCOMPARE(ntohl(address.sin_addr.s_addr), uint32_t(INADDR_LOOPBACK));

    QTRY_COMPARE_WITH_TIMEOUT(listenerEvents.nAccepts, 2, kTimeoutMs);
    // An object that holds a socket already cannot take a caller.
    QCOMPARE(listener.Accept(first), FALSE);
    CProbeSocket second(&otherEvents);
    QVERIFY(listener.Accept(second));
    QString strAddress;
    UINT nPort = 0;
    QVERIFY(second.GetPeerName(strAddress, nPort));
    QCOMPARE(nPort, PortOf(secondCaller));
}

void CAsyncSocketTest::receiveTakesWhatIsPending() {
    CSocket client;
    CAsyncSocket server;
    QVERIFY(MakePair(client, server));
    char buffer[100] = {};
    QCOMPARE(server.Receive(buffer, sizeof buffer), 0);
    QCOMPARE(server.PendingBytes(), 0);

    QCOMPARE(client.Send("0123456789", 10), 10);
    QVERIFY(WaitPending(server.m_hSocket, 10));

    QCOMPARE(server.PendingBytes(), 10);
    QCOMPARE(server.Receive(buffer, 4), 4);
    QCOMPARE(QByteArray(buffer, 4), QByteArray("0123"));
    QCOMPARE(server.Receive(buffer, sizeof buffer), 6);
    QCOMPARE(QByteArray(buffer, 6), QByteArray("456789"));
    QCOMPARE(server.Receive(buffer, sizeof buffer), 0);
    QCOMPARE(server.Receive(buffer, -1), SOCKET_ERROR);
}

void CAsyncSocketTest::oneReceiveNotificationUntilRead() {
    CProbeEvents serverEvents;
    CSocket client;
    CProbeSocket server(&serverEvents);
    QVERIFY(MakePair(client, server));

    QCOMPARE(client.Send("a", 1), 1);
    QTRY_COMPARE_WITH_TIMEOUT(serverEvents.nReceives, 1, kTimeoutMs);
    QCOMPARE(client.Send("bcd", 3), 3);
    QVERIFY(WaitPending(server.m_hSocket, 4));
    QVERIFY(DeliverDueNotifications());
    QCOMPARE(serverEvents.nReceives, 1);

    char buffer[100];
    QCOMPARE(server.Receive(buffer, 1), 1);
    QTRY_COMPARE_WITH_TIMEOUT(serverEvents.nReceives, 2, kTimeoutMs);
    QCOMPARE(server.Receive(buffer, sizeof buffer), 3);
    // All read: nothing more is announced, however long the loop runs.
    QVERIFY(DeliverDueNotifications());
    QCOMPARE(serverEvents.nReceives, 2);
    QCOMPARE(serverEvents.nCloses, 0);
}

void CAsyncSocketTest::closeNotifiedOnce_data() {
    QTest::addColumn<bool>("bReset");
    QTest::addColumn<int>("nExpectedError");
    QTest::newRow("orderly close") << false << 0;
    QTest::newRow("reset") << true << int(ECONNRESET);
}

void CAsyncSocketTest::closeNotifiedOnce() {
    QFETCH(bool, bReset);
    QFETCH(int, nExpectedError);
    CProbeEvents serverEvents;
    CSocket client;
    CProbeSocket server(&serverEvents);
    QVERIFY(MakePair(client, server));
    QByteArray received;
    serverEvents.onReceive = [&](CProbeSocket* pSocket) {
        char buffer[100];
        const int nRead = pSocket->Receive(buffer, sizeof buffer);
        received.append(buffer, std::max(nRead, 0));
    };
    // After the close, a read neither fails loudly nor brings another notification.
    serverEvents.onClose = [&](CProbeSocket* pSocket) {
        char buffer[100];
        QVERIFY(pSocket->Receive(buffer, sizeof buffer) <= 0);
    };

    if (bReset) {
        Reset(client);
    } else {
        QCOMPARE(client.Send("bye", 3), 3);
        client.Close();
    }

    QTRY_COMPARE_WITH_TIMEOUT(serverEvents.nCloses, 1, kTimeoutMs);
    QCOMPARE(serverEvents.nCloseError, nExpectedError);
    QCOMPARE(received, bReset ? QByteArray() : QByteArray("bye"));
    const int nReceives = serverEvents.nReceives;
    QVERIFY(DeliverDueNotifications());
    QCOMPARE(serverEvents.nCloses, 1);
    QCOMPARE(serverEvents.nReceives, nReceives);
}

void CAsyncSocketTest::nothingNotifiedAfterClose() {
    CProbeEvents serverEvents;
    CSocket client;
    CProbeSocket server(&serverEvents);
    QVERIFY(MakePair(client, server));
    QCOMPARE(client.Send("x", 1), 1);
    QVERIFY(WaitPending(server.m_hSocket, 1));

    server.Close();
    client.Close();

    QVERIFY(DeliverDueNotifications());
    QCOMPARE(serverEvents.nReceives, 0);
    QCOMPARE(serverEvents.nCloses, 0);
    QCOMPARE(server.m_hSocket, INVALID_SOCKET);
}

void CAsyncSocketTest::deleteInsideHandler_data() {
    QTest::addColumn<QString>("strHandler");
    QTest::newRow("OnReceive") << "OnReceive";
    QTest::newRow("OnClose") << "OnClose";
    QTest::newRow("OnAccept, after accepting") << "OnAccept";
}

// AddressSanitizer turns any use of the deleted object after its handler into a failure.
void CAsyncSocketTest::deleteInsideHandler() {
    QFETCH(QString, strHandler);
    CProbeEvents events;
    bool bDeleted = false;
    const auto deleteSocket = [&](CProbeSocket* pSocket) {
        delete pSocket;
        bDeleted = true;
    };
    CSocket client;

    if (strHandler == QLatin1String("OnAccept")) {
        auto* pListener = new CProbeSocket(&events);
        QVERIFY(ListenOnLoopback(*pListener));
        CProbeEvents serverEvents;
        CProbeSocket server(&serverEvents);
        events.onAccept = [&](CProbeSocket* pSocket) {
            QVERIFY(pSocket->Accept(server));
            deleteSocket(pSocket);
        };
        QVERIFY(client.Connect(QStringLiteral("127.0.0.1"), PortOf(*pListener)));
        QTRY_VERIFY_WITH_TIMEOUT(bDeleted, kTimeoutMs);
        // The accepted caller outlives the listener.
        QCOMPARE(client.Send("z", 1), 1);
        QTRY_COMPARE_WITH_TIMEOUT(serverEvents.nReceives, 1, kTimeoutMs);
        return;
    }

    auto* pServer = new CProbeSocket(&events);
    if (!MakePair(client, *pServer)) {
        delete pServer;
        QFAIL("no connection");
    }
    if (strHandler == QLatin1String("OnReceive")) {
        events.onReceive = deleteSocket;
        QCOMPARE(client.Send("y", 1), 1);
    } else {
        events.onClose = deleteSocket;
        client.Close();
    }
    QTRY_VERIFY_WITH_TIMEOUT(bDeleted, kTimeoutMs);
    QVERIFY(DeliverDueNotifications());
}

void CAsyncSocketTest::blockingSendDeliversEverything() {
    CProbeEvents clientEvents;
    CProbeSocket client(&clientEvents);
    CAsyncSocket server;
    QVERIFY(MakePair(client, server, 64 * 1024));
    // An answer for the sender, pending before it starts.
    QCOMPARE(server.Send("!", 1), 1);

    const QByteArray block = Pattern(4 * 1024 * 1024);
    QByteArray received;
    bool bSending = false;
    int nReadsDuringSend = 0;
    QTimer reader;
    reader.setInterval(1);
    QObject::connect(&reader, &QTimer::timeout, [&] {
        char chunk[64 * 1024];
        const int nRead = server.Receive(chunk, sizeof chunk);
        received.append(chunk, std::max(nRead, 0));
        if (bSending) {
            ++nReadsDuringSend;
        }
    });
    reader.start();

    bSending = true;
    const int nSent = client.Send(block.constData(), static_cast<int>(block.size()));
    bSending = false;
    const int nReceivesDuringSend = clientEvents.nReceives;

    QCOMPARE(nSent, static_cast<int>(block.size()));
    // The wait kept the event loop running: the reader was served while the sender waited, and
    // the sender heard of its answer, once, as it did not read it.
    QVERIFY(nReadsDuringSend > 0);
    QCOMPARE(nReceivesDuringSend, 1);
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), block.size(), kTimeoutMs);
    QVERIFY(received == block);
    QVERIFY(DeliverDueNotifications());
    QCOMPARE(clientEvents.nReceives, 1);
}

void CAsyncSocketTest::closeDuringSendComesAfterIt_data() {
    QTest::addColumn<bool>("bReset");
    QTest::newRow("peer stops writing, reads on") << false;
    QTest::newRow("peer resets") << true;
}

// The close handler may delete the socket, which the send is still using: the close comes once,
// after the send, and deleting the socket there is safe (AddressSanitizer checks).
void CAsyncSocketTest::closeDuringSendComesAfterIt() {
    QFETCH(bool, bReset);
    CProbeEvents clientEvents;
    auto* pClient = new CProbeSocket(&clientEvents);
    CAsyncSocket server;
    if (!MakePair(*pClient, server, 4096)) {
        delete pClient;
        QFAIL("no connection");
    }
    bool bSending = false;
    bool bClosedWhileSending = false;
    bool bDeleted = false;
    clientEvents.onClose = [&](CProbeSocket* pSocket) {
        bClosedWhileSending = bSending;
        delete pSocket;
        bDeleted = true;
    };
    bool bEnded = false;
    QTimer reader;
    reader.setInterval(1);
    QObject::connect(&reader, &QTimer::timeout, [&] {
        char chunk[64 * 1024];
        static_cast<void>(server.Receive(chunk, sizeof chunk));
        if (bSending && !bEnded) {
            bEnded = true;
            if (bReset) {
                Reset(server);
            } else {
                shutdown(server.m_hSocket, SHUT_WR);
            }
        }
    });
    reader.start();
    const QByteArray block = Pattern(16 * 1024 * 1024);

    bSending = true;
    const int nResult = pClient->Send(block.constData(), static_cast<int>(block.size()));
    bSending = false;

    QVERIFY(bEnded);
    if (bReset) {
        // What went before the reset is counted, and the reason stays with the socket.
        QVERIFY(nResult >= 0 && nResult < block.size());
        QVERIFY(pClient->GetLastError() == ECONNRESET || pClient->GetLastError() == EPIPE);
    } else {
        QCOMPARE(nResult, block.size());
        QCOMPARE(pClient->GetLastError(), 0);
    }
    QCOMPARE(clientEvents.nCloses, 0);
    QTRY_VERIFY_WITH_TIMEOUT(bDeleted, kTimeoutMs);
    QVERIFY(!bClosedWhileSending);
    QVERIFY(DeliverDueNotifications());
    QCOMPARE(clientEvents.nCloses, 1);
}

void CAsyncSocketTest::closingTheSocketWhileItSendsEndsTheSend_data() {
    QTest::addColumn<bool>("bDelete");
    QTest::newRow("closed") << false;
    QTest::newRow("deleted") << true;
}

// A handler that runs while the send waits closes or deletes the socket: the send fails at once,
// touches nothing of a deleted socket (AddressSanitizer checks), and nothing watches the closed
// descriptor.
void CAsyncSocketTest::closingTheSocketWhileItSendsEndsTheSend() {
    QFETCH(bool, bDelete);
    QTest::failOnWarning(QRegularExpression(QStringLiteral("QSocketNotifier")));
    auto pClient = std::make_unique<CSocket>();
    CAsyncSocket server;
    QVERIFY(MakePair(*pClient, server, 4096));
    // The server never reads, so the link fills at once.
    CSocket* pSending = pClient.get();
    QTimer::singleShot(0, [&] {
        if (bDelete) {
            pClient.reset();
        } else {
            pClient->Close();
        }
    });
    const QByteArray block = Pattern(16 * 1024 * 1024);

    const int nSent = pSending->Send(block.constData(), static_cast<int>(block.size()));
    QVERIFY(nSent >= 0 && nSent < block.size());
    if (!bDelete) {
        // Cancelled, not timed out.
        QCOMPARE(pClient->GetLastError(), ECANCELED);
        QCOMPARE(pClient->m_hSocket, INVALID_SOCKET);
    }
}

void CAsyncSocketTest::sendToResetPeerFails_data() {
    QTest::addColumn<bool>("bWhileWaiting");
    QTest::newRow("reset before the send") << false;
    QTest::newRow("reset while the send waits") << true;
}

// A send to a dead peer must fail, never raise SIGPIPE (which would end this process).
void CAsyncSocketTest::sendToResetPeerFails() {
    QFETCH(bool, bWhileWaiting);
    CProbeEvents clientEvents;
    CProbeSocket client(&clientEvents);
    CAsyncSocket server;
    QVERIFY(MakePair(client, server, 4096));
    const QByteArray block = Pattern(16 * 1024 * 1024);
    const int nLength = static_cast<int>(block.size());

    if (bWhileWaiting) {
        // Runs inside the sender's wait: the server never reads, so the link fills at once.
        bool bReset = false;
        QTimer::singleShot(0, [&] {
            Reset(server);
            bReset = true;
        });
        QVERIFY(client.Send(block.constData(), nLength) < nLength);
        QVERIFY(bReset);
        QCOMPARE(clientEvents.nCloses, 0);
    } else {
        Reset(server);
        QTRY_COMPARE_WITH_TIMEOUT(clientEvents.nCloses, 1, kTimeoutMs);
        QCOMPARE(client.Send(block.constData(), nLength), 0);
    }
    // Again, once the connection is known to be gone: this is where SIGPIPE would strike.
    QCOMPARE(client.Send(block.constData(), 10), 0);
    QCOMPARE(client.CAsyncSocket::Send(block.constData(), 10), SOCKET_ERROR);
    QVERIFY(client.GetLastError() == EPIPE || client.GetLastError() == ECONNRESET);
    QTRY_COMPARE_WITH_TIMEOUT(clientEvents.nCloses, 1, kTimeoutMs);
}

// A peer that stops reading keeps the sender waiting, however long, until the user cancels in the
// wait window; what went is counted, and it is exactly what the peer can read.
void CAsyncSocketTest::sendToStalledPeerWaitsUntilCancelled() {
    CSocket client;
    CAsyncSocket server;
    QVERIFY(MakePair(client, server, 4096));
    CWaitWindow window(nullptr, QStringLiteral("Sending"));
    client.SetWaitMonitor(&window);
    CWaitWindowAnswerer answerer;
    const QByteArray block = Pattern(16 * 1024 * 1024);

    const int nSent = client.Send(block.constData(), static_cast<int>(block.size()));

    QVERIFY(answerer.Clicked());
    QVERIFY(answerer.ShownAfterMs() >= CWaitWindow::kDelayMs);
    QVERIFY(nSent > 0 && nSent < block.size());
    QCOMPARE(client.GetLastError(), ECANCELED);
    // The link itself is still usable, and it holds the bytes counted.
    QByteArray received;
    char chunk[64 * 1024];
    while (received.size() < nSent && WaitPending(server.m_hSocket, 1)) {
        received.append(chunk, std::max(server.Receive(chunk, sizeof chunk), 0));
    }
    QCOMPARE(received, block.left(nSent));
    client.SetWaitMonitor(nullptr);
    QCOMPARE(client.Send("!", 1), 1);
}

void CAsyncSocketTest::connectFailsOnClosedPort() {
    // Bound but not listening: the port refuses callers and no one else can take it meanwhile.
    CAsyncSocket closedPort;
    QVERIFY(closedPort.Create(0, SOCK_STREAM, FD_ALL_EVENTS, "127.0.0.1"));
    CSocket client;

    QCOMPARE(client.Connect(QStringLiteral("127.0.0.1"), PortOf(closedPort)), FALSE);
    QCOMPARE(client.GetLastError(), ECONNREFUSED);
    QVERIFY(client.m_hSocket != INVALID_SOCKET);
}

void CAsyncSocketTest::connectRefusesPort_data() {
    QTest::addColumn<UINT>("nPort");
    QTest::newRow("0") << 0u;
    QTest::newRow("65536") << 65536u;
    QTest::newRow("70000") << 70000u;
}

void CAsyncSocketTest::connectRefusesPort() {
    QFETCH(UINT, nPort);
    CSocket client;
    QCOMPARE(client.Connect(QStringLiteral("127.0.0.1"), nPort), FALSE);
    QCOMPARE(client.GetLastError(), EINVAL);
}

void CAsyncSocketTest::connectResolvesLocalhost() {
    VEXLIN_SKIP_WITHOUT_LOCALHOST();
    CAsyncSocket listener;
    QVERIFY(ListenOnLoopback(listener));
    CSocket client;

    QVERIFY(client.Connect(QStringLiteral("localhost"), PortOf(listener)));

    QString strAddress;
    UINT nPort = 0;
    QVERIFY(client.GetPeerName(strAddress, nPort));
    QCOMPARE(strAddress, QStringLiteral("127.0.0.1"));
    QCOMPARE(nPort, PortOf(listener));
}

void CAsyncSocketTest::connectFailsForUnresolvableName() {
    CSocket client;
    QCOMPARE(client.Connect(UnresolvableName(), 5000), FALSE);
    QCOMPARE(client.GetLastError(), kHostNotFound);
    QString strAddress;
    UINT nPort = 0;
    QCOMPARE(client.GetPeerName(strAddress, nPort), FALSE);
}

// The blocking connect waits for a slow lookup in the event loop: a timer that runs meanwhile is
// what releases the resolver.
void CAsyncSocketTest::connectWaitsForTheLookupInTheEventLoop() {
    VEXLIN_SKIP_WITHOUT_LOCALHOST();
    CAsyncSocket listener;
    QVERIFY(listener.Create(0, SOCK_STREAM, FD_ALL_EVENTS, "127.0.0.1"));
    QVERIFY(listener.Listen());
    CHeldResolver resolver;
    bool bReleasedInside = false;
    QTimer releaser;
    releaser.setInterval(2);
    QObject::connect(&releaser, &QTimer::timeout, [&] {
        if (resolver.Calls() > 0 && !bReleasedInside) {
            bReleasedInside = true;
            resolver.Release();
        }
    });
    releaser.start();
    CSocket client;

    QVERIFY(client.Connect(QStringLiteral("localhost"), PortOf(listener)));

    QVERIFY(bReleasedInside);
    QCOMPARE(resolver.LastName(), QStringLiteral("localhost"));
    QVERIFY(WaitCaller(listener.m_hSocket));
}

void CAsyncSocketTest::cancelledConnectLeavesTheSocketFreeToConnect_data() {
    QTest::addColumn<bool>("inLookup"); // else in the connect itself, to a host that never answers
    QTest::newRow("cancelled in the lookup") << true;
    QTest::newRow("cancelled while connecting") << false;
}

void CAsyncSocketTest::cancelledConnectLeavesTheSocketFreeToConnect() {
    QFETCH(bool, inLookup);
    CSilentListener silent;
    QVERIFY(silent.IsValid());
    std::optional<CHeldResolver> resolver;
    if (inLookup) {
        resolver.emplace();
    }
    CCancellingMonitor monitor;
    CSocket client;
    client.SetWaitMonitor(&monitor);

    // A name goes to the resolver, a dotted address straight to the connect.
    const QString host = inLookup ? QStringLiteral("slow.example.invalid") : "127.0.0.1";
    QCOMPARE(client.Connect(host, static_cast<UINT>(silent.Port())), FALSE);
    QCOMPARE(client.GetLastError(), ECANCELED);
    QCOMPARE(monitor.Waits(), 1);
    const SOCKET hSocket = client.m_hSocket;
    QVERIFY(hSocket != INVALID_SOCKET);
    resolver.reset();

    CAsyncSocket listener;
    QVERIFY(listener.Create(0, SOCK_STREAM, FD_ALL_EVENTS, "127.0.0.1"));
    QVERIFY(listener.Listen());
    client.SetWaitMonitor(nullptr);
    QVERIFY(client.Connect(QStringLiteral("127.0.0.1"), PortOf(listener)));
    QCOMPARE(client.m_hSocket, hSocket);
    QVERIFY(WaitCaller(listener.m_hSocket));
}

void CAsyncSocketTest::deletingTheSocketDuringTheLookupEndsConnect() {
    CHeldResolver resolver;
    auto* pClient = new CSocket;
    QTimer deleter;
    deleter.setInterval(2);
    QObject::connect(&deleter, &QTimer::timeout, [&] {
        if (resolver.Calls() > 0 && pClient != nullptr) {
            delete std::exchange(pClient, nullptr);
        }
    });
    deleter.start();

    // Returns at once once deleted, touching nothing of the socket (the sanitizer build sees it).
    QCOMPARE(pClient->Connect(QStringLiteral("slow.example.invalid"), 5000), FALSE);
    QCOMPARE(pClient, nullptr);
}

// A host that never answers: the connect has no time-out of its own, the wait window shows with
// its Cancel meanwhile, and the system's connect time-out ends it (shortened here to one
// retransmitted SYN, about three seconds, instead of about two minutes).
void CAsyncSocketTest::silentHostWaitsInTheWindowForTheSystemsTimeOut() {
    CSilentListener silent;
    QVERIFY(silent.IsValid());
    CSocket client;
    QVERIFY(client.Create());
    const int nSynRetries = 1;
    QCOMPARE(
        setsockopt(client.m_hSocket, IPPROTO_TCP, TCP_SYNCNT, &nSynRetries, sizeof nSynRetries), 0);
    CWaitWindow window(nullptr, QStringLiteral("Connecting"), QStringLiteral("Connecting"));
    client.SetWaitMonitor(&window);
    bool bShownBeforeTheEnd = false;
    CWaitWindowAnswerer watcher([&bShownBeforeTheEnd](const CWaitWindow& shown) {
        bShownBeforeTheEnd = shown.isVisible();
        return false;
    });

    QCOMPARE(client.Connect(QStringLiteral("127.0.0.1"), static_cast<UINT>(silent.Port())), FALSE);

    QCOMPARE(client.GetLastError(), ETIMEDOUT);
    QVERIFY(bShownBeforeTheEnd);
    QVERIFY(watcher.ShownAfterMs() >= CWaitWindow::kDelayMs);
    QVERIFY(!window.IsCancelled());
}

VEXLIN_TEST_MAIN(CAsyncSocketTest)
#include "tst_asyncsocket.moc"
