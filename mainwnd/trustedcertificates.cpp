#include "mainwnd/trustedcertificates.h"

#include "io/tlssession.h"
#include "windowing/winapp.h"

namespace {

const QString kSection = QStringLiteral("Trusted Certificates");

QString EntryOf(const QString& strHost, UINT nPort) {
    return QStringLiteral("%1:%2").arg(strHost.toLower()).arg(nPort);
}

} // namespace

QString FindTrustedCertificate(const CWinApp& app, const QString& strHost, UINT nPort) {
    return NormalFingerprint(app.GetProfileString(kSection, EntryOf(strHost, nPort)))
        .value_or(QString());
}

bool StoreTrustedCertificate(CWinApp& app, const QString& strHost, UINT nPort,
                             const QString& strFingerprint) {
    return app.WriteProfileString(kSection, EntryOf(strHost, nPort), strFingerprint);
}
