#pragma once

#include "io/wintypes.h"

#include <QString>

class CWinApp;

// The certificates that the user trusted although they could not be verified, one for each host
// and port, in section "Trusted Certificates" of the per-user store: entry "HOST:PORT" (the host
// as the user gave it, in lower case), value the certificate's SHA-256 fingerprint as
// NormalFingerprint writes it.

// The fingerprint trusted for strHost and nPort; empty for none, and for a stored value that is
// no fingerprint.
[[nodiscard]] QString FindTrustedCertificate(const CWinApp& app, const QString& strHost,
                                             UINT nPort);
// Trusts the certificate for strHost and nPort, in place of the one trusted before; false when
// the store refused it (CProfile::LastWriteFailure says why).
[[nodiscard]] bool StoreTrustedCertificate(CWinApp& app, const QString& strHost, UINT nPort,
                                           const QString& strFingerprint);
