#pragma once

#include <QString>

#include <utility>

// A link that failed: what it was doing and why, as the channel gave it (an errno value, or one of
// the values beyond errno's range: kHostNotFound and kIPv6NotSupported for a connect,
// kUnsupportedStopBits for a serial open, kNoDatagramYet for a send, kTls* for a TLS handshake,
// some with a detail in OpenSSL's words). It carries the sentence that the user is shown, the same
// in the window and in `vexlin check`.
class CLinkError {
public:
    enum class EKind { Connect, Listen, Accept, SerialOpen, Send, TlsHandshake };

    CLinkError(EKind kind, int nError, QString strDetail = {})
        : m_kind(kind), m_nError(nError), m_strDetail(std::move(strDetail)) {}

    // Why, in words for the user. A connect, a listen and an accept share their words, and a
    // value without words of its own takes the system's. A TLS handshake's own failures have words
    // of their own, with the detail where one is given; its other reasons are a connect's. A
    // connect, listen, accept or serial open without a reason (0) has none: the sentence is empty.
    [[nodiscard]] QString Sentence() const;

private:
    EKind m_kind;
    int m_nError;
    QString m_strDetail;
};
