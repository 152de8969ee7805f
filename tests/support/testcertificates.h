#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

// Certificates that the openssl command makes for a test, in a folder of their own that lives as
// long as the object: a test CA, and leaf certificates, all for one key, that a TLS peer on
// 127.0.0.1 presents.
class CTestCertificates {
public:
    enum class ECert {
        Valid,           // by the CA, for the address 127.0.0.1 and the name vexlin.test
        ForName,         // by the CA, for the name vexlin.test only
        WrongName,       // by the CA, for the name other.test only
        Expired,         // by the CA, for 127.0.0.1, no longer valid
        SelfSigned,      // by its own key, for 127.0.0.1
        OtherSelfSigned, // the same, another certificate
    };

    CTestCertificates();

    // False when the openssl command could not make them all.
    [[nodiscard]] bool IsValid() const { return m_bValid; }
    [[nodiscard]] QString CaFile() const { return m_dir.filePath(QStringLiteral("ca.pem")); }
    [[nodiscard]] QString KeyFile() const { return m_dir.filePath(QStringLiteral("leaf.key")); }
    [[nodiscard]] QString File(ECert cert) const;
    // The certificate's SHA-256 fingerprint as the openssl command gives it ("AB:CD:...").
    [[nodiscard]] QString Fingerprint(ECert cert) const;
    // A path in the certificates' folder.
    [[nodiscard]] QString Path(const QString& name) const { return m_dir.filePath(name); }

private:
    bool Make();
    // Runs the openssl command with arguments in the folder; its standard output, or nothing
    // when it failed.
    [[nodiscard]] std::optional<QByteArray> OpenSsl(const QStringList& arguments) const;

    QTemporaryDir m_dir;
    bool m_bValid = false;
};
