#include "support/testmain.h"

#include "support/localhostname.h"

#include "support/socketwait.h"
#include "support/sockname.h"

#include "comm/socketcomm.h"
#include "common/messages.h"
#include "support/channelsuite.h"

#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <mutex>
#include <numeric>
#include <thread>

namespace {

constexpr int kDeliveryCap = 1024 * 1024;

// Takes the port in host byte order. Port 0 makes bind choose a free one, which LocalPort then
// reports.
sockaddr_in Loopback(UINT nPort) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(nPort));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

UINT LocalPort(int nFd) {
    return SockName(nFd).nPort;
}

// Blocking: true when every byte went.
bool WriteAll(int nFd, const char* pBytes, ssize_t nLength) {
    while (nLength > 0) {
        const ssize_t nSent = send(nFd, pBytes, static_cast<size_t>(nLength), MSG_NOSIGNAL);
        if (nSent <= 0) {
            return false;
        }
        pBytes += nSent;
        nLength -= nSent;
    }
    return true;
}

int Sum(const QList<int>& reads) {
    return std::accumulate(reads.begin(), reads.end(), 0);
}

// The far end of a channel's link, in plain POSIX calls, so that it shares no code with the
// socket layer under test. It takes everything the channel sends as it arrives and writes its own
// bytes as the link takes them.
class CPosixPeer {
public:
    CPosixPeer() = default;
    // The object owns its descriptors, and the notifier callbacks hold its address, so it can be
    // neither copied nor assigned.
    CPosixPeer(const CPosixPeer&) = delete;
    CPosixPeer& operator=(const CPosixPeer&) = delete;
    ~CPosixPeer() {
        Close();
        if (m_nListenFd >= 0) {
            close(m_nListenFd);
        }
    }

    // Listens on 127.0.0.1 and a port the system chooses.
    bool Listen() {
        m_nListenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = Loopback(0);
        return m_nListenFd >= 0 &&
               bind(m_nListenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
                   0 &&
               listen(m_nListenFd, 5) == 0;
    }
    [[nodiscard]] UINT ListenPort() const { return LocalPort(m_nListenFd); }
    // A listener becomes readable when a connection waits in its queue. The zero timeout makes
    // this a look at the present state, without waiting.
    [[nodiscard]] bool HasWaitingCaller() const {
        pollfd readable{m_nListenFd, POLLIN, 0};
        return poll(&readable, 1, 0) == 1;
    }
    // The kernel completes a connection before it is accepted, so the channel may already have
    // connected on this same thread. The poll blocks without running the event loop.
    bool AcceptCaller() {
        pollfd readable{m_nListenFd, POLLIN, 0};
        if (poll(&readable, 1, CChannelSuite::kTimeoutMs) != 1) {
            return false;
        }
        // A failed accept passes -1 on, which Attach turns into false.
        return Attach(accept4(m_nListenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    }
    // Connects in blocking mode, so the link stands when connect returns, and turns non-blocking
    // afterwards. The listener's queue answers the call, so its owner need not run meanwhile.
    bool ConnectTo(UINT nPort) {
        const int nFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = Loopback(nPort);
        if (connect(nFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            close(nFd);
            return false;
        }
        const int nFlags = fcntl(nFd, F_GETFL);
        fcntl(nFd, F_SETFL, nFlags | O_NONBLOCK);
        return Attach(nFd);
    }
    [[nodiscard]] UINT Port() const { return LocalPort(m_nFd); }

    // Bytes the link does not take at once stay in the outbox and leave later from the event loop,
    // before anything appended after them.
    void Write(const QByteArray& bytes) {
        m_outbox.append(bytes);
        Flush();
    }
    // The wait runs the event loop, which is what lets Drain fill m_received. Bytes beyond nBytes
    // stay for the next call.
    QByteArray Read(int nBytes) {
        // On a timeout the caller gets what did arrive and its comparison fails.
        static_cast<void>(QTest::qWaitFor([&] { return m_received.size() >= nBytes; },
                                          CChannelSuite::kTimeoutMs));
        const QByteArray head = m_received.left(nBytes);
        m_received.remove(0, head.size());
        return head;
    }
    // While paused the peer takes nothing, so the link fills and stays full.
    void Pause(bool bPaused) {
        if (m_pReadNotifier) {
            m_pReadNotifier->setEnabled(!bPaused);
        }
    }
    // bReset: abort the connection (the channel sees ECONNRESET) instead of an orderly close.
    void Close(bool bReset = false) {
        // The notifiers go before the descriptor closes: the system may give a closed number to
        // another socket, and a notifier left behind would then watch the wrong one.
        m_pReadNotifier.reset();
        m_pWriteNotifier.reset();
        if (m_nFd >= 0) {
            // Lingering switched on with a time of zero makes close() drop unsent data and send a
            // reset instead of the usual orderly end.
            const linger abort{1, 0};
            if (bReset) {
                setsockopt(m_nFd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            }
            close(m_nFd);
        }
        m_nFd = -1;
    }

private:
    // Takes over nFd, which Close later closes, and sets up the two notifiers that drive reading
    // and writing.
    bool Attach(int nFd) {
        m_nFd = nFd;
        if (nFd < 0) {
            return false;
        }
        m_pReadNotifier = std::make_unique<QSocketNotifier>(nFd, QSocketNotifier::Read);
        QObject::connect(m_pReadNotifier.get(), &QSocketNotifier::activated, m_pReadNotifier.get(),
                         [this] { Drain(); });
        m_pWriteNotifier = std::make_unique<QSocketNotifier>(nFd, QSocketNotifier::Write);
        // An idle socket is writable nearly all the time, so this notifier would fire without
        // pause. Flush enables it while bytes are left over.
        m_pWriteNotifier->setEnabled(false);
        QObject::connect(m_pWriteNotifier.get(), &QSocketNotifier::activated,
                         m_pWriteNotifier.get(), [this] { Flush(); });
        return true;
    }
    void Drain() {
        char chunk[64 * 1024];
        ssize_t nRead = 0;
        // Reads until the socket has nothing more, so one activation takes everything that has
        // arrived, however many chunks it fills.
        while ((nRead = recv(m_nFd, chunk, sizeof chunk, MSG_DONTWAIT)) > 0) {
            m_received.append(chunk, nRead);
        }
        // Zero means the other end has finished writing. The socket stays readable from then on,
        // and an enabled notifier would fire again and again.
        if (nRead == 0) {
            m_pReadNotifier->setEnabled(false);
        }
    }
    // Runs from Write and from the write notifier. If the link takes 60000 of 100000 bytes, the
    // offset becomes 60000 and the notifier is enabled; the next run starts there with 40000 left,
    // and once they are gone both outbox and offset are reset.
    void Flush() {
        while (m_nOutboxSent < m_outbox.size()) {
            // Without MSG_NOSIGNAL, writing to a link whose other end is gone would raise SIGPIPE
            // and end the test program. Here it is a failed send, which stops the loop just as a
            // full link does.
            const ssize_t nSent =
                send(m_nFd, m_outbox.constData() + m_nOutboxSent,
                     static_cast<size_t>(m_outbox.size() - m_nOutboxSent), MSG_NOSIGNAL);
            if (nSent <= 0) {
                break;
            }
            m_nOutboxSent += nSent;
        }
        if (m_nOutboxSent == m_outbox.size()) {
            m_outbox.clear();
            m_nOutboxSent = 0;
        }
        // After Close there is no notifier, and a Write then merely leaves its bytes in the
        // outbox.
        if (m_pWriteNotifier) {
            m_pWriteNotifier->setEnabled(!m_outbox.isEmpty());
        }
    }

    int m_nListenFd = -1;
    int m_nFd = -1;
    std::unique_ptr<QSocketNotifier> m_pReadNotifier;
    std::unique_ptr<QSocketNotifier> m_pWriteNotifier;
    QByteArray m_received;
    QByteArray m_outbox;
    qsizetype m_nOutboxSent = 0;
};

// The far end of a link on a thread of its own, in blocking POSIX calls, in one of two parts.
// An echo server writes back what it reads, and while the channel does not take the answer it
// blocks in its write and reads no more, as such servers do. Both ends have small buffers, so the
// link holds only some tens of kilobytes each way. It may end the link once it has echoed
// nEndAfter bytes: by a reset, or by writing no more while it reads on.
// A flooding peer writes a stream as fast as the link takes it: unlike a peer on the test's
// thread, it outpaces a channel that reads slowly, and the system's receive buffer grows as it
// does for a fast sender.
class CThreadPeer {
public:
    // With Never the count in nEndAfter is ignored, and the echo goes on until the link ends.
    enum class EEnd { Never, Reset, StopWriting };

    explicit CThreadPeer(EEnd eEnd = EEnd::Never, qint64 nEndAfter = 0)
        : m_eEnd(eEnd), m_nEndAfter(nEndAfter) {}
    explicit CThreadPeer(QByteArray stream) : m_stream(std::move(stream)), m_bFlood(true) {}
    CThreadPeer(const CThreadPeer&) = delete;
    CThreadPeer& operator=(const CThreadPeer&) = delete;
    ~CThreadPeer() {
        {
            // Wakes the thread from its blocking call.
            std::lock_guard lock(m_mutex);
            if (m_nFd >= 0) {
                shutdown(m_nFd, SHUT_RDWR);
            }
        }
        if (m_thread.joinable()) {
            m_thread.join();
        }
        for (const int nFd : {m_nFd, m_nListenFd}) {
            if (nFd >= 0) {
                close(nFd);
            }
        }
    }

    // Connects rChannel to the peer, which then takes the call and plays its part.
    bool Connect(CSocketComm& rChannel) {
        m_nListenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = Loopback(0);
        if (m_nListenFd < 0 || !SizeBuffers(m_nListenFd) ||
            bind(m_nListenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_nListenFd, 1) != 0) {
            return false;
        }
        // The channel's buffers are set before it connects, while they still size the link.
        if (!rChannel.Create(0, SOCK_STREAM, FD_ALL_EVENTS) || !SizeBuffers(rChannel.m_hSocket) ||
            rChannel.Connect(QStringLiteral("127.0.0.1"), LocalPort(m_nListenFd)) != 1) {
            return false;
        }
        pollfd waitFor{m_nListenFd, POLLIN, 0};
        if (poll(&waitFor, 1, CChannelSuite::kTimeoutMs) != 1) {
            return false;
        }
        m_nFd = accept4(m_nListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (m_nFd < 0) {
            return false;
        }
        m_thread = std::thread(m_bFlood ? &CThreadPeer::Flood : &CThreadPeer::Echo, this, m_nFd);
        return true;
    }
    [[nodiscard]] const QByteArray& Stream() const { return m_stream; }

private:
    static constexpr int kBufferBytes = 16 * 1024;

    // An echo server's buffers are small; a flooding peer keeps the system's.
    [[nodiscard]] bool SizeBuffers(int nFd) const {
        return m_bFlood ||
               (setsockopt(nFd, SOL_SOCKET, SO_RCVBUF, &kBufferBytes, sizeof kBufferBytes) == 0 &&
                setsockopt(nFd, SOL_SOCKET, SO_SNDBUF, &kBufferBytes, sizeof kBufferBytes) == 0);
    }

    void Flood(int nFd) { WriteAll(nFd, m_stream.constData(), m_stream.size()); }

    void Echo(int nFd) {
        char chunk[4096];
        qint64 nEchoed = 0;
        while (m_eEnd == EEnd::Never || nEchoed < m_nEndAfter) {
            const qint64 nLeft =
                m_eEnd == EEnd::Never ? qint64(sizeof chunk) : m_nEndAfter - nEchoed;
            const ssize_t nRead =
                recv(nFd, chunk, std::min<size_t>(sizeof chunk, size_t(nLeft)), 0);
            if (nRead <= 0 || !WriteAll(nFd, chunk, nRead)) {
                return;
            }
            nEchoed += nRead;
        }
        if (m_eEnd == EEnd::Reset) {
            std::lock_guard lock(m_mutex);
            const linger abort{1, 0};
            setsockopt(m_nFd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            close(m_nFd);
            m_nFd = -1;
            return;
        }
        shutdown(nFd, SHUT_WR);
        while (recv(nFd, chunk, sizeof chunk, 0) > 0) {
        }
    }

    const EEnd m_eEnd = EEnd::Never;
    const qint64 m_nEndAfter = 0;
    const QByteArray m_stream;
    const bool m_bFlood = false;
    int m_nListenFd = -1;
    // Guards m_nFd between the thread, which may close it, and the destructor, which shuts it
    // down.
    std::mutex m_mutex;
    int m_nFd = -1;
    std::thread m_thread;
};

// A channel that counts the notifications its socket delivered, before the channel handles them.
class CCountingComm : public CSocketComm {
public:
    int m_nReceives = 0;
    int m_nCloses = 0;
    int m_nAccepts = 0;

protected:
    // The count comes before the base handler, as in the two handlers below: that handler can lead
    // to a window message whose receiver deletes this channel, and no member may be touched
    // afterwards. Comparing the counts with the window's messages shows which notifications the
    // channel kept to itself.
    void OnReceive(int nErrorCode) override {
        ++m_nReceives;
        CSocketComm::OnReceive(nErrorCode);
    }
    void OnClose(int nErrorCode) override {
        ++m_nCloses;
        CSocketComm::OnClose(nErrorCode);
    }
    void OnAccept(int nErrorCode) override {
        ++m_nAccepts;
        CSocketComm::OnAccept(nErrorCode);
    }
};

// A channel that notes what its socket held when each read notification came, before the channel
// handles it: at least that much was pending when the channel set the delivery's budget.
class CPendingComm : public CSocketComm {
public:
    QList<int> m_pendingBefore;

protected:
    void OnReceive(int nErrorCode) override {
        m_pendingBefore.append(PendingBytes());
        CSocketComm::OnReceive(nErrorCode);
    }
};

} // namespace

class CSocketCommTest : public CChannelSuite {
    Q_OBJECT
protected:
    std::unique_ptr<CCommObject> MakeConnectedChannel() override {
        auto pChannel = std::make_unique<CSocketComm>();
        return ConnectToPeer(*pChannel) ? std::move(pChannel) : nullptr;
    }
    std::unique_ptr<CCommObject> MakeEchoedChannel() override {
        m_pEchoPeer = std::make_unique<CThreadPeer>();
        auto pChannel = std::make_unique<CSocketComm>();
        return m_pEchoPeer->Connect(*pChannel) ? std::move(pChannel) : nullptr;
    }
    void PeerWrite(const QByteArray& bytes) override { m_pPeer->Write(bytes); }
    QByteArray PeerRead(int nBytes) override { return m_pPeer->Read(nBytes); }
    void PeerClose() override { m_pPeer->Close(); }
    void PeerPause(bool bPaused) override { m_pPeer->Pause(bPaused); }

private slots:
    void init() {
        SetUpMainWnd();
        m_pPeer = std::make_unique<CPosixPeer>();
    }
    // Both peers go before the main window does. Destroying the echo peer also joins its thread,
    // so none runs on into the next test.
    void cleanup() {
        m_pPeer.reset();
        m_pEchoPeer.reset();
        TearDownMainWnd();
    }

    void oneNotificationReadsWhatWasPending_data();
    void oneNotificationReadsWhatWasPending();
    void receiveOutsideDeliveryReadsAllPending();
    void floodIsDeliveredInBoundedPortions();
    void connectWhenConnectedMakesNoSecondSocket();
    void connectFailureLeavesFlagZero_data();
    void connectFailureLeavesFlagZero();
    void receiveNotificationNeedsConnectedFlag();
    void peerCloseSendsCloseOnce_data();
    void peerCloseSendsCloseOnce();
    void sendReturnsLength();
    void peerEndingDuringSendIsNotifiedAfterIt_data();
    void peerEndingDuringSendIsNotifiedAfterIt();
    void sendWithoutPeerReturnsZero_data();
    void sendWithoutPeerReturnsZero();
    void closeKeepsFlagAndEndsNotifications();
    void acceptedCallerBelongsToNewChannel_data();
    void acceptedCallerBelongsToNewChannel();
    void openBindsEveryLocalAddress();
    void openRefusesPortsOutsideRange_data();
    void openRefusesPortsOutsideRange();

private:
    // Connects rChannel as a client to the peer's listener and lets the peer accept it.
    bool ConnectToPeer(CSocketComm& rChannel) {
        // The order matters: the port exists only after Listen, and Connect succeeds from the
        // listener's queue before AcceptCaller takes the link. The first step that fails skips the
        // rest.
        return m_pPeer->Listen() &&
               rChannel.Connect(QStringLiteral("127.0.0.1"), m_pPeer->ListenPort()) == 1 &&
               m_pPeer->AcceptCaller();
    }

    std::unique_ptr<CPosixPeer> m_pPeer;
    std::unique_ptr<CThreadPeer> m_pEchoPeer;
};

void CSocketCommTest::oneNotificationReadsWhatWasPending_data() {
    QTest::addColumn<int>("nPending");
    QTest::addColumn<QList<int>>("expectedReads");
    // The pump reads 1000 bytes at a time and stops at the first read that returns fewer. So 2500
    // ends with the 500, while 1000 and 3000 need one more read, which returns 0.
    QTest::newRow("2500") << 2500 << QList<int>{1000, 1000, 500};
    QTest::newRow("exactly 1000: the last read comes back empty") << 1000 << QList<int>{1000, 0};
    QTest::newRow("3000") << 3000 << QList<int>{1000, 1000, 1000, 0};
    QTest::newRow("999") << 999 << QList<int>{999};
    QTest::newRow("1") << 1 << QList<int>{1};
}

void CSocketCommTest::oneNotificationReadsWhatWasPending() {
    QFETCH(int, nPending);
    QFETCH(QList<int>, expectedReads);
    CSocketComm channel;
    QVERIFY(ConnectToPeer(channel));
    CPumpLog log;
    PumpOnReceive(channel, log);

    const QByteArray bytes = CountingBytes(nPending);
    PeerWrite(bytes);
    // All bytes must have reached the channel's socket before the notification is handled, or the
    // first delivery could find just a part of them and the list of reads would differ.
    QVERIFY(WaitPending(channel.m_hSocket, nPending));

    QTRY_COMPARE_WITH_TIMEOUT(log.deliveries.size(), 1, kTimeoutMs);
    QCOMPARE(log.deliveries.front(), expectedReads);
    QCOMPARE(log.received, bytes);
    // Nothing is left, so nothing more is announced.
    QVERIFY(DeliverDueNotifications());
    QCOMPARE(log.deliveries.size(), 1);
}

void CSocketCommTest::receiveOutsideDeliveryReadsAllPending() {
    CSocketComm channel;
    QVERIFY(ConnectToPeer(channel));
    char buffer[8000];

    PeerWrite(CountingBytes(2500));
    QVERIFY(WaitPending(channel.m_hSocket, 2500));
    // No event loop has run since the write, so this read comes from outside a notification and
    // takes all 2500 bytes at once.
    QCOMPARE(channel.Receive(buffer, sizeof buffer), 2500);

    // After a delivery that ended, a read outside a notification is not held to its budget.
    CPumpLog log;
    PumpOnReceive(channel, log);
    PeerWrite(CountingBytes(1000));
    QTRY_COMPARE_WITH_TIMEOUT(log.received.size(), 1000, kTimeoutMs);
    PeerWrite(CountingBytes(4000));
    QVERIFY(WaitPending(channel.m_hSocket, 4000));
    // A limit left over from the delivery of 1000 bytes would show here as a result below 4000.
    QCOMPARE(channel.Receive(buffer, sizeof buffer), 4000);
}

void CSocketCommTest::floodIsDeliveredInBoundedPortions() {
    // Far more than one delivery may take, written as fast as the link takes it.
    CThreadPeer peer(CountingBytes(64 * 1024 * 1024));
    CPendingComm channel;
    CPumpLog log;
    QList<int> pendingAtStart;
    // Each delivery in one read, as the window reads: fast enough for the system to let the
    // receive buffer grow beyond a delivery.
    PumpOnReceive(channel, log, 2 * kDeliveryCap);
    MainWnd().m_onMessage = [&, pump = MainWnd().m_onMessage](UINT nMsg, WPARAM wParam,
                                                              LPARAM lParam) {
        if (nMsg == WM_COMM_RECEIVE) {
            pendingAtStart.append(channel.PendingBytes());
        }
        return pump(nMsg, wParam, lParam);
    };
    int nHeartbeats = 0;
    QTimer heartbeat;
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { ++nHeartbeats; });
    heartbeat.start();
    QVERIFY(peer.Connect(channel));

    QTRY_VERIFY_WITH_TIMEOUT(log.received.size() == peer.Stream().size(), 60000);
    QVERIFY(nHeartbeats >= 20);
    QCOMPARE(log.received, peer.Stream());
    QCOMPARE(channel.m_pendingBefore.size(), log.deliveries.size());
    int nCapped = 0;
    for (qsizetype i = 0; i < log.deliveries.size(); ++i) {
        const int nDelivered = Sum(log.deliveries[i]);
        QVERIFY2(nDelivered <= kDeliveryCap, qPrintable(QString::number(nDelivered)));
        QVERIFY(nDelivered <= pendingAtStart[i]);
        // The peer outpaced the reader: the cap, not the pending bytes, bounded this delivery.
        if (channel.m_pendingBefore[i] > kDeliveryCap) {
            QCOMPARE(nDelivered, kDeliveryCap);
            ++nCapped;
        }
    }
    if (nCapped == 0) {
        QSKIP(qPrintable(
            QStringLiteral("this system kept at most %1 bytes pending on a loopback socket, not "
                           "more than one delivery")
                .arg(*std::max_element(pendingAtStart.begin(), pendingAtStart.end()))));
    }
}

void CSocketCommTest::connectWhenConnectedMakesNoSecondSocket() {
    CSocketComm channel;
    QVERIFY(ConnectToPeer(channel));
    const SOCKET hSocket = channel.m_hSocket;

    QCOMPARE(channel.Connect(QStringLiteral("127.0.0.1"), m_pPeer->ListenPort()), 1);
    QCOMPARE(channel.Connect(UnresolvableName(), 1), 1);
    QCOMPARE(channel.m_hSocket, hSocket);
    QVERIFY(!m_pPeer->HasWaitingCaller());
}

void CSocketCommTest::connectFailureLeavesFlagZero_data() {
    QTest::addColumn<QString>("strMachine");
    QTest::addColumn<int>("nPort");
    QTest::addColumn<bool>("bClosedPort");
    QTest::newRow("name that does not resolve") << UnresolvableName() << 5000 << false;
    QTest::newRow("empty name") << "" << 5000 << false;
    QTest::newRow("nobody listens") << "127.0.0.1" << 0 << true;
    QTest::newRow("port 0") << "127.0.0.1" << 0 << false;
    QTest::newRow("port above 65535") << "127.0.0.1" << 70000 << false;
    QTest::newRow("negative port") << "127.0.0.1" << -1 << false;
}

void CSocketCommTest::connectFailureLeavesFlagZero() {
    QFETCH(QString, strMachine);
    QFETCH(int, nPort);
    QFETCH(bool, bClosedPort);
    // A bound socket that does not listen holds a port that refuses every caller.
    CAsyncSocket closedPort;
    if (bClosedPort) {
        QVERIFY(closedPort.Create(0, SOCK_STREAM, FD_ALL_EVENTS, "127.0.0.1"));
        nPort = static_cast<int>(LocalPort(closedPort.m_hSocket));
    }
    CSocketComm channel;

    QCOMPARE(channel.Connect(strMachine, static_cast<UINT>(nPort)), 0);
    QCOMPARE(channel.m_bConnected, 0);
    // The socket made for the attempt stays until the channel goes.
    QVERIFY(channel.m_hSocket != INVALID_SOCKET);
}

void CSocketCommTest::receiveNotificationNeedsConnectedFlag() {
    CCountingComm channel;
    QVERIFY(ConnectToPeer(channel));
    // The link stays up and just the flag is cleared, so the flag alone must decide whether the
    // window hears of the bytes.
    channel.m_bConnected = 0;

    PeerWrite(QByteArray("data"));

    // The socket did deliver its notification, so the missing window message is not a matter of
    // too short a wait.
    QTRY_COMPARE_WITH_TIMEOUT(channel.m_nReceives, 1, kTimeoutMs);
    QVERIFY(DeliverDueNotifications());
    QCOMPARE(MainWnd().Count(WM_COMM_RECEIVE), 0);
}

void CSocketCommTest::peerCloseSendsCloseOnce_data() {
    QTest::addColumn<bool>("bReset");
    QTest::newRow("orderly close") << false;
    QTest::newRow("reset") << true;
}

void CSocketCommTest::peerCloseSendsCloseOnce() {
    QFETCH(bool, bReset);
    auto pChannel = std::make_unique<CSocketComm>();
    QVERIFY(ConnectToPeer(*pChannel));
    CPumpLog log;
    // The pump asks for the channel through a function, because the close handler below deletes it
    // and leaves the pointer null.
    PumpOnReceive([&] { return pChannel.get(); }, log);
    // Starts at -1, so that a handler that never ran cannot pass for a flag found at 0.
    int nFlagAtClose = -1;
    MainWnd().m_onMessage = [&, pump = MainWnd().m_onMessage](UINT nMsg, WPARAM wParam,
                                                              LPARAM lParam) {
        if (nMsg == WM_COMM_CLOSE) {
            // As the main window does: the channel goes inside its own notification.
            nFlagAtClose = pChannel->m_bConnected;
            pChannel.reset();
        }
        return pump(nMsg, wParam, lParam);
    };
    // A reset may discard bytes still under way, so the row with a reset writes none beforehand.
    if (!bReset) {
        // Bytes written before an orderly close are all delivered before the close.
        PeerWrite(QByteArray("last words"));
        QTRY_COMPARE_WITH_TIMEOUT(log.received, QByteArray("last words"), kTimeoutMs);
    }

    m_pPeer->Close(bReset);

    QTRY_COMPARE_WITH_TIMEOUT(MainWnd().Count(WM_COMM_CLOSE), 1, kTimeoutMs);
    // The flag must already be 0 when the message arrives, not just after its handler has
    // returned.
    QCOMPARE(nFlagAtClose, 0);
    QVERIFY(!pChannel);
    QVERIFY(DeliverDueNotifications());
    QCOMPARE(MainWnd().Count(WM_COMM_CLOSE), 1);
    QCOMPARE(MainWnd().Messages().last().wParam, WPARAM{0});
    QCOMPARE(MainWnd().Messages().last().lParam, LPARAM{0});
}

void CSocketCommTest::sendReturnsLength() {
    CSocketComm channel;
    QVERIFY(ConnectToPeer(channel));
    const QByteArray bytes("0123456789");

    QCOMPARE(channel.Send(bytes.constData(), 10), 10);
    QCOMPARE(PeerRead(10), bytes);
}

void CSocketCommTest::peerEndingDuringSendIsNotifiedAfterIt_data() {
    QTest::addColumn<CThreadPeer::EEnd>("eEnd");
    QTest::newRow("peer resets: the send stops short") << CThreadPeer::EEnd::Reset;
    QTest::newRow("peer stops writing, reads on: the send completes")
        << CThreadPeer::EEnd::StopWriting;
}

// The close handler deletes the channel, which the send is still using: the close must wait until
// the send has returned, and come once.
void CSocketCommTest::peerEndingDuringSendIsNotifiedAfterIt() {
    QFETCH(CThreadPeer::EEnd, eEnd);
    constexpr int kEndAfter = 1024 * 1024;
    CThreadPeer peer(eEnd, kEndAfter);
    auto pSocket = std::make_unique<CSocketComm>();
    QVERIFY(peer.Connect(*pSocket));
    std::unique_ptr<CCommObject> pChannel = std::move(pSocket);
    CPumpLog log;

    const SEndedSend ended = SendWhilePeerEnds(pChannel, log);

    if (eEnd == CThreadPeer::EEnd::Reset) {
        // The peer took kEndAfter bytes before it reset, and the channel says why it stopped.
        QVERIFY2(ended.nSent >= kEndAfter && ended.nSent < kEchoedBytes,
                 qPrintable(QString::number(ended.nSent)));
        QVERIFY(ended.nError == ECONNRESET || ended.nError == EPIPE);
    } else {
        QCOMPARE(ended.nSent, kEchoedBytes);
        QCOMPARE(ended.nError, 0);
    }
    QCOMPARE(ended.nClosesDuringSend, 0);
    QCOMPARE(ended.nCloses, 1);
    QVERIFY(!pChannel);
    if (eEnd == CThreadPeer::EEnd::StopWriting) {
        // All that the peer answered came, in order, before its close.
        QCOMPARE(log.received.size(), kEndAfter);
        QVERIFY(log.received == CountingBytes(kEchoedBytes).left(kEndAfter));
    }
}

void CSocketCommTest::sendWithoutPeerReturnsZero_data() {
    QTest::addColumn<bool>("bOpen");
    QTest::addColumn<bool>("bListen");
    QTest::newRow("listener") << true << true;
    QTest::newRow("bound, not listening") << true << false;
    QTest::newRow("no socket") << false << false;
}

void CSocketCommTest::sendWithoutPeerReturnsZero() {
    QFETCH(bool, bOpen);
    QFETCH(bool, bListen);
    CSocketComm channel;
    if (bOpen) {
        QVERIFY(channel.Open(0));
    }
    if (bListen) {
        QVERIFY(channel.Listen(5));
    }

    QCOMPARE(channel.Send("0123456789", 10), 0);
    // The same error is expected with a listening socket, a bound one and none at all, and the
    // attempt must not send the window a message.
    QCOMPARE(channel.SendError(), ENOTCONN);
    QVERIFY(MainWnd().Messages().isEmpty());
}

void CSocketCommTest::closeKeepsFlagAndEndsNotifications() {
    CSocketComm channel;
    QVERIFY(ConnectToPeer(channel));

    channel.Close();

    // Closing from this side leaves the flag at 1, whereas a close by the peer clears it. The flag
    // therefore does not tell whether the channel still has a socket.
    QCOMPARE(channel.m_bConnected, 1);
    QCOMPARE(channel.m_hSocket, INVALID_SOCKET);
    PeerWrite(QByteArray("late"));
    m_pPeer->Close();
    QVERIFY(DeliverDueNotifications());
    QVERIFY(MainWnd().Messages().isEmpty());
}

void CSocketCommTest::acceptedCallerBelongsToNewChannel_data() {
    QTest::addColumn<bool>("bDeleteListener");
    QTest::newRow("listener deleted in the accept handler") << true;
    QTest::newRow("listener kept") << false;
}

void CSocketCommTest::acceptedCallerBelongsToNewChannel() {
    QFETCH(bool, bDeleteListener);
    auto pListener = std::make_unique<CCountingComm>();
    QVERIFY(pListener->Open(0));
    QVERIFY(pListener->Listen(5));
    const SSockName listening = SockName(pListener->m_hSocket);
    QCOMPARE(listening.address, QStringLiteral("0.0.0.0"));
    const UINT nListenPort = listening.nPort;

    std::unique_ptr<CCountingComm> pAccepted;
    QString strPeerAddress;
    UINT nPeerPort = 0;
    CPumpLog log;
    PumpOnReceive([&] { return pAccepted.get(); }, log);
    MainWnd().m_onMessage = [&, pump = MainWnd().m_onMessage](UINT nMsg, WPARAM wParam,
                                                              LPARAM lParam) {
        if (nMsg == WM_COMM_ACCEPT) {
            auto pCaller = std::make_unique<CCountingComm>();
            if (pListener->Accept(*pCaller)) {
                pCaller->m_bConnected = 1;
                pCaller->GetPeerName(strPeerAddress, nPeerPort);
                pAccepted = std::move(pCaller);
                if (bDeleteListener) {
                    pListener.reset();
                }
            }
        } else if (nMsg == WM_COMM_CLOSE) {
            pAccepted.reset();
        }
        return pump(nMsg, wParam, lParam);
    };

    CPosixPeer caller;
    QVERIFY(caller.ConnectTo(nListenPort));
    QTRY_VERIFY_WITH_TIMEOUT(pAccepted, kTimeoutMs);
    QCOMPARE(strPeerAddress, QStringLiteral("127.0.0.1"));
    QCOMPARE(nPeerPort, caller.Port());

    caller.Write(QByteArray("hello"));
    QTRY_COMPARE_WITH_TIMEOUT(log.received, QByteArray("hello"), kTimeoutMs);
    caller.Close();
    QTRY_COMPARE_WITH_TIMEOUT(MainWnd().Count(WM_COMM_CLOSE), 1, kTimeoutMs);
    QVERIFY(!pAccepted);
    QCOMPARE(MainWnd().Count(WM_COMM_ACCEPT), 1);
    QCOMPARE(bool(pListener), !bDeleteListener);
    if (pListener) {
        QCOMPARE(pListener->m_nAccepts, 1);
        QCOMPARE(pListener->m_nReceives, 0);
        QCOMPARE(pListener->m_nCloses, 0);
    }
}

void CSocketCommTest::openBindsEveryLocalAddress() {
    CSocketComm probe;
    QVERIFY(probe.Open(0));
    const SSockName bound = SockName(probe.m_hSocket);
    QCOMPARE(bound.address, QStringLiteral("0.0.0.0"));
    const UINT nPort = bound.nPort;
    QVERIFY(nPort > 0);
    probe.Close();

    // The port just freed, asked for by number.
    CSocketComm channel;
    QVERIFY(channel.Open(static_cast<int>(nPort)));
    QCOMPARE(LocalPort(channel.m_hSocket), nPort);
    QCOMPARE(channel.m_bConnected, 0);
}

void CSocketCommTest::openRefusesPortsOutsideRange_data() {
    QTest::addColumn<int>("nPort");
    QTest::newRow("-1") << -1;
    QTest::newRow("65536") << 65536;
    // Truncated to 16 bits this would be port 4464.
    QTest::newRow("70000") << 70000;
    QTest::newRow("INT_MIN") << INT_MIN;
    QTest::newRow("INT_MAX") << INT_MAX;
}

void CSocketCommTest::openRefusesPortsOutsideRange() {
    QFETCH(int, nPort);
    CSocketComm channel;
    QCOMPARE(channel.Open(nPort), 0);
    // The port is refused before a socket is made, unlike a failed Connect, which leaves its
    // socket in the channel.
    QCOMPARE(channel.m_hSocket, INVALID_SOCKET);
}

VEXLIN_TEST_MAIN(CSocketCommTest)
#include "tst_socketcomm.moc"
