/*
 * Builds a small certificate authority by running openssl step by step while the object is
 * constructed. Make writes the extension file, creates the CA, then one leaf key with three
 * requests, and finally signs one certificate for each row of kLeaves. Each step reads files that
 * earlier ones left in the temporary folder, so their order matters, and the first failure stops
 * the chain and leaves m_bValid false. File and Fingerprint look up the same table to find a
 * certificate's file.
 */
#include "support/testcertificates.h"

#include "support/testfiles.h"

#include <QProcess>

#include <array>
#include <initializer_list>

namespace {

using ECert = CTestCertificates::ECert;

// Each leaf: its file, the request it signs (its subject), the extensions (its names), who signs
// it, for how many days (-1: it ended yesterday), and its serial number.
struct SLeaf {
    ECert cert;
    const char* pszFile;
    const char* pszRequest;
    // The name of a section in kExtensions, not a host name.
    const char* pszNames;
    // False means signed with leaf.key, the leaf's own key.
    bool bByCa;
    const char* pszDays;
    const char* pszSerial;
};

// The serial numbers continue from the CA's own, 1, and differ in every row. The two self-signed
// rows share request, names and key, so the serials 6 and 7 are what makes them different
// certificates.
constexpr std::array kLeaves{
    SLeaf{ECert::Valid, "valid.pem", "address.csr", "address", true, "2", "2"},
    SLeaf{ECert::ForName, "forname.pem", "name.csr", "name", true, "2", "3"},
    SLeaf{ECert::WrongName, "wrongname.pem", "other.csr", "other", true, "2", "4"},
    SLeaf{ECert::Expired, "expired.pem", "address.csr", "address", true, "-1", "5"},
    SLeaf{ECert::SelfSigned, "self.pem", "address.csr", "address", false, "2", "6"},
    SLeaf{ECert::OtherSelfSigned, "otherself.pem", "address.csr", "address", false, "2", "7"},
};

// Written to ext.cnf; each signing picks one section by name. The CA's section marks it as allowed
// to sign certificates, which the leaf sections do not.
constexpr const char* kExtensions = "[ca]\n"
                                    "basicConstraints = critical, CA:TRUE\n"
                                    "keyUsage = critical, keyCertSign, cRLSign\n"
                                    "[address]\n"
                                    "subjectAltName = IP:127.0.0.1, DNS:vexlin.test\n"
                                    "[name]\n"
                                    "subjectAltName = DNS:vexlin.test\n"
                                    "[other]\n"
                                    "subjectAltName = DNS:other.test\n";

QStringList Arguments(std::initializer_list<const char*> arguments) {
    QStringList list;
    for (const char* pszArgument : arguments) {
        list << QString::fromLatin1(pszArgument);
    }
    return list;
}

// A value without a row falls back to the first one, Valid, so a new ECert needs its row in
// kLeaves.
const SLeaf& LeafOf(ECert cert) {
    for (const SLeaf& leaf : kLeaves) {
        if (leaf.cert == cert) {
            return leaf;
        }
    }
    return kLeaves.front();
}

} // namespace

CTestCertificates::CTestCertificates() {
    m_bValid = m_dir.isValid() && Make();
}

QString CTestCertificates::File(ECert cert) const {
    return m_dir.filePath(QString::fromLatin1(LeafOf(cert).pszFile));
}

// The part after the equals sign is kept: "sha256 Fingerprint=AB:CD" gives "AB:CD". The result is
// empty when the command failed or printed no equals sign.
QString CTestCertificates::Fingerprint(ECert cert) const {
    const std::optional<QByteArray> output =
        OpenSsl(Arguments({"x509", "-noout", "-fingerprint", "-sha256", "-in"}) << File(cert));
    // "sha256 Fingerprint=AB:CD:..."
    return output ? QString::fromLatin1(output->trimmed().split('=').value(1)) : QString();
}

bool CTestCertificates::Make() {
    const auto run = [this](std::initializer_list<const char*> arguments) {
        return OpenSsl(Arguments(arguments)).has_value();
    };
    const auto key = [&run](const char* pszOut) {
        return run(
            {"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", pszOut});
    };
    const auto request = [&run](const char* pszKey, const char* pszSubject, const char* pszOut) {
        return run({"req", "-new", "-key", pszKey, "-subj", pszSubject, "-out", pszOut});
    };
    // Signed by the CA, or by the key given.
    const auto sign = [this](const char* pszRequest, const char* pszSection, const char* pszKey,
                             const char* pszDays, const char* pszSerial, const char* pszOut) {
        QStringList arguments = Arguments({"x509", "-req", "-in", pszRequest, "-days", pszDays,
                                           "-set_serial", pszSerial, "-extfile", "ext.cnf",
                                           "-extensions", pszSection, "-out", pszOut});
        // A null key selects the CA, so ca.pem must exist by then.
        arguments << (pszKey == nullptr ? Arguments({"-CA", "ca.pem", "-CAkey", "ca.key"})
                                        : Arguments({"-signkey", pszKey}));
        return OpenSsl(arguments).has_value();
    };
    // The CA signs its own request with ca.key, because ca.pem is only being made here. ext.cnf
    // comes first since every signing reads it. The three requests share leaf.key, so KeyFile fits
    // every leaf.
    if (!WriteWholeFile(m_dir.filePath(QStringLiteral("ext.cnf")), kExtensions) || !key("ca.key") ||
        !request("ca.key", "/CN=Vexlin Test CA", "ca.csr") ||
        !sign("ca.csr", "ca", "ca.key", "2", "1", "ca.pem") || !key("leaf.key") ||
        !request("leaf.key", "/CN=127.0.0.1", "address.csr") ||
        !request("leaf.key", "/CN=vexlin.test", "name.csr") ||
        !request("leaf.key", "/CN=other.test", "other.csr")) {
        return false;
    }
    for (const SLeaf& leaf : kLeaves) {
        if (!sign(leaf.pszRequest, leaf.pszNames, leaf.bByCa ? nullptr : "leaf.key", leaf.pszDays,
                  leaf.pszSerial, leaf.pszFile)) {
            return false;
        }
    }
    return true;
}

std::optional<QByteArray> CTestCertificates::OpenSsl(const QStringList& arguments) const {
    QProcess process;
    // Lets the commands name their files without a path, as Make does.
    process.setWorkingDirectory(m_dir.path());
    process.start(QStringLiteral("openssl"), arguments);
    // waitForFinished also returns false when openssl cannot be started. After the 30 seconds, a
    // process still running is killed as the QProcess goes out of scope.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning("openssl %s failed: %s", qPrintable(arguments.join(u' ')),
                 process.readAllStandardError().constData());
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}
