#include "support/testmain.h"

#include "check/checkargs.h"
#include "support/badtlspeer.h"
#include "support/testcertificates.h"
#include "support/tlsserver.h"

#include <QProcess>

#include <memory>
#include <optional>

using ECert = CTestCertificates::ECert;
using EBehaviour = CBadTlsPeer::EBehaviour;
// Qt Test keeps column values in QVariants, so both enums must be known to the meta-type system
// before addColumn and QFETCH can use them. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(CTestCertificates::ECert)
Q_DECLARE_METATYPE(CBadTlsPeer::EBehaviour)

namespace {

// What one run left behind. nExit stays -1 unless the program ended by itself, so a hang or a
// crash cannot be taken for one of the expected codes 0, 2 or 64.
struct SRun {
    int nExit = -1;
    QStringList out;
    QString err;
};

// Blocks until the program ends; QProcess collects both output channels meanwhile, so they can be
// read in full afterwards.
SRun RunCheck(const QStringList& args) {
    QProcess process;
    process.start(QStringLiteral(VEXLIN_BINARY), QStringList{QStringLiteral("check")} + args);
    SRun run;
    // False after 60 seconds, and also when the program could not be started. The second wait lets
    // the killed child end before QProcess is destroyed.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // exitCode() means something only after a normal exit; a crash is mapped to -1.
    run.nExit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Skipping empty parts drops the piece after the final line break: "a\nPASS\n" gives two
    // entries, not three. Blank lines in the output therefore go unnoticed.
    run.out = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The steps that `openssl s_server -rev` passes: it answers a line with the line reversed.
QStringList ReversedLine() {
    // The doubled backslash hands the program a backslash and an n as two characters, not a line
    // break.
    return {QStringLiteral("--send-text"), QStringLiteral("abc\\n"),
            QStringLiteral("--expect-text"), QStringLiteral("cba\\n")};
}

} // namespace

// `vexlin check --tcp ... --tls` as the real program, against `openssl s_server` with certificates
// made for the test and against peers that speak no TLS: the link is made only for a certificate
// that verifies or is the one accepted, and every failure says why.
class TestCheckTls : public QObject {
    Q_OBJECT

private slots:
    // A failed check here makes Qt Test skip the test functions, so they can use m_pCerts without
    // testing it.
    void initTestCase() {
        m_pCerts = std::make_unique<CTestCertificates>();
        QVERIFY(m_pCerts->IsValid());
    }

    void tlsOptionsAreParsed();
    void tlsOptionsOutOfPlaceAreUsageErrors_data();
    void tlsOptionsOutOfPlaceAreUsageErrors();
    void runPassesOnlyForATrustedCertificate_data();
    void runPassesOnlyForATrustedCertificate();
    void peerWithoutTlsFailsTheLink_data();
    void peerWithoutTlsFailsTheLink();
    void unusableCaFileFailsTheLink();

private:
    std::unique_ptr<CTestCertificates> m_pCerts;
};

void TestCheckTls::tlsOptionsAreParsed() {
    // Mixes both spellings, "--option=value" and "--option value", so that each is parsed at least
    // once.
    const auto parsed = ParseCheckArgs(
        {QStringLiteral("--tcp"), QStringLiteral("device.local:8883"), QStringLiteral("--tls"),
         QStringLiteral("--tls-ca=ca.pem"), QStringLiteral("--tls-name"),
         QStringLiteral("broker.example"), QStringLiteral("--tls-fingerprint"), QString(64, u'a'),
         QStringLiteral("--send-text"), QStringLiteral("x")});
    // Must come before std::get, which throws when the variant holds the other alternative.
    QVERIFY(std::holds_alternative<SCheckArgs>(parsed));
    const SCheckArgs& args = std::get<SCheckArgs>(parsed);
    QVERIFY(args.bTls);
    QCOMPARE(args.link.strHost, QStringLiteral("device.local"));
    QCOMPARE(args.tls.strCaFile, QStringLiteral("ca.pem"));
    QCOMPARE(args.tls.strName, QStringLiteral("broker.example"));
    // The 64 lower-case digits come back as 32 upper-case pairs joined by colons: 31 times "AA:"
    // and a last "AA".
    QCOMPARE(args.tls.strFingerprint, QStringLiteral("AA:").repeated(31) + QStringLiteral("AA"));
}

void TestCheckTls::tlsOptionsOutOfPlaceAreUsageErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("strReason");
    const QString tcp = QStringLiteral("--tcp=127.0.0.1:1");
    QTest::newRow("on a listener")
        << QStringList{"--listen", "7000", "--tls"} << "--tls needs --tcp";
    QTest::newRow("on a serial port")
        << QStringList{"--serial", "/dev/ttyS0", "--tls"} << "--tls needs --tcp";
    QTest::newRow("with a value") << QStringList{tcp, "--tls=yes"} << "--tls takes no value";
    QTest::newRow("a CA without --tls") << QStringList{tcp, "--tls-ca", "ca.pem"}
                                        << "--tls-ca, --tls-fingerprint and --tls-name need --tls";
    QTest::newRow("a name without --tls")
        << QStringList{tcp, "--tls-name=broker"}
        << "--tls-ca, --tls-fingerprint and --tls-name need --tls";
    QTest::newRow("a short fingerprint")
        << QStringList{tcp, "--tls", "--tls-fingerprint", "AB:CD"}
        << "--tls-fingerprint needs a SHA-256 fingerprint of 64 hex digits, not \"AB:CD\"";
    // The length is right and the digits are wrong, so this row exercises the digit check, where
    // the row above exercises the length.
    QTest::newRow("a fingerprint that is no hex")
        << QStringList{tcp, "--tls", "--tls-fingerprint", QString(64, u'g')}
        << QStringLiteral("--tls-fingerprint needs a SHA-256 fingerprint of 64 hex digits, not "
                          "\"%1\"")
               .arg(QString(64, u'g'));
    QTest::newRow("an empty CA") << QStringList{tcp, "--tls", "--tls-ca="}
                                 << "--tls-ca needs a value";
}

void TestCheckTls::tlsOptionsOutOfPlaceAreUsageErrors() {
    QFETCH(QStringList, args);
    QFETCH(QString, strReason);
    // A step is added to each row so that the TLS option is what is left to complain about.
    const SRun run =
        RunCheck(args + QStringList{QStringLiteral("--send-text"), QStringLiteral("x")});
    QCOMPARE(run.nExit, 64);
    QVERIFY(run.out.isEmpty());
    // Compares just the first line, its line break included; more text may follow it.
    QVERIFY2(run.err.startsWith(QStringLiteral("vexlin: %1\n").arg(strReason)),
             qPrintable(run.err));
}

void TestCheckTls::runPassesOnlyForATrustedCertificate_data() {
    QTest::addColumn<ECert>("cert");
    QTest::addColumn<QStringList>("options"); // %CA: the test's CA file; %FP: the certificate's
    QTest::addColumn<QString>("strProblem");  // empty: the run passes
    const QString ca = QStringLiteral("--tls-ca=%CA");
    QTest::newRow("verified by the CA") << ECert::Valid << QStringList{ca} << "";
    QTest::newRow("verified by the CA and the name")
        << ECert::Valid << QStringList{ca, "--tls-name", "vexlin.test"} << "";
    QTest::newRow("issuer not in the system's store")
        << ECert::Valid << QStringList{} << "Its issuer is not a trusted certificate authority.";
    QTest::newRow("self-signed") << ECert::SelfSigned << QStringList{} << "It is self-signed.";
    QTest::newRow("self-signed, its fingerprint given")
        << ECert::SelfSigned << QStringList{"--tls-fingerprint", "%FP"} << "";
    QTest::newRow("self-signed, another's fingerprint given")
        << ECert::SelfSigned << QStringList{"--tls-fingerprint", QString(64, u'0')}
        << "It is self-signed.";
    QTest::newRow("expired") << ECert::Expired << QStringList{ca} << "It has expired.";
    // Without --tls-name the certificate is checked against the host given to --tcp, here
    // 127.0.0.1.
    QTest::newRow("for another name")
        << ECert::WrongName << QStringList{ca} << "It is not valid for the address 127.0.0.1.";
    QTest::newRow("checked for another name")
        << ECert::Valid << QStringList{ca, "--tls-name=other.test"}
        << "It is not valid for the name other.test.";
}

void TestCheckTls::runPassesOnlyForATrustedCertificate() {
    QFETCH(ECert, cert);
    QFETCH(QStringList, options);
    QFETCH(QString, strProblem);
    // A local object, so the server lives until the function returns and outlasts the run.
    const CTlsServer server(m_pCerts->File(cert), m_pCerts->KeyFile());
    QVERIFY(server.Port() != 0);
    const QString strFingerprint = m_pCerts->Fingerprint(cert);
    // Replaces inside each string, so "--tls-ca=%CA" keeps its option name; rows without a mark
    // stay as they are.
    options.replaceInStrings(QStringLiteral("%CA"), m_pCerts->CaFile());
    // As a user may copy it: lower case, without colons.
    options.replaceInStrings(QStringLiteral("%FP"), strFingerprint.toLower().remove(u':'));
    const QString strLink = QStringLiteral("127.0.0.1:%1").arg(server.Port());

    const SRun run =
        RunCheck(QStringList{QStringLiteral("--tcp"), strLink, QStringLiteral("--tls")} + options +
                 ReversedLine());

    if (strProblem.isEmpty()) {
        QCOMPARE(run.nExit, 0);
        QCOMPARE(run.out.size(), 3);
        QCOMPARE(run.out.last(), QStringLiteral("PASS"));
        return;
    }
    QCOMPARE(run.nExit, 2);
    // Comparing the whole list also proves that no step is reported after the link has failed. The
    // fingerprint is expected as Fingerprint returned it, whatever form the options used.
    QCOMPARE(run.out, QStringList({QStringLiteral(
                                       "FAIL link: cannot connect to %1: the certificate could not "
                                       "be verified. %2 SHA-256 fingerprint: %3")
                                       .arg(strLink, strProblem, strFingerprint),
                                   QStringLiteral("FAIL")}));
}

void TestCheckTls::peerWithoutTlsFailsTheLink_data() {
    QTest::addColumn<EBehaviour>("behaviour");
    QTest::addColumn<QString>("strReason");
    QTest::newRow("reset") << EBehaviour::Reset
                           << "The peer reset the connection during the TLS handshake";
    QTest::newRow("closed") << EBehaviour::Close
                            << "The peer closed the connection during the TLS handshake";
    QTest::newRow("an HTTP answer") << EBehaviour::Garbage << "The peer does not answer in TLS";
    // The 0.5 comes from the --timeout that the test function passes; change the two together.
    QTest::newRow("silent") << EBehaviour::Silent << "no answer within 0.5 s";
}

void TestCheckTls::peerWithoutTlsFailsTheLink() {
    QFETCH(EBehaviour, behaviour);
    QFETCH(QString, strReason);
    const CBadTlsPeer peer(behaviour);
    const QString strLink = QStringLiteral("127.0.0.1:%1").arg(peer.Port());

    const SRun run = RunCheck(QStringList{QStringLiteral("--tcp"), strLink, QStringLiteral("--tls"),
                                          QStringLiteral("--timeout=0.5")} +
                              ReversedLine());

    QCOMPARE(run.nExit, 2);
    QCOMPARE(
        run.out,
        QStringList({QStringLiteral("FAIL link: cannot connect to %1: %2").arg(strLink, strReason),
                     QStringLiteral("FAIL")}));
}

void TestCheckTls::unusableCaFileFailsTheLink() {
    const CTlsServer server(m_pCerts->File(ECert::Valid), m_pCerts->KeyFile());
    QVERIFY(server.Port() != 0);
    const QString strLink = QStringLiteral("127.0.0.1:%1").arg(server.Port());
    // Only a path inside the test's own directory: nothing here creates the file.
    const QString strMissing = m_pCerts->Path(QStringLiteral("missing.pem"));

    const SRun run = RunCheck(QStringList{QStringLiteral("--tcp"), strLink, QStringLiteral("--tls"),
                                          QStringLiteral("--tls-ca"), strMissing} +
                              ReversedLine());

    QCOMPARE(run.nExit, 2);
    // value(0) yields an empty string for an empty list, so a run without output fails the
    // comparison instead of reading out of bounds.
    QCOMPARE(run.out.value(0), QStringLiteral("FAIL link: cannot connect to %1: The CA file cannot "
                                              "be used: %2: No such file or directory")
                                   .arg(strLink, strMissing));
}

VEXLIN_TEST_MAIN(TestCheckTls)
#include "tst_checktls.moc"
