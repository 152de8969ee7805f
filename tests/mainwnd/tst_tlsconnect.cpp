/*
 * Drives the main window through TLS connects and checks what the user is left with: the message
 * boxes, the title, the link object and the stored trust. The connecting tests start a peer, say
 * beforehand how boxes or the wait window are to be answered, then call ConnectTls, which fills
 * g_settings and runs the window's own connect. Boxes are answered and recorded during that call,
 * so the checks follow it directly; only bytes over the link are waited for. The certificates are
 * made once for all tests, while the store, the application object and the window are new for
 * each.
 */
#include "support/testmain.h"

#include "mainwnd/sheetfixture.h"

#include "app/vexlinapp.h"
#include "common/bytebuffer.h"
#include "mainwnd/persistedsettings.h"
#include "resources/resource.h"
#include "support/badtlspeer.h"
#include "support/programstore.h"
#include "support/testcertificates.h"
#include "support/tlsserver.h"
#include "support/waitwindowanswerer.h"

#include <QAbstractButton>
#include <QDir>
#include <QRegularExpression>
#include <QScopeGuard>

#include <memory>

using ECert = CTestCertificates::ECert;
using EBehaviour = CBadTlsPeer::EBehaviour;
// The data tables below carry these two enums as columns, which needs them known as metatypes. The
// macro has to stand at global scope, hence before the unnamed namespace.
Q_DECLARE_METATYPE(CTestCertificates::ECert)
Q_DECLARE_METATYPE(CBadTlsPeer::EBehaviour)

namespace {

const QString kConnected = QStringLiteral("Connected to remote system");
// The box text is the same for each failure tested here; what went wrong stands in the box's
// detail.
const QString kFailed = QStringLiteral("Not able to connect to remote system");

QString TrustQuestion() {
    return QStringLiteral("The certificate of 127.0.0.1 could not be verified.");
}

QString TrustedEntry(int nPort) {
    return QStringLiteral("Trusted Certificates/127.0.0.1:%1").arg(nPort);
}

} // namespace

// TCP/IP Active with Use TLS, in the main window, against `openssl s_server` with certificates
// made for the test (the system's CA store is the test's CA, through SSL_CERT_FILE) and peers
// that speak no TLS: the check box, the handshake in the connect's wait, the Connected box with
// the session's parameters, the box that asks to trust a certificate that cannot be verified, and
// the trust that is stored and used on later connects.
class TestTlsConnect : public QObject, public CSheetTest {
    Q_OBJECT

private:
    // Writes g_settings directly, past the settings page, so the state of the page's check box
    // plays no part. What is to answer the boxes or the wait window must be set up before this
    // call.
    void ConnectTls(int nPort) {
        g_settings.ConnectionType = static_cast<int>(ID_CONNECT_TCP_ACTIVE);
        g_settings.Machine = "127.0.0.1";
        g_settings.Port = std::to_string(nPort);
        g_settings.Tls = 1;
        Sheet().OnSystemConnect();
    }
    // The null test comes first because the link object is gone while there is no connection.
    [[nodiscard]] bool IsConnected() {
        return Sheet().m_pCommObject != nullptr && Sheet().m_pCommObject->m_bConnected == 1 &&
               Sheet().Title() == QStringLiteral("Vexlin - [ Connected ]");
    }
    // A failing QCOMPARE returns from this helper only: the test is marked as failed, but its
    // caller runs on. The same holds for the other Check helpers.
    void CheckNotConnected() {
        QCOMPARE(Sheet().m_pCommObject, nullptr);
        QCOMPARE(Sheet().Title(), QStringLiteral("Vexlin - [ Not Connected ]"));
    }
    // The peer answers the line reversed, through the window's link.
    void CheckLineIsAnswered() {
        CByteBuffer bytes = ToBuffer(QByteArray("ping\n"));
        // Four letters and the newline make the 5 bytes that must be taken.
        QCOMPARE(Sheet().Transmit(&bytes), std::uint32_t(5));
        // Compares all that the window has received, so this works once per window, before other
        // data has come in. The newline stays at the end: "ping\n" returns as "gnip\n".
        QTRY_COMPARE_WITH_TIMEOUT(Sheet().Received(), QByteArray("gnip\n"), 20000);
    }
    void CheckTrustBox(const SeenMessageBox& box, const QString& strProblem,
                       const QString& strFingerprint) {
        QCOMPARE(box.text, TrustQuestion());
        QCOMPARE(box.caption, QStringLiteral("TLS"));
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.owner.data(), static_cast<QWidget*>(&Sheet()));
        QCOMPARE(box.detail,
                 QStringLiteral("%1\nSHA-256 fingerprint: %2").arg(strProblem, strFingerprint));
        // Sorted in a copy, so that the order in which the box lists its buttons does not matter.
        QStringList buttons = box.buttons;
        buttons.sort();
        QCOMPARE(buttons, QStringList({QStringLiteral("Cancel"), QStringLiteral("Trust")}));
    }
    void CheckConnectedBox(const SeenMessageBox& box) {
        QCOMPARE(box.text, kConnected);
        QCOMPARE(box.caption, QStringLiteral("Success!"));
        QCOMPARE(box.icon, QMessageBox::Information);
        // The cipher depends on what both ends agree on, so only its form is fixed:
        // TLS_AES_256_GCM_SHA384 matches, while a session of an older protocol version fails at
        // "TLSv1\.3".
        const QRegularExpression parameters(
            QStringLiteral("^Protocol TLSv1\\.3, cipher TLS_[A-Z0-9_]+\\.$"));
        QVERIFY2(parameters.match(box.detail).hasMatch(), qPrintable(box.detail));
    }

private slots:
    // Runs once, before the first init. If the certificates cannot be made, QVERIFY fails here and
    // QTest runs none of the tests.
    void initTestCase() {
        m_pCerts = std::make_unique<CTestCertificates>();
        QVERIFY(m_pCerts->IsValid());
        // The system's CA store, as OpenSSL finds it, is the test's CA.
        qputenv("SSL_CERT_FILE", QFile::encodeName(m_pCerts->CaFile()));
    }
    void init() {
        // Emptied before the application and the window exist, so that neither settings nor trust
        // from an earlier test or data row reach them.
        ProgramStore().clear();
        m_pApp = std::make_unique<CVexlinApp>();
        m_pApp->SetRegistryKey(QStringLiteral("Quorvane Systems"));
        ShowSheet();
    }
    // Also runs after a failed test. The window goes before the application object, the reverse of
    // init.
    void cleanup() {
        CloseSheet();
        m_pApp.reset();
    }

    void useTlsStandsBesidePortForTcpActiveOnly();
    void useTlsIsStoredAsTls();
    void verifiedCertificateConnectsWithItsParameters();
    // QTest pairs the two by name: the _data slot fills the table, and its namesake runs once per
    // row, with init and cleanup around each.
    void unverifiedCertificateCancelledMakesNoLink_data();
    void unverifiedCertificateCancelledMakesNoLink();
    void trustedCertificateIsTakenSilentlyUntilItChanges();
    void trustThatCannotBeSavedSaysSoAndConnects();
    void handshakeFailureShowsItsReason_data();
    void handshakeFailureShowsItsReason();
    void silentPeerIsCancelledInTheConnectWait();

private:
    std::unique_ptr<CTestCertificates> m_pCerts;
    std::unique_ptr<CVexlinApp> m_pApp;
};

void TestTlsConnect::useTlsStandsBesidePortForTcpActiveOnly() {
    CPropPg5& page = Sheet().ConnectSettingsPage();
    auto* pTls = qobject_cast<QAbstractButton*>(page.GetDlgItem(IDC_TLS));
    QWidget* pPort = page.GetDlgItem(IDC_PORT);
    QVERIFY(pTls != nullptr && pPort != nullptr);
    QCOMPARE(pTls->text(), QStringLiteral("Use TLS"));
    QVERIFY(pTls->isCheckable());
    QVERIFY(!pTls->isChecked());
    // On the Port's line, right of it, within the group of the remote end.
    const QRect port = pPort->geometry();
    // Both rectangles are relative to the parent widget, so they compare only because the parents
    // are the same, as checked below. The vertical test asks for overlap, not equal edges: 103 to
    // 119 beside 100 to 121 passes.
    const QRect tls = pTls->geometry();
    QVERIFY(tls.left() > port.right());
    QVERIFY(tls.top() < port.bottom() && tls.bottom() > port.top());
    QCOMPARE(pTls->parentWidget(), pPort->parentWidget());

    // TCP active comes last, so the box must become enabled again after three types that disabled
    // it.
    const std::pair<UINT, bool> types[] = {{ID_CONNECT_TCP_PASSIVE, false},
                                           {ID_CONNECT_ASYNC_SERIAL, false},
                                           {ID_CONNECT_UDP, false},
                                           {ID_CONNECT_TCP_ACTIVE, true}};
    for (const auto& [nType, bEnabled] : types) {
        page.SetConnectType(static_cast<int>(nType));
        QCOMPARE(pTls->isEnabled(), bEnabled);
    }
}

// Clicked on the page, it is stored by Update Registry as "TLS", and read back at the next start.
void TestTlsConnect::useTlsIsStoredAsTls() {
    auto* pTls = qobject_cast<QAbstractButton*>(Sheet().ConnectSettingsPage().GetDlgItem(IDC_TLS));
    QVERIFY(pTls != nullptr);
    QTest::mouseClick(pTls, Qt::LeftButton);

    SendCommand(Sheet(), ID_UPDATE_REGISTRY);

    QCOMPARE(ProgramStore().value(QStringLiteral("App Info/TLS")).toInt(), 1);
    // A separate Settings object, so that the 1 comes from the store and not from what the click
    // left in g_settings.
    Settings next;
    LoadPersistedSettings(*m_pApp, next);
    QCOMPARE(next.Tls, 1);
    CloseSheet();
    // Kept in m_pSheet so that Sheet() and cleanup work on the new window. The button is looked up
    // again because the old pointer belonged to the closed one.
    m_pSheet = ShowMainWindow(next);
    pTls = qobject_cast<QAbstractButton*>(Sheet().ConnectSettingsPage().GetDlgItem(IDC_TLS));
    QVERIFY(pTls->isChecked());
}

void TestTlsConnect::verifiedCertificateConnectsWithItsParameters() {
    const CTlsServer server(m_pCerts->File(ECert::Valid), m_pCerts->KeyFile());
    QVERIFY(server.Port() != 0);

    ConnectTls(server.Port());

    // A single box means that no trust question came before the Connected box.
    QCOMPARE(Boxes().Count(), 1);
    CheckConnectedBox(Boxes().Last());
    QVERIFY(IsConnected());
    CheckLineIsAnswered();
    QVERIFY(ProgramStore().allKeys().filter(QStringLiteral("Trusted Certificates")).isEmpty());
}

void TestTlsConnect::unverifiedCertificateCancelledMakesNoLink_data() {
    // The problem text is the first line of the box's detail; the fingerprint of the row's
    // certificate follows on the second.
    QTest::addColumn<ECert>("cert");
    QTest::addColumn<QString>("strProblem");
    QTest::newRow("self-signed") << ECert::SelfSigned << "It is self-signed.";
    QTest::newRow("expired") << ECert::Expired << "It has expired.";
    QTest::newRow("for another name")
        << ECert::WrongName << "It is not valid for the address 127.0.0.1.";
}

// The box asks; Cancel, Escape or closing it make no link and trust nothing.
void TestTlsConnect::unverifiedCertificateCancelledMakesNoLink() {
    QFETCH(ECert, cert);
    QFETCH(QString, strProblem);
    const CTlsServer server(m_pCerts->File(cert), m_pCerts->KeyFile());
    QVERIFY(server.Port() != 0);

    ConnectTls(server.Port());

    // Refusing is not reported as a failed connect: the question stays the only box.
    QCOMPARE(Boxes().Count(), 1);
    CheckTrustBox(Boxes().Last(), strProblem, m_pCerts->Fingerprint(cert));
    CheckNotConnected();
    QVERIFY(!ProgramStore().contains(TrustedEntry(server.Port())));
}

// Trust stores the fingerprint for the host and port and connects; the next connect takes that
// certificate without asking; once the server shows another one, the window asks again.
void TestTlsConnect::trustedCertificateIsTakenSilentlyUntilItChanges() {
    auto pServer =
        std::make_unique<CTlsServer>(m_pCerts->File(ECert::SelfSigned), m_pCerts->KeyFile());
    const int nPort = pServer->Port();
    QVERIFY(nPort != 0);
    const QString strFingerprint = m_pCerts->Fingerprint(ECert::SelfSigned);
    Boxes().Press(QStringLiteral("Trust"));

    ConnectTls(nPort);

    QCOMPARE(Boxes().Count(), 2);
    CheckTrustBox(Boxes().Seen().at(0), QStringLiteral("It is self-signed."), strFingerprint);
    CheckConnectedBox(Boxes().Last());
    QCOMPARE(ProgramStore().value(TrustedEntry(nPort)).toString(), strFingerprint);
    QVERIFY(IsConnected());
    CheckLineIsAnswered();

    Sheet().OnSystemDisconnect();
    // Counting starts anew, so the one box expected below shows that the question was not asked
    // again.
    Boxes().Reset();
    Boxes().Press(QString());
    ConnectTls(nPort);

    QCOMPARE(Boxes().Count(), 1);
    CheckConnectedBox(Boxes().Last());
    QVERIFY(IsConnected());

    Sheet().OnSystemDisconnect();
    // The old server must release the port before the new one is constructed on it. The same port
    // is needed because the trust is looked up by host and port.
    pServer.reset();
    pServer = std::make_unique<CTlsServer>(m_pCerts->File(ECert::OtherSelfSigned),
                                           m_pCerts->KeyFile(), QStringList(), nPort);
    QCOMPARE(pServer->Port(), nPort);
    Boxes().Reset();
    ConnectTls(nPort);

    QCOMPARE(Boxes().Count(), 1);
    CheckTrustBox(Boxes().Last(), QStringLiteral("It is self-signed."),
                  m_pCerts->Fingerprint(ECert::OtherSelfSigned));
    CheckNotConnected();
    // The refused certificate has not replaced the stored fingerprint.
    QCOMPARE(ProgramStore().value(TrustedEntry(nPort)).toString(), strFingerprint);
}

// The store refuses the trust: the user is told, and this connect goes on as trusted.
void TestTlsConnect::trustThatCannotBeSavedSaysSoAndConnects() {
    const CTlsServer server(m_pCerts->File(ECert::SelfSigned), m_pCerts->KeyFile());
    QVERIFY(server.Port() != 0);
    const QString strFile = ProgramStore().fileName();
    // Set up before the file is replaced, so the directory is removed even if a check returns
    // early, and the path is free again before cleanup and the next init.
    const auto unblock = qScopeGuard([&strFile] { QDir().rmdir(strFile); });
    // A directory in the file's place makes writing fail whatever rights the user has, which
    // permission bits would not do for root. The file has to exist, as remove returns false
    // otherwise.
    QVERIFY(QFile::remove(strFile) && QDir().mkpath(strFile));
    Boxes().Press(QStringLiteral("Trust"));

    ConnectTls(server.Port());

    QCOMPARE(Boxes().Texts(), QStringList({TrustQuestion(),
                                           QStringLiteral("The trusted certificate could not be "
                                                          "saved."),
                                           kConnected}));
    const SeenMessageBox& saved = Boxes().Seen().at(1);
    QCOMPARE(saved.caption, QStringLiteral("TLS"));
    QCOMPARE(saved.icon, QMessageBox::Warning);
    QCOMPARE(saved.detail,
             QStringLiteral("The file \"%1\" could not be written: Is a directory.").arg(strFile));
    QVERIFY(IsConnected());
}

void TestTlsConnect::handshakeFailureShowsItsReason_data() {
    QTest::addColumn<EBehaviour>("behaviour");
    QTest::addColumn<QString>("strReason");
    QTest::newRow("reset") << EBehaviour::Reset
                           << "The peer reset the connection during the TLS handshake.";
    QTest::newRow("closed") << EBehaviour::Close
                            << "The peer closed the connection during the TLS handshake.";
    QTest::newRow("an HTTP answer") << EBehaviour::Garbage << "The peer does not answer in TLS.";
}

void TestTlsConnect::handshakeFailureShowsItsReason() {
    QFETCH(EBehaviour, behaviour);
    QFETCH(QString, strReason);
    const CBadTlsPeer peer(behaviour);

    ConnectTls(peer.Port());

    CheckLastBox(kFailed, QStringLiteral("Failed!"), QMessageBox::Warning);
    // The handshake ends before there is a certificate to ask about, so no trust question appears.
    QCOMPARE(Boxes().Count(), 1);
    QCOMPARE(Boxes().Last().detail, strReason);
    CheckNotConnected();
}

// A peer that takes the connection and never answers the hello: the handshake waits in the
// connect's wait window, whose Cancel ends it.
void TestTlsConnect::silentPeerIsCancelledInTheConnectWait() {
    const CBadTlsPeer peer(EBehaviour::Silent);
    // Must exist before the connect, which does not return until the wait window is cancelled.
    CWaitWindowAnswerer answerer;

    ConnectTls(peer.Port());

    QVERIFY(answerer.Clicked());
    QCOMPARE(answerer.Texts(),
             QStringList{QStringLiteral("Connecting to 127.0.0.1:%1").arg(peer.Port())});
    CheckLastBox(kFailed, QStringLiteral("Failed!"), QMessageBox::Warning);
    QCOMPARE(Boxes().Last().detail, QStringLiteral("Cancelled"));
    CheckNotConnected();
}

// The class with Q_OBJECT is defined in this source file, so moc's output is included after it,
// where the full definition is known.
VEXLIN_TEST_MAIN(TestTlsConnect)
#include "tst_tlsconnect.moc"
