#include "check/checkrunner.h"

#include "check/checkfiles.h"
#include "check/checkreport.h"
#include "comm/udpcomm.h"
#include "common/messages.h"
#include "headless/arrivalroom.h"
#include "headless/headlesslink.h"
#include "link/linkerror.h"
#include "link/receivepump.h"
#include "steps/bytesroom.h"

#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

// How much one read takes at most: the run compares or keeps what it read before the next read.
constexpr qsizetype kRoom = 256 * 1024;
// What one notification reads at most before the event loop turns again: the queue is drained in a
// few large reads instead of one notification for each delivery, and timers and signals still run
// while a peer floods.
constexpr qsizetype kReadsPerTurn = 8 * 1024 * 1024;

std::span<const std::uint8_t> Span(QByteArrayView bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}

// The pieces of a send step, each piece the link took going to the transmit log and the traffic
// listeners as it went, so that the log holds the very bytes sent even when the file changes
// afterwards.
class CLoggedPieces : public ISendPieces {
public:
    CLoggedPieces(ISendPieces& rSource, CRunLog& rLog, CTrafficHub& rTraffic, QString& rstrLogError)
        : m_rSource(rSource), m_rLog(rLog), m_rTraffic(rTraffic), m_rstrLogError(rstrLogError) {}

    std::span<const std::uint8_t> Piece(std::uint64_t nOffset, std::uint64_t nMax) override {
        return m_rSource.Piece(nOffset, nMax);
    }
    void Took(std::span<const std::uint8_t> bytes) override {
        const auto accepted = TrafficClock::now();
        (void)m_rLog.Write(reinterpret_cast<const char*>(bytes.data()),
                           static_cast<qint64>(bytes.size()), m_rstrLogError);
        m_rTraffic.Sent(bytes, accepted);
        m_rSource.Took(bytes);
    }

private:
    ISendPieces& m_rSource;
    CRunLog& m_rLog;
    CTrafficHub& m_rTraffic;
    QString& m_rstrLogError;
};

} // namespace

CCheckRunner::CCheckRunner(SCheckArgs args)
    : m_args(std::move(args)), m_rxLog(m_args.nTimeoutMs, SecondsText(m_args.nTimeoutMs)),
      m_txLog(m_args.nTimeoutMs, SecondsText(m_args.nTimeoutMs)),
      m_run(
          m_args.steps,
          {m_args.nTimeoutMs, m_args.nSettleMs, true, m_args.link.kind == SLinkTarget::EKind::Udp},
          *this, *this) {
    (void)TryResize(m_room, kRoom);
    AfxSetMsgTarget(this);
}

CCheckRunner::~CCheckRunner() {
    // The channel holds a pointer to m_monitor, so it goes here, before any member is destroyed,
    // whatever their order in the class.
    m_pChannel.reset();
}

void CCheckRunner::Run(CCheckReport& rReport) {
    m_pReport = &rReport;
    if (OpenLogs() && MakeLink()) {
        QEventLoop loop;
        m_pRunLoop = &loop;
        m_run.Start();
        loop.exec();
        m_pRunLoop = nullptr;
    }
    if (m_pChannel && !m_bPeerClosed) {
        m_traffic.Link(ELinkEvent::ClosedHere);
    }
    m_pChannel.reset();
    m_rxLog.Close();
    m_txLog.Close();
    m_pReport = nullptr;
}

void CCheckRunner::Interrupt(const QString& strSignal) {
    if (m_strSignal.isEmpty()) {
        m_strSignal = strSignal;
    }
    m_monitor.Interrupt();
    m_run.Interrupt(QStringLiteral("interrupted by %1").arg(m_strSignal));
    WakeWait();
}

LRESULT CCheckRunner::WindowProc(UINT nMsg, WPARAM /*wParam*/, LPARAM /*lParam*/) {
    switch (nMsg) {
    case WM_COMM_RECEIVE:
        OnReceive();
        break;
    case WM_COMM_CLOSE:
        m_bPeerClosed = true;
        m_traffic.Link(ELinkEvent::ClosedByPeer);
        m_run.LinkClosed(true);
        break;
    case WM_COMM_ACCEPT:
        OnAccept();
        break;
    default:
        return 0;
    }
    WakeWait();
    return 1;
}

void CCheckRunner::Report(SStepOutcome::EStatus status, const QString& strText) {
    m_pReport->Step({status, strText, 0, 0});
}

bool CCheckRunner::OpenLogs() {
    // A log in the file of another role would destroy that file's bytes or lose its own: both are
    // looked at before either is opened.
    std::optional<QString> error = FileOfAnotherRole(m_args, ECheckWriter::RxLog);
    if (!error) {
        error = FileOfAnotherRole(m_args, ECheckWriter::TxLog);
    }
    QString strError = error.value_or(QString());
    if (!error && m_rxLog.Open(m_args.strRxLog, strError)) {
        (void)m_txLog.Open(m_args.strTxLog, strError);
    }
    if (!strError.isEmpty()) {
        Report(SStepOutcome::EStatus::Error, QStringLiteral("log: ") + strError);
        return false;
    }
    return true;
}

bool CCheckRunner::MakeLink() {
    m_monitor.Start(m_args.nTimeoutMs);
    std::optional<QString> error;
    switch (m_args.link.kind) {
    case SLinkTarget::EKind::Tcp:
        error = Connect();
        break;
    case SLinkTarget::EKind::Listen:
        error = Listen();
        break;
    case SLinkTarget::EKind::Serial:
        error = OpenSerial();
        break;
    case SLinkTarget::EKind::Udp:
        error = OpenUdp();
        break;
    }
    if (!m_strSignal.isEmpty()) {
        error = QStringLiteral("interrupted by %1").arg(m_strSignal);
    }
    if (error) {
        Report(SStepOutcome::EStatus::Error, QStringLiteral("link: ") + *error);
        return false;
    }
    m_traffic.Link(m_args.link.kind == SLinkTarget::EKind::Listen ? ELinkEvent::Accepted
                                                                  : ELinkEvent::Made);
    return true;
}

std::optional<QString> CCheckRunner::Connect() {
    if (m_args.bTls) {
        return KeepLink(ConnectTlsTo(m_args.link, m_args.tls, m_monitor, GivenUpText()),
                        m_pChannel);
    }
    return KeepLink(ConnectTo(m_args.link, m_monitor, GivenUpText()), m_pChannel);
}

std::optional<QString> CCheckRunner::OpenUdp() {
    return KeepLink(OpenUdpSocket(m_args, m_monitor, GivenUpText()), m_pChannel);
}

QString CCheckRunner::GivenUpText() const {
    return QStringLiteral("no answer within %1").arg(SecondsText(m_args.nTimeoutMs));
}

std::optional<QString> CCheckRunner::Listen() {
    if (std::optional<QString> reason = KeepLink(ListenOn(m_args.link), m_pChannel)) {
        return reason;
    }
    m_bListening = true;
    const EWait eWait =
        Wait([this] { return m_bAccepted || !m_strAcceptError.isEmpty(); }, m_args.nTimeoutMs);
    m_bListening = false;
    if (eWait == EWait::TimedOut) {
        m_pChannel.reset();
        return QStringLiteral("no caller on port %1 within %2")
            .arg(m_args.link.nPort)
            .arg(SecondsText(m_args.nTimeoutMs));
    }
    if (!m_strAcceptError.isEmpty()) {
        return m_strAcceptError;
    }
    return std::nullopt;
}

std::optional<QString> CCheckRunner::OpenSerial() {
    return KeepLink(OpenSerialPort(m_args.link, m_monitor), m_pChannel);
}

void CCheckRunner::OnAccept() {
    auto* pListener = dynamic_cast<CSocketComm*>(m_pChannel.get());
    if (!m_bListening || pListener == nullptr) {
        return;
    }
    // One caller: the listener goes, the caller becomes the link.
    if (std::optional<QString> reason = KeepLink(TakeCaller(*pListener, m_monitor), m_pChannel)) {
        m_strAcceptError = *reason;
        return;
    }
    m_bListening = false;
    m_bAccepted = true;
}

void CCheckRunner::OnReceive() {
    if (!m_pChannel || m_bListening) {
        return;
    }
    // The first read ends the channel's delivery; the following ones take what queued meanwhile,
    // until the link has nothing more. On a datagram link the delivery is one datagram, which the
    // run takes whole.
    const auto read = TrafficClock::now();
    const auto* pDatagrams = dynamic_cast<const CUdpComm*>(m_pChannel.get());
    QByteArray datagram;
    CArrivalRoom room(m_room, m_rxLog, m_strLogError, [&](QByteArrayView bytes) {
        if (pDatagrams != nullptr) {
            datagram += bytes;
        } else {
            m_run.Received(bytes);
            m_traffic.Received(Span(bytes), read);
        }
    });
    const std::uint64_t nRead = PumpReceive(*m_pChannel, room, {kReadsPerTurn, false});
    const std::optional<SDatagramPeer> from =
        DatagramPeer(pDatagrams != nullptr ? pDatagrams->DeliveredFrom() : std::nullopt);
    if (from) {
        m_run.Received(datagram);
        m_traffic.Received(Span(datagram), read, from);
    } else if (nRead == 0) {
        // A notification that found nothing is told too.
        m_traffic.Received({}, read);
    }
}

SLinkSent CCheckRunner::Send(std::uint64_t nLength, ISendPieces& rPieces) {
    m_monitor.Start(m_args.nTimeoutMs);
    CLoggedPieces pieces(rPieces, m_txLog, m_traffic, m_strLogError);
    const SSendResult result = SendInPieces(*m_pChannel, nLength, pieces);
    // An empty datagram may be refused too.
    if (result.nSent == nLength && result.nError == 0) {
        return {result.nSent, {}};
    }
    return {result.nSent,
            m_monitor.HasExpired()
                ? QStringLiteral("the link took nothing for %1").arg(SecondsText(m_args.nTimeoutMs))
                : LinkReason(CLinkError(CLinkError::EKind::Send, result.nError))};
}

void CCheckRunner::StepEnded(const SStepOutcome& outcome) {
    SStepOutcome told = outcome;
    // A log that lost bytes is said whatever the step's own outcome was, and ends the run.
    if (!m_strLogError.isEmpty()) {
        const QString strLog = QStringLiteral("log: ") + m_strLogError;
        told.strText = told.status == SStepOutcome::EStatus::Pass
                           ? strLog
                           : told.strText + QStringLiteral("; ") + strLog;
        told.status = SStepOutcome::EStatus::Error;
        m_run.Stop();
    }
    m_pReport->Step(told);
}

void CCheckRunner::RunEnded() {
    if (m_pRunLoop != nullptr) {
        m_pRunLoop->quit();
    }
}

// Runs the event loop until done() holds, a signal comes or nMs have passed. Messages are handled
// inside loop.exec(), so done() must depend on state that WindowProc changes.
CCheckRunner::EWait CCheckRunner::Wait(const std::function<bool()>& done, int nMs) {
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // A coarse timer may end a wait a little before its time.
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(nMs);
    m_pLoop = &loop;
    m_waitDone = done;
    // Tests before entering the loop, so a condition that already holds costs no wait. A
    // single-shot timer turns inactive when it fires, which ends the repetition.
    while (!done() && m_strSignal.isEmpty() && timer.isActive()) {
        loop.exec();
    }
    // loop is a local object, so WakeWait must not find it after the return.
    m_pLoop = nullptr;
    m_waitDone = nullptr;
    if (!m_strSignal.isEmpty()) {
        return EWait::Interrupted;
    }
    // Tested once more, so that bytes handled in the same turn as the timeout still count as done.
    return done() ? EWait::Done : EWait::TimedOut;
}

void CCheckRunner::WakeWait() {
    // Does nothing outside a wait. During one, m_waitDone is set whenever messages are handled, so
    // it can be called here.
    if (m_pLoop != nullptr && (!m_strSignal.isEmpty() || m_waitDone())) {
        m_pLoop->quit();
    }
}
