#include "support/testmain.h"

#include "comm/tlscomm.h"
#include "common/messages.h"
#include "support/badtlspeer.h"
#include "support/channelsuite.h"
#include "support/socketwait.h"
#include "support/testcertificates.h"
#include "support/tlspeer.h"
#include "support/tlsserver.h"
#include "support/waitwindowanswerer.h"
#include "windowing/waitwindow.h"

#include <sys/stat.h>

#include <cerrno>

using ECert = CTestCertificates::ECert;
using EBehaviour = CBadTlsPeer::EBehaviour;
Q_DECLARE_METATYPE(CTestCertificates::ECert)
Q_DECLARE_METATYPE(CBadTlsPeer::EBehaviour)

// The TLS channel against real TLS peers on 127.0.0.1: the behaviour every channel shares, with a
// peer of the test's own; what the handshake makes of the certificates that `openssl s_server`
// presents and of peers that speak no TLS; and the ways in which a session differs from a plain
// socket (bytes that the session holds, records without bytes, its end during a send).
class CTlsCommTest : public CChannelSuite {
    Q_OBJECT
protected:
    std::unique_ptr<CCommObject> MakeConnectedChannel() override { return ConnectToPeer(false); }
    std::unique_ptr<CCommObject> MakeEchoedChannel() override { return ConnectToPeer(true); }
    void PeerWrite(const QByteArray& bytes) override { m_pPeer->Write(bytes); }
    QByteArray PeerRead(int nBytes) override { return m_pPeer->Read(nBytes); }
    void PeerClose() override { m_pPeer->Close(); }
    void PeerPause(bool bPaused) override { m_pPeer->Pause(bPaused); }

private slots:
    void initTestCase() {
        m_pCerts = std::make_unique<CTestCertificates>();
        QVERIFY(m_pCerts->IsValid());
    }
    void init() { SetUpMainWnd(); }
    void cleanup() {
        m_pPeer.reset();
        TearDownMainWnd();
    }

    void certificateIsCheckedAgainstCaAndName_data();
    void certificateIsCheckedAgainstCaAndName();
    void nameIsSentAsServerName();
    void handshakeFailureGivesItsReason_data();
    void handshakeFailureGivesItsReason();
    void silentPeerWaitsUntilCancelled();
    void unusableCaFileIsRefused_data();
    void unusableCaFileIsRefused();
    void unverifiedPeerCountsOnlyOnceAccepted();
    void bytesHeldBySessionAreNotifiedWithoutSocket();
    void recordsWithoutBytesRaiseNoDelivery();
    void undecryptableRecordEndsTheLink();
    void peerEndingDuringSendIsNotifiedAfterIt_data();
    void peerEndingDuringSendIsNotifiedAfterIt();

private:
    // A channel connected and verified through the test's CA to a fresh peer of the test's own.
    std::unique_ptr<CTlsComm> ConnectToPeer(bool bEcho, ECert cert = ECert::Valid) {
        m_pPeer = std::make_unique<CTlsPeer>(m_pCerts->File(cert), m_pCerts->KeyFile());
        m_pPeer->SetEcho(bEcho);
        auto pChannel = std::make_unique<CTlsComm>(STlsOptions{{}, m_pCerts->CaFile(), {}});
        if (m_pPeer->Port() == 0 || pChannel->Connect(QStringLiteral("127.0.0.1"),
                                                      static_cast<UINT>(m_pPeer->Port())) != 1) {
            return nullptr;
        }
        return pChannel;
    }

    std::unique_ptr<CTestCertificates> m_pCerts;
    std::unique_ptr<CTlsPeer> m_pPeer;
};

void CTlsCommTest::certificateIsCheckedAgainstCaAndName_data() {
    QTest::addColumn<ECert>("cert");
    QTest::addColumn<bool>("bTestCa");    // the test's CA, or the system's store
    QTest::addColumn<QString>("strName"); // the name checked; empty: the address
    QTest::addColumn<bool>("bAcceptFingerprint");
    QTest::addColumn<QString>("strProblem"); // empty: verified

    QTest::newRow("by the CA, for the address") << ECert::Valid << true << "" << false << "";
    QTest::newRow("by the CA, for the name given")
        << ECert::Valid << true << "vexlin.test" << false << "";
    QTest::newRow("issuer unknown to the system")
        << ECert::Valid << false << "" << false
        << "Its issuer is not a trusted certificate authority.";
    QTest::newRow("self-signed") << ECert::SelfSigned << true << "" << false
                                 << "It is self-signed.";
    QTest::newRow("expired") << ECert::Expired << true << "" << false << "It has expired.";
    QTest::newRow("for another name, checked by address")
        << ECert::WrongName << true << "" << false << "It is not valid for the address 127.0.0.1.";
    QTest::newRow("for another name, checked by name")
        << ECert::Valid << true << "other.test" << false
        << "It is not valid for the name other.test.";
    QTest::newRow("self-signed, its fingerprint accepted")
        << ECert::SelfSigned << true << "" << true << "It is self-signed.";
    QTest::newRow("expired, its fingerprint accepted")
        << ECert::Expired << true << "" << true << "It has expired.";
}

void CTlsCommTest::certificateIsCheckedAgainstCaAndName() {
    QFETCH(ECert, cert);
    QFETCH(bool, bTestCa);
    QFETCH(QString, strName);
    QFETCH(bool, bAcceptFingerprint);
    QFETCH(QString, strProblem);
    const CTlsServer server(m_pCerts->File(cert), m_pCerts->KeyFile());
    QVERIFY(server.Port() != 0);
    const QString strFingerprint = m_pCerts->Fingerprint(cert);
    // The fingerprint as a user may copy it: lower case, without colons.
    const QString strAccepted =
        bAcceptFingerprint ? strFingerprint.toLower().remove(u':') : QString();
    CTlsComm channel(STlsOptions{strName, bTestCa ? m_pCerts->CaFile() : QString(), strAccepted});

    QCOMPARE(channel.Connect(QStringLiteral("127.0.0.1"), static_cast<UINT>(server.Port())), 1);

    const STlsPeer& peer = channel.Peer();
    QCOMPARE(peer.strProblem, strProblem);
    QCOMPARE(peer.strFingerprint, strFingerprint);
    const bool bVerified = strProblem.isEmpty() || bAcceptFingerprint;
    QCOMPARE(peer.bVerified, bVerified);
    QCOMPARE(channel.m_bConnected, bVerified ? 1 : 0);
    QCOMPARE(peer.strProtocol, QStringLiteral("TLSv1.3"));
    QVERIFY2(peer.strCipher.startsWith(QLatin1String("TLS_")), qPrintable(peer.strCipher));
    QCOMPARE(channel.HandshakeFailure(), 0);
}

// The server presents another certificate to a caller that names vexlin.test in its hello.
void CTlsCommTest::nameIsSentAsServerName() {
    const CTlsServer server(m_pCerts->File(ECert::Valid), m_pCerts->KeyFile(),
                            {QStringLiteral("-servername"), QStringLiteral("vexlin.test"),
                             QStringLiteral("-cert2"), m_pCerts->File(ECert::ForName),
                             QStringLiteral("-key2"), m_pCerts->KeyFile()});
    QVERIFY(server.Port() != 0);
    // The server takes one caller at a time: each channel goes before the next connects.
    const auto presented = [&server](const QString& strName) {
        CTlsComm channel(STlsOptions{strName, {}, {}});
        const bool bShaken =
            channel.Connect(QStringLiteral("127.0.0.1"), static_cast<UINT>(server.Port())) == 1;
        return bShaken ? channel.Peer().strFingerprint : QString();
    };

    QCOMPARE(presented(QStringLiteral("vexlin.test")), m_pCerts->Fingerprint(ECert::ForName));
    QCOMPARE(presented(QString()), m_pCerts->Fingerprint(ECert::Valid));
}

void CTlsCommTest::handshakeFailureGivesItsReason_data() {
    QTest::addColumn<EBehaviour>("behaviour");
    QTest::addColumn<int>("nFailure");
    QTest::newRow("reset") << EBehaviour::Reset << int(ECONNRESET);
    QTest::newRow("closed") << EBehaviour::Close << kTlsClosedInHandshake;
    QTest::newRow("an HTTP answer") << EBehaviour::Garbage << kTlsNotTls;
}

void CTlsCommTest::handshakeFailureGivesItsReason() {
    QFETCH(EBehaviour, behaviour);
    QFETCH(int, nFailure);
    const CBadTlsPeer peer(behaviour);
    CTlsComm channel(STlsOptions{});

    QCOMPARE(channel.Connect(QStringLiteral("127.0.0.1"), static_cast<UINT>(peer.Port())), 0);

    QCOMPARE(channel.HandshakeFailure(), nFailure);
    QCOMPARE(channel.m_bConnected, 0);
    QVERIFY(DeliverDueNotifications());
    QCOMPARE(MainWnd().Messages().size(), 0);
}

// A peer that takes the connection but never answers the hello keeps the handshake waiting, in
// the connect's wait window, until the user cancels there.
void CTlsCommTest::silentPeerWaitsUntilCancelled() {
    const CBadTlsPeer peer(EBehaviour::Silent);
    CTlsComm channel(STlsOptions{});
    CWaitWindow window(nullptr, QStringLiteral("Connecting"));
    channel.SetWaitMonitor(&window);
    CWaitWindowAnswerer answerer;

    QCOMPARE(channel.Connect(QStringLiteral("127.0.0.1"), static_cast<UINT>(peer.Port())), 0);

    QVERIFY(answerer.Clicked());
    QCOMPARE(channel.HandshakeFailure(), int(ECANCELED));
    channel.SetWaitMonitor(nullptr);
}

void CTlsCommTest::unusableCaFileIsRefused_data() {
    QTest::addColumn<QString>("strFile"); // in the certificates' folder
    QTest::addColumn<QString>("strReason");
    QTest::newRow("missing") << "missing.pem"
                             << "No such file or directory";
    QTest::newRow("no certificate in it") << "ext.cnf"
                                          << "it holds no certificate in PEM form";
    QTest::newRow("a named pipe") << "pipe.pem"
                                  << "Not a regular file";
}

void CTlsCommTest::unusableCaFileIsRefused() {
    QFETCH(QString, strFile);
    QFETCH(QString, strReason);
    const QString strPath = m_pCerts->Path(strFile);
    if (strFile == QLatin1String("pipe.pem")) {
        QVERIFY(::mkfifo(QFile::encodeName(strPath).constData(), 0600) == 0 || errno == EEXIST);
    }
    const CTlsServer server(m_pCerts->File(ECert::Valid), m_pCerts->KeyFile());
    CTlsComm channel(STlsOptions{{}, strPath, {}});

    QCOMPARE(channel.Connect(QStringLiteral("127.0.0.1"), static_cast<UINT>(server.Port())), 0);

    QCOMPARE(channel.HandshakeFailure(), kTlsCaFileUnusable);
    QCOMPARE(channel.HandshakeFailureDetail(), QStringLiteral("%1: %2").arg(strPath, strReason));
}

// What the peer sends before its unverified certificate is accepted waits, and comes once it is.
void CTlsCommTest::unverifiedPeerCountsOnlyOnceAccepted() {
    m_pPeer = std::make_unique<CTlsPeer>(m_pCerts->File(ECert::SelfSigned), m_pCerts->KeyFile());
    CTlsComm channel(STlsOptions{});
    CPumpLog log;
    PumpOnReceive(channel, log);
    QCOMPARE(channel.Connect(QStringLiteral("127.0.0.1"), static_cast<UINT>(m_pPeer->Port())), 1);
    QCOMPARE(channel.m_bConnected, 0);
    QTRY_VERIFY_WITH_TIMEOUT(m_pPeer->HandshakeDone(), kTimeoutMs);

    m_pPeer->Write(QByteArray("early words"));
    QVERIFY(DeliverDueNotifications());
    QCOMPARE(MainWnd().Messages().size(), 0);
    QCOMPARE(channel.Send("x", 1), 0);
    QCOMPARE(channel.SendError(), int(ENOTCONN));

    channel.AcceptPeer();

    QCOMPARE(channel.m_bConnected, 1);
    QTRY_COMPARE_WITH_TIMEOUT(log.received, QByteArray("early words"), kTimeoutMs);
    QCOMPARE(channel.Send("x", 1), 1);
    QCOMPARE(m_pPeer->Read(1), QByteArray("x"));
}

// A window that reads only a little each time leaves the rest of a record in the session, where
// no socket notification announces it: the channel announces it itself.
void CTlsCommTest::bytesHeldBySessionAreNotifiedWithoutSocket() {
    const std::unique_ptr<CTlsComm> pChannel = ConnectToPeer(false);
    QVERIFY(pChannel);
    constexpr int kStep = 100;
    QByteArray received;
    int nDeliveries = 0;
    MainWnd().m_onMessage = [&](UINT nMsg, WPARAM, LPARAM) -> LRESULT {
        if (nMsg == WM_COMM_RECEIVE) {
            char bytes[kStep];
            received.append(bytes, pChannel->Receive(bytes, kStep));
            ++nDeliveries;
        }
        return 1;
    };
    const QByteArray record = CountingBytes(16 * 1024);

    PeerWrite(record);

    QTRY_COMPARE_WITH_TIMEOUT(received.size(), record.size(), kTimeoutMs);
    QVERIFY(received == record);
    QCOMPARE(nDeliveries, record.size() / kStep + 1);
}

// A TLS 1.3 server sends session tickets after the handshake: records with no bytes for the
// window, which announce nothing.
void CTlsCommTest::recordsWithoutBytesRaiseNoDelivery() {
    const std::unique_ptr<CTlsComm> pChannel = ConnectToPeer(false);
    QVERIFY(pChannel);
    CPumpLog log;
    PumpOnReceive(*pChannel, log);
    QTRY_VERIFY_WITH_TIMEOUT(m_pPeer->HandshakeDone(), kTimeoutMs);
    QVERIFY(DeliverDueNotifications());

    PeerWrite(QByteArray("first"));

    QTRY_COMPARE_WITH_TIMEOUT(log.received, QByteArray("first"), kTimeoutMs);
    QCOMPARE(log.deliveries.size(), 1);
    QCOMPARE(log.deliveries.front().front(), 5);
}

// A record that does not decrypt (garbage in the stream) ends the session: the link closes once,
// after the bytes that came before it, and sends no more.
void CTlsCommTest::undecryptableRecordEndsTheLink() {
    const std::unique_ptr<CTlsComm> pChannel = ConnectToPeer(false);
    QVERIFY(pChannel);
    CPumpLog log;
    PumpOnReceive(*pChannel, log);
    PeerWrite(QByteArray("good"));
    QTRY_COMPARE_WITH_TIMEOUT(log.received, QByteArray("good"), kTimeoutMs);

    // An application-data record of TLS 1.2 and later, with bytes that no key made.
    m_pPeer->WriteRaw(QByteArray("\x17\x03\x03\x00\x20") + QByteArray(32, '\x5a'));

    QTRY_COMPARE_WITH_TIMEOUT(MainWnd().Count(WM_COMM_CLOSE), 1, kTimeoutMs);
    QCOMPARE(log.received, QByteArray("good"));
    QCOMPARE(pChannel->m_bConnected, 0);
    QCOMPARE(pChannel->Send("x", 1), 0);
    QCOMPARE(pChannel->SendError(), int(EPIPE));
    QVERIFY(DeliverDueNotifications());
    QCOMPARE(MainWnd().Count(WM_COMM_CLOSE), 1);
}

void CTlsCommTest::peerEndingDuringSendIsNotifiedAfterIt_data() {
    QTest::addColumn<bool>("bReset");
    QTest::newRow("reset") << true;
    QTest::newRow("session ended") << false;
}

// The peer ends the link after a part of a large send: the send ends short with the reason (the
// peer, which did not read all, resets the connection either way), never with SIGPIPE, and the
// close is notified once, after the send has returned.
void CTlsCommTest::peerEndingDuringSendIsNotifiedAfterIt() {
    QFETCH(bool, bReset);
    constexpr int kEndAfter = 1024 * 1024;
    std::unique_ptr<CCommObject> pChannel = ConnectToPeer(false);
    QVERIFY(pChannel);
    m_pPeer->CloseAfter(kEndAfter, bReset);
    CPumpLog log;

    const SEndedSend ended = SendWhilePeerEnds(pChannel, log);

    QVERIFY2(ended.nSent >= kEndAfter && ended.nSent < kEchoedBytes,
             qPrintable(QString::number(ended.nSent)));
    QVERIFY2(ended.nError == ECONNRESET || ended.nError == EPIPE,
             qPrintable(QString::number(ended.nError)));
    QCOMPARE(ended.nClosesDuringSend, 0);
    QCOMPARE(ended.nCloses, 1);
    QVERIFY(!pChannel);
}

VEXLIN_TEST_MAIN(CTlsCommTest)
#include "tst_tlscomm.moc"
