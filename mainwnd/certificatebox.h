#pragma once

#include <QString>

class QWidget;
struct STlsPeer;

// Asks whether to trust the certificate of strHost, which could not be verified: a modal warning
// box owned by pOwner, "The certificate of HOST could not be verified.", caption "TLS", with why
// and the certificate's SHA-256 fingerprint below, and the buttons "Trust" and "Cancel" (the
// default; Escape and closing the box cancel too). True for Trust. Its nested event loop runs as
// every message box's does.
[[nodiscard]] bool AskToTrustCertificate(QWidget* pOwner, const QString& strHost,
                                         const STlsPeer& peer);
