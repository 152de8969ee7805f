/*
 * Runs a TLS server for one caller from socket notifications on its own thread, with OpenSSL kept
 * off the socket behind two memory buffers. Incoming bytes pass from the socket through the
 * session into m_received, or into m_outbox for an echo; outgoing bytes pass from m_outbox through
 * the session into m_wire and on to the socket. Turn drives these steps and is run by both
 * notifiers of the caller's socket and by the calls that add bytes or change the pause.
 */
#include "support/tlspeer.h"

#include <QFile>
#include <QTest>

#include <openssl/bio.h>
#include <openssl/ssl.h>

#include <array>

namespace {

// What an echo lets wait for the channel before it reads no more.
constexpr qsizetype kEchoHeld = 64 * 1024;
constexpr int kTimeoutMs = 20000;

} // namespace

CTlsPeer::CTlsPeer(const QString& certFile, const QString& keyFile)
    : m_listener(ListenOnLoopback()), m_nPort(LocalPort(m_listener.Get())) {
    m_pContext = SSL_CTX_new(TLS_server_method());
    if (m_pContext == nullptr ||
        SSL_CTX_use_certificate_chain_file(m_pContext, QFile::encodeName(certFile).constData()) !=
            1 ||
        SSL_CTX_use_PrivateKey_file(m_pContext, QFile::encodeName(keyFile).constData(),
                                    SSL_FILETYPE_PEM) != 1) {
        // Port 0 marks a certificate or key that did not load; no accept notifier exists then, so
        // no caller is taken.
        m_nPort = 0;
        return;
    }
    m_pAcceptNotifier = std::make_unique<QSocketNotifier>(m_listener.Get(), QSocketNotifier::Read);
    QObject::connect(m_pAcceptNotifier.get(), &QSocketNotifier::activated, m_pAcceptNotifier.get(),
                     [this] { OnCaller(); });
}

// The notifiers go first, as their activation would run Turn on the freed session. Both free calls
// accept null, so a peer that had no caller needs no special case.
CTlsPeer::~CTlsPeer() {
    m_pReadNotifier.reset();
    m_pWriteNotifier.reset();
    SSL_free(m_pSsl);
    SSL_CTX_free(m_pContext);
}

void CTlsPeer::OnCaller() {
    m_pAcceptNotifier.reset();
    m_caller.Reset(::accept4(m_listener.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    m_pSsl = SSL_new(m_pContext);
    m_pFromSocket = BIO_new(BIO_s_mem());
    m_pToSocket = BIO_new(BIO_s_mem());
    SSL_set_bio(m_pSsl, m_pFromSocket, m_pToSocket);
    SSL_set_accept_state(m_pSsl);
    m_pReadNotifier = std::make_unique<QSocketNotifier>(m_caller.Get(), QSocketNotifier::Read);
    QObject::connect(m_pReadNotifier.get(), &QSocketNotifier::activated, m_pReadNotifier.get(),
                     [this] { Turn(); });
    m_pWriteNotifier = std::make_unique<QSocketNotifier>(m_caller.Get(), QSocketNotifier::Write);
    // A socket with room in its send buffer counts as ready, so this notifier would fire without
    // pause; Turn enables it while bytes wait.
    m_pWriteNotifier->setEnabled(false);
    QObject::connect(m_pWriteNotifier.get(), &QSocketNotifier::activated, m_pWriteNotifier.get(),
                     [this] { Turn(); });
}

bool CTlsPeer::HandshakeDone() const {
    return m_pSsl != nullptr && SSL_is_init_finished(m_pSsl) == 1;
}

// Bytes written before the caller arrives or the handshake ends stay in m_outbox until a later
// Turn can encrypt them.
void CTlsPeer::Write(const QByteArray& bytes) {
    m_outbox.append(bytes);
    Turn();
}

void CTlsPeer::WriteRaw(const QByteArray& bytes) {
    m_wire.append(bytes);
    Turn();
}

QByteArray CTlsPeer::Read(int nBytes) {
    // On a time-out the caller gets what did arrive, and its comparison fails.
    static_cast<void>(QTest::qWaitFor([&] { return m_received.size() >= nBytes; }, kTimeoutMs));
    const QByteArray head = m_received.left(nBytes);
    m_received.remove(0, head.size());
    return head;
}

void CTlsPeer::Pause(bool bPaused) {
    m_bPaused = bPaused;
    Turn();
}

// The count is of bytes still in m_received, so what Read took out or an echo sent back does not
// count.
void CTlsPeer::CloseAfter(qsizetype nBytes, bool bReset) {
    m_nCloseAfter = nBytes;
    m_bResetAtClose = bReset;
}

void CTlsPeer::Close(bool bReset) {
    if (!m_caller.IsValid()) {
        return;
    }
    if (bReset) {
        // Linger on with zero seconds makes the closing of the socket send a reset.
        const linger abort{1, 0};
        ::setsockopt(m_caller.Get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    } else if (HandshakeDone()) {
        // close_notify lands in the memory buffer, so PutToSocket has to run before the descriptor
        // closes.
        SSL_shutdown(m_pSsl);
        PutToSocket();
    }
    m_pReadNotifier.reset();
    m_pWriteNotifier.reset();
    m_caller.Reset();
}

bool CTlsPeer::HoldsBack() const {
    return m_bPaused || (m_bEcho && m_wire.size() + m_outbox.size() > kEchoHeld);
}

void CTlsPeer::Turn() {
    if (!m_caller.IsValid() || m_bCallerGone) {
        return;
    }
    if (!HoldsBack() || !HandshakeDone()) {
        TakeFromSocket();
    }
    if (!HandshakeDone()) {
        SSL_do_handshake(m_pSsl);
    }
    // Until nothing moves: what the session holds is read once the answer has gone, without
    // waiting for the socket.
    bool bMoved = HandshakeDone();
    while (bMoved) {
        bMoved = false;
        PutToSocket();
        std::array<char, 16 * 1024> chunk{};
        int nRead = 0;
        while (!HoldsBack() &&
               (nRead = SSL_read(m_pSsl, chunk.data(), static_cast<int>(chunk.size()))) > 0) {
            (m_bEcho ? m_outbox : m_received).append(chunk.data(), nRead);
            bMoved = true;
        }
        // The session takes the bytes only as fast as the socket takes what it made of them.
        while (!m_outbox.isEmpty() && m_wire.size() < kEchoHeld) {
            // At most 16384 bytes go in at once, so that m_wire is measured again between writes.
            const int nWritten =
                SSL_write(m_pSsl, m_outbox.constData(),
                          static_cast<int>(std::min<qsizetype>(m_outbox.size(), chunk.size())));
            if (nWritten <= 0) {
                break;
            }
            m_outbox.remove(0, nWritten);
            PutToSocket();
            bMoved = true;
        }
    }
    if (m_nCloseAfter >= 0 && m_received.size() >= m_nCloseAfter) {
        m_nCloseAfter = -1;
        m_bPaused = true;
        // Queued because Close destroys the notifiers, one of which may be running this Turn.
        QMetaObject::invokeMethod(
            &m_later, [this] { Close(m_bResetAtClose); }, Qt::QueuedConnection);
    }
    PutToSocket();
    m_pReadNotifier->setEnabled(!m_bCallerGone && !HoldsBack());
    // m_outbox counts too: it can move on once the socket has drained m_wire.
    m_pWriteNotifier->setEnabled(!m_bCallerGone && (!m_wire.isEmpty() || !m_outbox.isEmpty()));
}

void CTlsPeer::TakeFromSocket() {
    std::array<char, 64 * 1024> chunk{};
    ssize_t nRead = 0;
    // Ends with -1 when nothing more is waiting and with 0 when the channel closed.
    while ((nRead = ::recv(m_caller.Get(), chunk.data(), chunk.size(), MSG_DONTWAIT)) > 0) {
        BIO_write(m_pFromSocket, chunk.data(), static_cast<int>(nRead));
    }
    // The channel closed: nothing more comes.
    m_bCallerGone = nRead == 0;
}

void CTlsPeer::PutToSocket() {
    std::array<char, 64 * 1024> chunk{};
    int nMade = 0;
    while ((nMade = BIO_read(m_pToSocket, chunk.data(), static_cast<int>(chunk.size()))) > 0) {
        m_wire.append(chunk.data(), nMade);
    }
    while (!m_wire.isEmpty()) {
        const ssize_t nSent =
            ::send(m_caller.Get(), m_wire.constData(), static_cast<std::size_t>(m_wire.size()),
                   MSG_NOSIGNAL | MSG_DONTWAIT);
        // The unsent rest stays at the front of m_wire, in order, for the next Turn.
        if (nSent <= 0) {
            break;
        }
        m_wire.remove(0, nSent);
    }
}
