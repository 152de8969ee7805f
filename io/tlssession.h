#pragma once

#include <QString>

#include <memory>
#include <optional>

struct ssl_st;
struct ssl_ctx_st;
// What a session's socket reads and writes and its certificate check saw (tlssession.cpp).
struct STlsSeen;

// Why a TLS session failed, beyond errno's range and the other channels' values (errno values
// stand for themselves: ECONNRESET when the peer reset the connection).
// The peer answered, but not in TLS (a plain server, or garbage).
inline constexpr int kTlsNotTls = 11030;
// The peer closed the connection before the handshake was done.
inline constexpr int kTlsClosedInHandshake = 11031;
// The session failed for another reason, which its FailureDetail gives in OpenSSL's words (an
// alert of the peer, no protocol or cipher in common, a record that does not decrypt, ...).
inline constexpr int kTlsFailed = 11032;
// The CA file given cannot be used; FailureDetail names the file and why.
inline constexpr int kTlsCaFileUnusable = 11033;

// What a client session checks the peer against.
struct STlsOptions {
    // The name sent as SNI and checked against the certificate; empty: the host connected to. A
    // dotted IPv4 address is checked as an address and is not sent (SNI carries names only).
    QString strName;
    // A file of PEM certificates to trust instead of the system's CA store; empty: the store.
    QString strCaFile;
    // The SHA-256 fingerprint of a certificate that is accepted even though it cannot be
    // verified (see NormalFingerprint); empty: none.
    QString strFingerprint;
};

// The peer's certificate and the connection's parameters, once the handshake is done.
struct STlsPeer {
    // Verified by the CA store and the name, or the certificate of the accepted fingerprint.
    bool bVerified = false;
    // Why the chain or the name could not be verified, a sentence ("It is self-signed."); empty
    // when they could.
    QString strProblem;
    // SHA-256 of the certificate (DER), as NormalFingerprint writes it.
    QString strFingerprint;
    QString strProtocol; // "TLSv1.3"
    QString strCipher;   // "TLS_AES_256_GCM_SHA384"
};

// How a step of the session ended: done, to be called again once the descriptor is readable or
// writable, or at its end: the peer closed the session (its close_notify, or the end of the
// stream), or it failed (Failure says why).
enum class ETlsIo { Done, WantRead, WantWrite, Closed, Failed };

// The fingerprint in upper-case hex pairs joined by colons ("3A:5F:..."), from 64 hex digits with
// or without colons, in either case; nothing for any other text.
[[nodiscard]] std::optional<QString> NormalFingerprint(const QString& text);

// A TLS client session (OpenSSL) on a connected non-blocking socket, which it reads and writes
// directly, without ever waiting: each call does what it can now and says what it waits for. The
// socket stays the caller's, who watches it for the session and closes it after the session's
// End. No call raises SIGPIPE. Only TLS 1.2 and later are spoken, renegotiation never.
class CTlsSession {
public:
    CTlsSession();
    ~CTlsSession();
    CTlsSession(const CTlsSession&) = delete;
    CTlsSession& operator=(const CTlsSession&) = delete;

    // Prepares the session on hFd, for the host connected to; false when it cannot be made (the
    // CA file cannot be used), with the reason in Failure.
    bool Begin(int hFd, const QString& strHost, const STlsOptions& options);
    // One step of the handshake.
    [[nodiscard]] ETlsIo Handshake();
    // The certificate and the parameters, after a handshake that was done.
    [[nodiscard]] STlsPeer Peer() const;
    // Reads up to nMax decrypted bytes (nMax > 0): how many, or 0 with rIo saying why none.
    int Read(void* pBuffer, int nMax, ETlsIo& rIo);
    // Whether bytes can be read now without the socket: whether a Read would return some, or the
    // session's end, without waiting for the socket. Records that arrived are taken in first.
    [[nodiscard]] ETlsIo Peek();
    // Writes up to nLength bytes (nLength > 0): how many (at least one record's worth, or all),
    // or 0 with rIo saying why none. A write that returned 0 with WantRead or WantWrite must be
    // made again with the same bytes.
    int Write(const void* pBytes, int nLength, ETlsIo& rIo);
    // Whether the session holds bytes that it took from the socket but has not handed on: then
    // the socket may stay quiet, and the caller must read again without waiting for it.
    [[nodiscard]] bool HasPending() const;
    // How many decrypted bytes a Read would return at once.
    [[nodiscard]] int PendingBytes() const;
    // Why the last step failed or closed: an errno value of the socket, or kTls*.
    [[nodiscard]] int Failure() const { return m_nFailure; }
    // OpenSSL's words for kTlsFailed, the file and the reason for kTlsCaFileUnusable.
    [[nodiscard]] const QString& FailureDetail() const { return m_strFailureDetail; }
    // Sends the close_notify if the socket takes it now, and frees the session; idempotent.
    void End();

private:
    struct SContextFree {
        void operator()(ssl_ctx_st* pContext) const;
    };
    struct SSslFree {
        void operator()(ssl_st* pSsl) const;
    };
    // The outcome of an OpenSSL call that returned nResult.
    ETlsIo Outcome(int nResult);
    // The bytes that a read or write of OpenSSL's moved (nResult when above 0, else none), with
    // its outcome.
    int Count(int nResult, ETlsIo& rIo);
    // The failure of a handshake step that OpenSSL refused.
    void SetHandshakeFailure();
    void SetFailure(int nFailure, const QString& strDetail = {});
    bool UseCaFile(const QString& strFile);
    void CheckName(const QString& strName);

    std::unique_ptr<ssl_ctx_st, SContextFree> m_pContext;
    std::unique_ptr<ssl_st, SSslFree> m_pSsl;
    std::unique_ptr<STlsSeen> m_pSeen;
    // A step failed for good: no close_notify may follow.
    bool m_bBroken = false;
    bool m_bHandshakeDone = false;
    // The name that was checked, and the fingerprint accepted without verification.
    QString m_strCheckedName;
    QString m_strAccepted;
    int m_nFailure = 0;
    QString m_strFailureDetail;
};
