#pragma once

#include "comm/socketcomm.h"
#include "io/tlssession.h"
#include "io/writewait.h"

#include <QObject>

#include <optional>

// The TLS channel: a TCP client connection whose bytes go through a TLS session on the channel's
// own socket. It notifies as CSocketComm does, with two differences: WM_COMM_RECEIVE comes only
// when decrypted bytes can be read (records that carry none, such as session tickets, raise
// nothing), and WM_COMM_CLOSE also when the session ends (the peer's close_notify, or records
// that do not decrypt). Decrypted bytes that the session holds are notified without waiting for
// the socket, which may stay quiet. Nothing is notified before the channel counts as connected,
// and a close seen during Send is notified once Send has returned.
class CTlsComm : public CSocketComm {
public:
    explicit CTlsComm(STlsOptions options);
    ~CTlsComm() override;

    // Connects over TCP as CSocketComm does, then runs the TLS handshake in the same wait, told
    // to the wait monitor, which may cancel it. TRUE once the handshake is done: the channel then
    // counts as connected if the peer's certificate was verified (Peer), otherwise only once
    // AcceptPeer is called. FALSE when the TCP connect failed (GetLastError says why) or the
    // handshake did (HandshakeFailure says why).
    BOOL Connect(const QString& strMachine, UINT nPort) override;
    // Why the last Connect's handshake failed: ECANCELED, the socket's error (ECONNRESET) or a
    // value of CTlsSession (kTlsNotTls, ...) with HandshakeFailureDetail; 0 when it did not fail.
    [[nodiscard]] int HandshakeFailure() const { return m_nHandshakeFailure; }
    [[nodiscard]] const QString& HandshakeFailureDetail() const { return m_strFailureDetail; }
    // The certificate and the session's parameters, after a handshake that was done.
    [[nodiscard]] const STlsPeer& Peer() const { return m_peer; }
    // Makes a link whose certificate was not verified count as connected; what the peer sent
    // meanwhile is notified from now on.
    void AcceptPeer();
    // Ends the session (with a close_notify when the socket takes it) and closes the socket.
    void Close() override;
    // Sends through the session as CSocketComm::Send does through the socket; a session that
    // ended gives EPIPE.
    int Send(const void* pBytes, int nLength) override;
    [[nodiscard]] int SendError() const override { return m_nSendError; }

protected:
    void OnReceive(int nErrorCode) override;
    void OnClose(int nErrorCode) override;
    int ReceiveSome(void* pBuffer, int nMax) override;
    [[nodiscard]] int DeliverableBytes() const override;

private:
    // The socket's own write would bypass the session.
    using CSocketComm::Send;

    enum class EStage { Tcp, Handshake, Open };
    // WaitForSocket's result for a channel that was closed (perhaps deleted) while it waited.
    static constexpr int kGone = -1;

    bool Handshake(const QString& strHost);
    bool FailHandshake(int nFailure, const QString& strDetail = {});
    // Waits until the socket gives (WantRead) or takes (WantWrite) what the session waits for:
    // 0 when it does, else the reason (ECANCELED, the socket's error) or kGone, after which
    // nothing of the channel is touched.
    int WaitForSocket(ETlsIo io);
    // Sends until done or failed, adding to rnSent what went and setting rnError; false when the
    // channel was closed meanwhile (it may be gone).
    bool SendAll(const char* pBytes, int nLength, int& rnSent, int& rnError);
    // The reason of a write that ended the session (Closed or Failed).
    [[nodiscard]] int WriteFailure(ETlsIo io) const;
    // Lets the next notification come: at once for bytes the session holds, else from the socket.
    void AwaitMore();
    void PostReadCheck();
    // The session or its socket ended: the close is notified from the event loop, once Send has
    // returned when it is under way.
    void EndLink(int nError);
    void PostClose();

    STlsOptions m_options;
    CTlsSession m_session;
    STlsPeer m_peer;
    EStage m_stage = EStage::Tcp;
    bool m_bAccepted = false;
    bool m_bSending = false;
    // The link ended (its close is notified, or held with its errno value); nothing is read from
    // it any more.
    bool m_bEnded = false;
    int m_nEndError = 0;
    // The socket's read notification ends this wait while the handshake or a send waits for the
    // socket to give more.
    CWriteWait m_readWait;
    bool m_bAwaitingRead = false;
    // The socket saw the end of the stream or a reset (its errno value) while the handshake or a
    // send waited.
    std::optional<int> m_socketEnd;
    bool m_bReadCheckPosted = false;
    int m_nHandshakeFailure = 0;
    QString m_strFailureDetail;
    int m_nSendError = 0;
    // What the channel posts to itself goes to this object, and is dropped with it.
    QObject m_posted;
};
