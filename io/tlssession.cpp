/*
 * Runs a TLS client over a non-blocking socket through a BIO of its own. Begin builds the context,
 * the SSL object and a fresh STlsSeen; the socket functions and the certificate callback write
 * what they meet into that record, and Outcome and Peer read it to tell OpenSSL's bare results
 * apart. Handshake, Read, Peek and Write need a Begin that returned true, and each clears
 * OpenSSL's error queue first, since SSL_get_error looks at it as well. A finished handshake does
 * not mean a verified peer: the caller has to ask Peer for that.
 */
#include "io/tlssession.h"

#include "io/filereplace.h"
#include "io/hostinfo.h"

#include <QFile>
#include <QFileInfo>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>

// Reached in two ways: the socket functions find it as the BIO's data, OnVerify as the SSL
// object's app data. It must therefore outlive both. A value once set stays until Begin makes a
// new record.
struct STlsSeen {
    int hFd = -1;
    // The errno value of the last read or write of the socket that failed, 0 for none.
    int nSocketError = 0;
    // A read met the end of the stream.
    bool bEnd = false;
    // The first problem the certificate check met.
    int nVerifyError = X509_V_OK;
};

namespace {

STlsSeen& SeenOf(BIO* pBio) {
    return *static_cast<STlsSeen*>(BIO_get_data(pBio));
}

// EINTR counts too: an interrupted call is reported as a wait to be repeated, not as a failed
// socket.
bool WouldBlock(int nError) {
    return nError == EAGAIN || nError == EWOULDBLOCK || nError == EINTR;
}

// The socket's side of the session: plain non-blocking reads and writes of the descriptor, with
// MSG_NOSIGNAL (OpenSSL's own socket reads and writes would raise SIGPIPE on a dead peer).
int SocketWrite(BIO* pBio, const char* pBytes, int nLength) {
    // A retry flag left from an earlier call would make OpenSSL report a hard failure as a mere
    // wait.
    BIO_clear_retry_flags(pBio);
    STlsSeen& seen = SeenOf(pBio);
    const ssize_t nSent =
        ::send(seen.hFd, pBytes, static_cast<std::size_t>(nLength), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (nSent >= 0) {
        return static_cast<int>(nSent);
    }
    if (WouldBlock(errno)) {
        BIO_set_retry_write(pBio);
    } else {
        seen.nSocketError = errno;
    }
    return -1;
}

int SocketRead(BIO* pBio, char* pBuffer, int nMax) {
    BIO_clear_retry_flags(pBio);
    STlsSeen& seen = SeenOf(pBio);
    const ssize_t nRead = ::recv(seen.hFd, pBuffer, static_cast<std::size_t>(nMax), MSG_DONTWAIT);
    if (nRead > 0) {
        return static_cast<int>(nRead);
    }
    if (nRead == 0) {
        // The end is noted apart from errors, so that Outcome can report Closed instead of Failed.
        seen.bEnd = true;
        return 0;
    }
    if (WouldBlock(errno)) {
        BIO_set_retry_read(pBio);
    } else {
        seen.nSocketError = errno;
    }
    return -1;
}

// OpenSSL flushes during the handshake and takes 0 for a failure, so the flush has to answer 1;
// other commands get 0 for not supported.
long SocketControl(BIO* /*pBio*/, int nCommand, long /*nArg*/, void* /*pArg*/) {
    // Writes go straight to the socket: there is never anything to flush.
    return nCommand == BIO_CTRL_FLUSH ? 1 : 0;
}

int SocketCreate(BIO* pBio) {
    // OpenSSL refuses to read or write through a BIO that is not marked as initialised.
    BIO_set_init(pBio, 1);
    return 1;
}

BIO_METHOD* SocketMethod() {
    // Made once and kept for the process.
    static BIO_METHOD* const s_pMethod = [] {
        BIO_METHOD* pMethod =
            BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "vexlin socket");
        BIO_meth_set_write(pMethod, SocketWrite);
        BIO_meth_set_read(pMethod, SocketRead);
        BIO_meth_set_ctrl(pMethod, SocketControl);
        BIO_meth_set_create(pMethod, SocketCreate);
        return pMethod;
    }();
    return s_pMethod;
}

// The handshake goes on whatever the check finds; the session's caller decides on the first
// problem, which is the one that tells most (an unknown issuer before the expiry it implies).
int OnVerify(int nPreverified, X509_STORE_CTX* pStore) {
    // The store context carries the SSL object as extra data, which leads this callback to the
    // session's record.
    auto* pSsl =
        static_cast<SSL*>(X509_STORE_CTX_get_ex_data(pStore, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* pSeen = static_cast<STlsSeen*>(SSL_get_app_data(pSsl));
    if (nPreverified == 0 && pSeen->nVerifyError == X509_V_OK) {
        pSeen->nVerifyError = X509_STORE_CTX_get_error(pStore);
    }
    return 1;
}

// OpenSSL's words for its first queued error, or for the code given.
QString OpenSslWords(unsigned long nCode = ERR_peek_error()) {
    const char* pszReason = ERR_reason_error_string(nCode);
    return pszReason != nullptr ? QString::fromUtf8(pszReason)
                                : QStringLiteral("error %1").arg(ERR_GET_REASON(nCode));
}

// The reasons OpenSSL gives when what came back is no TLS record at all.
bool IsNotTls(unsigned long nCode) {
    // Reason numbers are counted per library, so the same number from another library means
    // something else.
    if (ERR_GET_LIB(nCode) != ERR_LIB_SSL) {
        return false;
    }
    constexpr std::array kReasons{SSL_R_WRONG_VERSION_NUMBER,   SSL_R_UNKNOWN_PROTOCOL,
                                  SSL_R_PACKET_LENGTH_TOO_LONG, SSL_R_RECORD_LENGTH_MISMATCH,
                                  SSL_R_UNEXPECTED_RECORD,      SSL_R_BAD_PACKET_LENGTH};
    for (const int nReason : kReasons) {
        if (ERR_GET_REASON(nCode) == nReason) {
            return true;
        }
    }
    return false;
}

QString ProblemSentence(int nError, const QString& strName) {
    switch (nError) {
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        return QStringLiteral("It is self-signed.");
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        return QStringLiteral("It was issued by a certificate authority that is not trusted.");
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        return QStringLiteral("Its issuer is not a trusted certificate authority.");
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return QStringLiteral("It has expired.");
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return QStringLiteral("It is not valid yet.");
    case X509_V_ERR_HOSTNAME_MISMATCH:
        return QStringLiteral("It is not valid for the name %1.").arg(strName);
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return QStringLiteral("It is not valid for the address %1.").arg(strName);
    default:
        return QStringLiteral("OpenSSL reports: %1.")
            .arg(QString::fromUtf8(X509_verify_cert_error_string(nError)));
    }
}

QString Fingerprint(X509* pCertificate) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int nLength = 0;
    if (X509_digest(pCertificate, EVP_sha256(), digest.data(), &nLength) != 1) {
        return {};
    }
    return QByteArray(reinterpret_cast<const char*>(digest.data()), static_cast<qsizetype>(nLength))
        .toHex(':')
        .toUpper();
}

} // namespace

std::optional<QString> NormalFingerprint(const QString& text) {
    QString digits = text;
    digits.remove(u':');
    static constexpr qsizetype kDigits = 64;
    const QByteArray bytes = QByteArray::fromHex(digits.toLatin1());
    // fromHex skips characters that are not hex digits, so the lengths alone prove little: 63
    // digits and one g still give 64 / 2 = 32 bytes. Writing the bytes back as hex shows the
    // difference, because the g is missing there.
    if (digits.size() != kDigits || bytes.size() != kDigits / 2 ||
        bytes.toHex().compare(digits.toLatin1(), Qt::CaseInsensitive) != 0) {
        return std::nullopt;
    }
    return QString::fromLatin1(bytes.toHex(':').toUpper());
}

void CTlsSession::SContextFree::operator()(ssl_ctx_st* pContext) const {
    SSL_CTX_free(pContext);
}

void CTlsSession::SSslFree::operator()(ssl_st* pSsl) const {
    SSL_free(pSsl);
}

// Defined here, as is the destructor, because STlsSeen is incomplete in the header and its
// unique_ptr needs the whole type to delete it.
CTlsSession::CTlsSession() = default;

CTlsSession::~CTlsSession() {
    End();
}

bool CTlsSession::Begin(int hFd, const QString& strHost, const STlsOptions& options) {
    // The old session goes first: its close_notify is written through a BIO that still points to
    // the record replaced below.
    End();
    SetFailure(0);
    m_pSeen = std::make_unique<STlsSeen>();
    m_pSeen->hFd = hFd;
    m_pContext.reset(SSL_CTX_new(TLS_client_method()));
    if (!m_pContext) {
        SetFailure(kTlsFailed, OpenSslWords());
        return false;
    }
    SSL_CTX* pContext = m_pContext.get();
    SSL_CTX_set_min_proto_version(pContext, TLS1_2_VERSION);
    SSL_CTX_set_options(pContext, SSL_OP_NO_RENEGOTIATION);
    SSL_CTX_set_verify(pContext, SSL_VERIFY_PEER, OnVerify);
    if (options.strCaFile.isEmpty()) {
        SSL_CTX_set_default_verify_paths(pContext);
    } else if (!UseCaFile(options.strCaFile)) {
        return false;
    }
    m_pSsl.reset(SSL_new(pContext));
    BIO* pBio = BIO_new(SocketMethod());
    if (!m_pSsl || pBio == nullptr) {
        // Until SSL_set_bio hands it over, the BIO belongs to this function. BIO_free accepts
        // null, for the case that the BIO is what failed.
        BIO_free(pBio);
        SetFailure(kTlsFailed, OpenSslWords());
        return false;
    }
    BIO_set_data(pBio, m_pSeen.get());
    SSL* pSsl = m_pSsl.get();
    // From here the SSL object owns the BIO, one for both directions, and frees it with itself.
    SSL_set_bio(pSsl, pBio, pBio);
    SSL_set_app_data(pSsl, m_pSeen.get());
    // A write may end after some records, and be made again from another address of the same
    // bytes: the channel's send goes on where the socket stopped taking them.
    SSL_set_mode(pSsl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_set_connect_state(pSsl);
    CheckName(options.strName.isEmpty() ? strHost : options.strName);
    // Text that is no fingerprint becomes empty here and so accepts no certificate; Begin does not
    // fail for it.
    m_strAccepted = NormalFingerprint(options.strFingerprint).value_or(QString());
    return true;
}

bool CTlsSession::UseCaFile(const QString& strFile) {
    // Looked at before OpenSSL opens it: a named pipe would keep the open waiting for a writer.
    QString strWhy = WhyNoRegularFile(strFile);
    // A missing file is asked about separately, to give the system's words for it. Each later
    // check runs only while no reason has been found.
    if (strWhy.isEmpty() && !QFileInfo::exists(strFile)) {
        strWhy = qt_error_string(ENOENT);
    }
    if (strWhy.isEmpty() &&
        SSL_CTX_load_verify_locations(m_pContext.get(), QFile::encodeName(strFile).constData(),
                                      nullptr) != 1) {
        strWhy = QStringLiteral("it holds no certificate in PEM form");
    }
    if (strWhy.isEmpty()) {
        return true;
    }
    SetFailure(kTlsCaFileUnusable, QStringLiteral("%1: %2").arg(strFile, strWhy));
    return false;
}

// Has to run before the handshake, during which OpenSSL compares the name; a mismatch reaches
// OnVerify like other problems. The name is kept for Peer's sentence.
void CTlsSession::CheckName(const QString& strName) {
    m_strCheckedName = strName;
    SSL* pSsl = m_pSsl.get();
    const QByteArray name = strName.toUtf8();
    if (ParseDottedIPv4(strName)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(pSsl), name.constData());
        return;
    }
    SSL_set_tlsext_host_name(pSsl, name.constData());
    SSL_set1_host(pSsl, name.constData());
}

ETlsIo CTlsSession::Handshake() {
    ERR_clear_error();
    const int nResult = SSL_do_handshake(m_pSsl.get());
    if (nResult == 1) {
        m_bHandshakeDone = true;
        return ETlsIo::Done;
    }
    const ETlsIo io = Outcome(nResult);
    // Outcome treats the end of the stream as a plain close, which suits an open session. Before
    // the handshake is done it is a failure, so the reason is worked out again.
    if (io == ETlsIo::Closed || io == ETlsIo::Failed) {
        SetHandshakeFailure();
    }
    return io;
}

void CTlsSession::SetHandshakeFailure() {
    // Outcome only peeked at the error queue, so its first code is still there.
    const unsigned long nCode = ERR_peek_error();
    // The order matters. A plain server that answers in text and then closes gives kTlsNotTls, not
    // kTlsClosedInHandshake, because OpenSSL's reason is looked at before the end of the stream.
    if (m_pSeen->nSocketError != 0) {
        SetFailure(m_pSeen->nSocketError);
    } else if (IsNotTls(nCode)) {
        SetFailure(kTlsNotTls);
    } else if (m_pSeen->bEnd) {
        SetFailure(kTlsClosedInHandshake);
    } else {
        SetFailure(kTlsFailed, OpenSslWords(nCode));
    }
}

STlsPeer CTlsSession::Peer() const {
    STlsPeer peer;
    // This also covers the time after End, when there is no SSL object to ask.
    if (!m_bHandshakeDone) {
        return peer;
    }
    SSL* pSsl = m_pSsl.get();
    // Borrowed from the session: it must not be freed here.
    X509* pCertificate = SSL_get0_peer_certificate(pSsl);
    peer.strFingerprint = pCertificate != nullptr ? Fingerprint(pCertificate) : QString();
    if (pCertificate == nullptr) {
        peer.strProblem = QStringLiteral("The peer sent no certificate.");
    } else if (m_pSeen->nVerifyError != X509_V_OK) {
        peer.strProblem = ProblemSentence(m_pSeen->nVerifyError, m_strCheckedName);
    }
    // The problem stays in strProblem even when the accepted fingerprint makes the peer verified.
    // Both fingerprints have the same form, so a plain comparison is enough; the empty check keeps
    // a digest that failed from matching a fingerprint that was never given.
    peer.bVerified = pCertificate != nullptr &&
                     (peer.strProblem.isEmpty() ||
                      (!m_strAccepted.isEmpty() && peer.strFingerprint == m_strAccepted));
    peer.strProtocol = QString::fromLatin1(SSL_get_version(pSsl));
    peer.strCipher = QString::fromLatin1(SSL_get_cipher_name(pSsl));
    return peer;
}

int CTlsSession::Read(void* pBuffer, int nMax, ETlsIo& rIo) {
    ERR_clear_error();
    return Count(SSL_read(m_pSsl.get(), pBuffer, nMax), rIo);
}

ETlsIo CTlsSession::Peek() {
    ERR_clear_error();
    char cByte = 0;
    // SSL_peek takes in and decrypts records as a read would, but leaves the byte for the next
    // Read. A close or failure met here changes the session's state just as it does in Read.
    const int nPeeked = SSL_peek(m_pSsl.get(), &cByte, 1);
    return nPeeked > 0 ? ETlsIo::Done : Outcome(nPeeked);
}

int CTlsSession::Write(const void* pBytes, int nLength, ETlsIo& rIo) {
    ERR_clear_error();
    return Count(SSL_write(m_pSsl.get(), pBytes, nLength), rIo);
}

// True also for a record that was taken from the socket but not yet decrypted, while PendingBytes
// still gives 0.
bool CTlsSession::HasPending() const {
    return m_pSsl && SSL_has_pending(m_pSsl.get()) == 1;
}

int CTlsSession::PendingBytes() const {
    return m_pSsl ? SSL_pending(m_pSsl.get()) : 0;
}

void CTlsSession::End() {
    // SSL_shutdown must not follow a fatal error or come before the handshake is done. It is tried
    // once and its result ignored, so ending never waits for the socket.
    if (m_pSsl && m_bHandshakeDone && !m_bBroken) {
        ERR_clear_error();
        SSL_shutdown(m_pSsl.get());
    }
    m_pSsl.reset();
    m_pContext.reset();
    m_bHandshakeDone = false;
    m_bBroken = false;
    // The queue belongs to the thread, not to this session, so nothing of the shutdown is left in
    // it for other OpenSSL calls. The failure values are kept: Failure still answers after End.
    ERR_clear_error();
}

int CTlsSession::Count(int nResult, ETlsIo& rIo) {
    rIo = nResult > 0 ? ETlsIo::Done : Outcome(nResult);
    // OpenSSL's -1 becomes a count of 0, with the reason in rIo; a result of 300 stays 300 with
    // Done.
    return std::max(nResult, 0);
}

ETlsIo CTlsSession::Outcome(int nResult) {
    switch (SSL_get_error(m_pSsl.get(), nResult)) {
    case SSL_ERROR_WANT_READ:
        return ETlsIo::WantRead;
    case SSL_ERROR_WANT_WRITE:
        return ETlsIo::WantWrite;
    case SSL_ERROR_ZERO_RETURN:
        // The peer's close_notify is an orderly end: m_bBroken stays unset, and End can still send
        // its own.
        SetFailure(0);
        return ETlsIo::Closed;
    default:
        break;
    }
    m_bBroken = true;
    // The end of the stream without a close_notify ends the session as well: most peers simply
    // close.
    if (m_pSeen->bEnd && m_pSeen->nSocketError == 0) {
        SetFailure(0);
        return ETlsIo::Closed;
    }
    // An errno value of the socket, such as ECONNRESET, takes precedence over the general
    // kTlsFailed.
    SetFailure(m_pSeen->nSocketError != 0 ? m_pSeen->nSocketError : kTlsFailed, OpenSslWords());
    return ETlsIo::Failed;
}

void CTlsSession::SetFailure(int nFailure, const QString& strDetail) {
    m_nFailure = nFailure;
    m_strFailureDetail = strDetail;
}
