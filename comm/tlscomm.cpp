#include "comm/tlscomm.h"

#include "io/waitmonitor.h"

#include <QCoreApplication>

#include <cerrno>
#include <utility>

CTlsComm::CTlsComm(STlsOptions options) : m_options(std::move(options)) {}

CTlsComm::~CTlsComm() {
    CTlsComm::Close();
}

BOOL CTlsComm::Connect(const QString& strMachine, UINT nPort) {
    if (m_bConnected != 0) {
        return m_bConnected;
    }
    m_nHandshakeFailure = 0;
    m_strFailureDetail.clear();
    if (CSocketComm::Connect(strMachine, nPort) == 0) {
        return 0;
    }
    // Connected over TCP only: the link counts once its certificate is taken.
    m_bConnected = 0;
    return Handshake(strMachine) ? 1 : 0;
}

bool CTlsComm::Handshake(const QString& strHost) {
    m_stage = EStage::Handshake;
    if (!m_session.Begin(m_hSocket, strHost, m_options)) {
        return FailHandshake(m_session.Failure(), m_session.FailureDetail());
    }
    for (;;) {
        const ETlsIo io = m_session.Handshake();
        if (io == ETlsIo::Done) {
            break;
        }
        if (io != ETlsIo::WantRead && io != ETlsIo::WantWrite) {
            // A reset that the socket's read notification saw first leaves the session only the
            // end of the stream; the reset is the reason.
            const int nFailure =
                m_session.Failure() == kTlsClosedInHandshake ? m_socketEnd.value_or(0) : 0;
            return FailHandshake(nFailure != 0 ? nFailure : m_session.Failure(),
                                 m_session.FailureDetail());
        }
        const int nWait = WaitForSocket(io);
        if (nWait == kGone) {
            return false;
        }
        if (nWait != 0) {
            return FailHandshake(nWait);
        }
    }
    m_stage = EStage::Open;
    m_peer = m_session.Peer();
    if (m_peer.bVerified) {
        AcceptPeer();
    }
    return true;
}

bool CTlsComm::FailHandshake(int nFailure, const QString& strDetail) {
    m_nHandshakeFailure = nFailure;
    m_strFailureDetail = strDetail;
    return false;
}

int CTlsComm::WaitForSocket(ETlsIo io) {
    if (io == ETlsIo::WantWrite) {
        switch (WaitWritable()) {
        case EWaitEnd::Writable:
            return 0;
        case EWaitEnd::Failed:
            return GetLastError();
        case EWaitEnd::Closed:
            return kGone;
        }
    }
    if (m_socketEnd) {
        // No notification comes any more; the session reads the end itself.
        return 0;
    }
    m_bAwaitingRead = true;
    ArmRead();
    const EWriteWait eWait = m_readWait.Wait(-1, WaitMonitor());
    if (eWait == EWriteWait::Abandoned) {
        return kGone;
    }
    m_bAwaitingRead = false;
    return eWait == EWriteWait::Cancelled ? ECANCELED : 0;
}

void CTlsComm::AcceptPeer() {
    if (m_stage != EStage::Open || m_bAccepted) {
        return;
    }
    m_bAccepted = true;
    m_bConnected = 1;
    AwaitMore();
    if (m_socketEnd) {
        EndLink(*m_socketEnd);
    }
}

void CTlsComm::Close() {
    if (m_bSending) {
        m_nSendError = ECANCELED;
    }
    m_readWait.Abandon();
    QCoreApplication::removePostedEvents(&m_posted);
    m_session.End();
    m_stage = EStage::Tcp;
    m_bAccepted = false;
    m_bSending = false;
    m_bEnded = false;
    m_bAwaitingRead = false;
    m_bReadCheckPosted = false;
    m_socketEnd.reset();
    CSocketComm::Close();
}

int CTlsComm::Send(const void* pBytes, int nLength) {
    if (nLength < 0 || m_bSending || !m_bAccepted || m_bEnded) {
        m_nSendError = nLength < 0 ? EINVAL : m_bSending ? EALREADY : m_bEnded ? EPIPE : ENOTCONN;
        return 0;
    }
    m_bSending = true;
    int nSent = 0;
    int nError = 0;
    if (!SendAll(static_cast<const char*>(pBytes), nLength, nSent, nError)) {
        // Closed, perhaps deleted, while the send waited; its Close set the reason.
        return nSent;
    }
    m_bSending = false;
    m_nSendError = nError;
    if (m_bEnded) {
        PostClose();
    } else if (m_socketEnd) {
        EndLink(*m_socketEnd);
    }
    return nSent;
}

bool CTlsComm::SendAll(const char* pBytes, int nLength, int& rnSent, int& rnError) {
    bool bWaitedToRead = false;
    while (rnSent < nLength) {
        ETlsIo io = ETlsIo::Done;
        rnSent += m_session.Write(pBytes + rnSent, nLength - rnSent, io);
        if (io == ETlsIo::Done) {
            continue;
        }
        if (io == ETlsIo::Closed || io == ETlsIo::Failed) {
            rnError = WriteFailure(io);
            EndLink(rnError);
            break;
        }
        if (IWaitMonitor* pMonitor = WaitMonitor()) {
            pMonitor->Progress(rnSent, nLength);
        }
        bWaitedToRead = bWaitedToRead || io == ETlsIo::WantRead;
        const int nWait = WaitForSocket(io);
        if (nWait == kGone) {
            return false;
        }
        if (nWait != 0) {
            rnError = nWait;
            break;
        }
    }
    if (bWaitedToRead && !m_bEnded) {
        // The write took in records that may hold bytes for the window.
        AwaitMore();
    }
    return true;
}

int CTlsComm::WriteFailure(ETlsIo io) const {
    const int nFailure = io == ETlsIo::Closed ? EPIPE : m_session.Failure();
    // A reset that the read notification saw first leaves the write only a broken pipe.
    if (nFailure == EPIPE && m_socketEnd.value_or(0) != 0) {
        return *m_socketEnd;
    }
    return nFailure == kTlsFailed ? EPROTO : nFailure;
}

void CTlsComm::OnReceive(int nErrorCode) {
    if (m_bAwaitingRead) {
        m_readWait.Finish();
        return;
    }
    m_bReadCheckPosted = false;
    if (!m_bAccepted || m_bEnded) {
        return;
    }
    switch (m_session.Peek()) {
    case ETlsIo::Done:
        CSocketComm::OnReceive(nErrorCode);
        return;
    case ETlsIo::WantRead:
    case ETlsIo::WantWrite:
        // A record without bytes for the window (a session ticket), or one not complete yet; a
        // write the session owes goes with the next one.
        ArmRead();
        return;
    case ETlsIo::Closed:
    case ETlsIo::Failed:
        EndLink(m_session.Failure());
        return;
    }
}

void CTlsComm::OnClose(int nErrorCode) {
    m_socketEnd = nErrorCode;
    if (m_bAwaitingRead) {
        m_readWait.Finish();
        return;
    }
    if (m_bAccepted) {
        EndLink(nErrorCode);
    }
}

int CTlsComm::ReceiveSome(void* pBuffer, int nMax) {
    if (!m_bAccepted || m_bEnded) {
        return 0;
    }
    auto* pBytes = static_cast<char*>(pBuffer);
    int nRead = 0;
    ETlsIo io = ETlsIo::Done;
    while (nRead < nMax && io == ETlsIo::Done) {
        nRead += m_session.Read(pBytes + nRead, nMax - nRead, io);
    }
    if (io == ETlsIo::Closed || io == ETlsIo::Failed) {
        EndLink(m_session.Failure());
    } else {
        AwaitMore();
    }
    return nRead;
}

int CTlsComm::DeliverableBytes() const {
    // At least what the session and the socket hold decrypts to.
    return PendingBytes() + m_session.PendingBytes();
}

void CTlsComm::AwaitMore() {
    if (m_session.HasPending()) {
        PostReadCheck();
    } else {
        ArmRead();
    }
}

void CTlsComm::PostReadCheck() {
    if (std::exchange(m_bReadCheckPosted, true)) {
        return;
    }
    QMetaObject::invokeMethod(
        &m_posted, [this] { OnReceive(0); }, Qt::QueuedConnection);
}

void CTlsComm::EndLink(int nError) {
    if (m_bEnded) {
        return;
    }
    m_bEnded = true;
    m_nEndError = nError;
    if (!m_bSending) {
        PostClose();
    }
}

void CTlsComm::PostClose() {
    // Its handler may delete the channel: the call is the last thing that runs of it.
    QMetaObject::invokeMethod(
        &m_posted, [this] { CSocketComm::OnClose(m_nEndError); }, Qt::QueuedConnection);
}
