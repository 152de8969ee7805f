#include "support/testmain.h"

#include "mainwnd/loopback.h"
#include "support/localhostname.h"
#include "support/socketwait.h"
#include "support/wndspy.h"

#include "comm/udpcomm.h"
#include "common/messages.h"

#include <QList>

#include <arpa/inet.h>

#include <cerrno>
#include <memory>

// The UDP channel against plain POSIX sockets on 127.0.0.1: one datagram a notification, whole,
// with its sender; the remote, or the last sender, as where a send goes; a closed remote port
// reported once, as the reason of the next send; and the sends it refuses.
class TestUdpComm : public QObject {
    Q_OBJECT

private:
    // Each WM_COMM_RECEIVE read as the main window's pump reads: until a read returns less than
    // it asked for (or nothing), into room for the longest datagram; one entry a notification.
    struct SDelivery {
        QByteArray bytes;
        int nFromPort = 0;
    };
    void PumpInto(CUdpComm& rChannel, QList<SDelivery>& rDeliveries) {
        m_target.m_onMessage = [&rChannel, &rDeliveries](UINT nMsg, WPARAM, LPARAM) -> LRESULT {
            if (nMsg != WM_COMM_RECEIVE) {
                return 1;
            }
            QByteArray bytes;
            int nRead = 0;
            do {
                const qsizetype nHad = bytes.size();
                bytes.resize(nHad + CUdpComm::kMaxDatagram);
                nRead = rChannel.Receive(bytes.data() + nHad, CUdpComm::kMaxDatagram);
                bytes.resize(nHad + nRead);
            } while (nRead == CUdpComm::kMaxDatagram);
            const std::optional<sockaddr_in>& from = rChannel.DeliveredFrom();
            rDeliveries.append({bytes, from ? ntohs(from->sin_port) : -1});
            return 1;
        };
    }
    // A channel bound to a port of the system's choice, with 127.0.0.1:nRemotePort as its remote
    // unless that is 0.
    static std::unique_ptr<CUdpComm> OpenChannel(int nRemotePort) {
        auto pChannel = std::make_unique<CUdpComm>();
        if (pChannel->Open(0) == 0 ||
            (nRemotePort != 0 &&
             pChannel->Connect(QStringLiteral("127.0.0.1"), static_cast<UINT>(nRemotePort)) == 0)) {
            return nullptr;
        }
        pChannel->m_bConnected = 1;
        return pChannel;
    }
    static int Send(CUdpComm& rChannel, const QByteArray& bytes) {
        return rChannel.Send(bytes.constData(), static_cast<int>(bytes.size()));
    }

    CTargetSpy m_target;

private slots:
    void init() { AfxSetMsgTarget(&m_target); }
    void cleanup() {
        AfxSetMsgTarget(nullptr);
        m_target.m_onMessage = nullptr;
        m_target.Clear();
    }

    void eachDatagramIsOneDelivery() {
        CFd peer = UdpOnLoopback();
        auto pChannel = OpenChannel(LocalPort(peer.Get()));
        QVERIFY(pChannel != nullptr);
        QList<SDelivery> deliveries;
        PumpInto(*pChannel, deliveries);
        const QList<QByteArray> sent{"one", QByteArray(), Pattern(CUdpComm::kMaxDatagram), "two"};
        for (const QByteArray& datagram : sent) {
            QVERIFY(SendDatagram(peer.Get(), datagram, static_cast<int>(pChannel->LocalPort())));
        }

        QTRY_COMPARE_WITH_TIMEOUT(deliveries.size(), sent.size(), 20000);
        for (qsizetype i = 0; i < sent.size(); ++i) {
            QCOMPARE(deliveries[i].bytes, sent[i]);
            QCOMPARE(deliveries[i].nFromPort, LocalPort(peer.Get()));
        }
        QVERIFY(DeliverDueNotifications());
        QCOMPARE(m_target.Count(WM_COMM_RECEIVE), sent.size());
    }

    // The next notification comes only once the program has read: a datagram left unread keeps
    // the channel quiet, and the one after it waits its turn.
    void unreadDatagramIsNotNotifiedAgain() {
        CFd peer = UdpOnLoopback();
        auto pChannel = OpenChannel(LocalPort(peer.Get()));
        QVERIFY(pChannel != nullptr);
        const int nPort = static_cast<int>(pChannel->LocalPort());
        QVERIFY(SendDatagram(peer.Get(), "a", nPort));
        QVERIFY(SendDatagram(peer.Get(), "b", nPort));
        QTRY_COMPARE_WITH_TIMEOUT(m_target.Count(WM_COMM_RECEIVE), 1, 20000);
        QVERIFY(DeliverDueNotifications());
        QCOMPARE(m_target.Count(WM_COMM_RECEIVE), 1);

        char cByte = 0;
        QCOMPARE(pChannel->Receive(&cByte, 1), 1);
        QCOMPARE(cByte, 'a');
        QCOMPARE(pChannel->Receive(&cByte, 1), 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_target.Count(WM_COMM_RECEIVE), 2, 20000);
    }

    void remoteIsWhereSendsGo() {
        CFd peer = UdpOnLoopback();
        auto pChannel = OpenChannel(LocalPort(peer.Get()));
        QVERIFY(pChannel != nullptr);
        QCOMPARE(Send(*pChannel, "hello"), 5);
        QCOMPARE(pChannel->SendError(), 0);
        const std::optional<SDatagram> datagram = ReceiveDatagram(peer.Get());
        QVERIFY(datagram.has_value());
        QCOMPARE(datagram->bytes, QByteArray("hello"));
        QCOMPARE(datagram->nFromPort, static_cast<int>(pChannel->LocalPort()));
        // A datagram of no bytes goes too.
        QCOMPARE(Send(*pChannel, QByteArray()), 0);
        QCOMPARE(pChannel->SendError(), 0);
        QCOMPARE(ReceiveDatagram(peer.Get())->bytes, QByteArray());
    }

    // Without a remote the channel answers whoever sent the last datagram; before one came, a
    // send has no one to go to.
    void withoutRemoteTheLastSenderIsAnswered() {
        auto pChannel = OpenChannel(0);
        QVERIFY(pChannel != nullptr);
        QList<SDelivery> deliveries;
        PumpInto(*pChannel, deliveries);
        QCOMPARE(Send(*pChannel, "nobody"), 0);
        QCOMPARE(pChannel->SendError(), kNoDatagramYet);
        QVERIFY(!pChannel->Destination());

        const int nPort = static_cast<int>(pChannel->LocalPort());
        for (const char* pszName : {"first", "second"}) {
            CFd sender = UdpOnLoopback();
            QVERIFY(SendDatagram(sender.Get(), pszName, nPort));
            QTRY_VERIFY_WITH_TIMEOUT(!deliveries.isEmpty() &&
                                         deliveries.last().nFromPort == LocalPort(sender.Get()),
                                     20000);
            QCOMPARE(Send(*pChannel, "answer"), 6);
            const std::optional<SDatagram> answer = ReceiveDatagram(sender.Get());
            QVERIFY(answer.has_value());
            QCOMPARE(answer->bytes, QByteArray("answer"));
        }
    }

    // A datagram to a port where nothing listens comes back as the system's report: the next send
    // gives it as its reason and sends nothing, the one after goes again. The report is the same
    // whether the read notification took it from the socket first or the send did.
    void closedPortIsTheReasonOfTheNextSendOnce_data() {
        QTest::addColumn<bool>("notificationsFirst");
        QTest::newRow("taken by the notification") << true;
        QTest::newRow("taken by the send") << false;
    }
    void closedPortIsTheReasonOfTheNextSendOnce() {
        QFETCH(bool, notificationsFirst);
        auto pChannel = OpenChannel(UnusedUdpPort());
        QVERIFY(pChannel != nullptr);
        QCOMPARE(Send(*pChannel, "x"), 1);
        if (notificationsFirst) {
            QVERIFY(DeliverDueNotifications());
        }
        QCOMPARE(Send(*pChannel, "y"), 0);
        QCOMPARE(pChannel->SendError(), ECONNREFUSED);
        QCOMPARE(Send(*pChannel, "z"), 1);
        QCOMPARE(pChannel->SendError(), 0);
        QCOMPARE(m_target.Count(WM_COMM_RECEIVE), 0);
    }

    void datagramAboveTheLimitIsRefused() {
        CFd peer = UdpOnLoopback();
        auto pChannel = OpenChannel(LocalPort(peer.Get()));
        QVERIFY(pChannel != nullptr);
        QCOMPARE(Send(*pChannel, Pattern(CUdpComm::kMaxDatagram + 1)), 0);
        QCOMPARE(pChannel->SendError(), EMSGSIZE);
        QCOMPARE(Send(*pChannel, Pattern(CUdpComm::kMaxDatagram)), CUdpComm::kMaxDatagram);
        const std::optional<SDatagram> datagram = ReceiveDatagram(peer.Get());
        QVERIFY(datagram.has_value());
        QCOMPARE(datagram->bytes, Pattern(CUdpComm::kMaxDatagram));
    }

    void openAndConnectFailures_data() {
        QTest::addColumn<int>("localPort"); // -2: a port another socket holds
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("remotePort");
        QTest::addColumn<int>("error");
        QTest::newRow("local port taken") << -2 << "" << 0 << EADDRINUSE;
        QTest::newRow("local port above 65535") << 65536 << "" << 0 << EINVAL;
        QTest::newRow("remote port 0") << 0 << "127.0.0.1" << 0 << EINVAL;
        QTest::newRow("unresolvable name") << 0 << UnresolvableName() << 9 << kHostNotFound;
        QTest::newRow("IPv6 address") << 0 << "::1" << 9 << kIPv6NotSupported;
    }
    void openAndConnectFailures() {
        QFETCH(int, localPort);
        QFETCH(QString, host);
        QFETCH(int, remotePort);
        QFETCH(int, error);
        CFd other = UdpOnLoopback();
        CUdpComm channel;
        const int nLocal = localPort == -2 ? LocalPort(other.Get()) : localPort;
        if (host.isEmpty()) {
            QCOMPARE(channel.Open(nLocal), 0);
            QCOMPARE(channel.OpenError(), error);
            return;
        }
        QVERIFY(channel.Open(nLocal) != 0);
        QCOMPARE(channel.Connect(host, static_cast<UINT>(remotePort)), 0);
        QCOMPARE(channel.GetLastError(), error);
    }
};

VEXLIN_TEST_MAIN(TestUdpComm)
#include "tst_udpcomm.moc"
