#include "check/checkrunner.h"

#include "check/bytesroom.h"
#include "check/checkfiles.h"
#include "check/checkreport.h"
#include "comm/udpcomm.h"
#include "common/messages.h"
#include "compare/comparison.h"
#include "headless/arrivalroom.h"
#include "headless/headlesslink.h"
#include "link/linkerror.h"
#include "link/receivepump.h"
#include "link/sendpieces.h"

#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

// What one notification reads at most before the event loop turns again: the queue is drained in a
// few large reads instead of one notification for each delivery, and timers and signals still run
// while a peer floods.
constexpr qsizetype kReadsPerTurn = 8 * 1024 * 1024;

QString Milliseconds(qint64 nNs) {
    return QString::number(static_cast<double>(nNs) / 1e6, 'f', 1);
}

QString Bytes(qsizetype nCount) {
    return nCount == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(nCount);
}

SStepOutcome Outcome(SStepOutcome::EStatus status, const QString& strText, qint64 nNs = 0) {
    return {status, strText, static_cast<double>(nNs) / 1e9};
}

// The pieces of a send step, from its input; each piece the link took goes to the transmit log
// and the traffic listeners as it went, so that the log holds the very bytes sent even when the
// file changes afterwards.
class CStepPieces : public ISendPieces {
public:
    CStepPieces(CStepInput& rInput, CRunLog& rLog, CTrafficHub& rTraffic, QString& rstrLogError)
        : m_rInput(rInput), m_rLog(rLog), m_rTraffic(rTraffic), m_rstrLogError(rstrLogError) {}

    std::span<const std::uint8_t> Piece(std::uint64_t nOffset, std::uint64_t nMax) override {
        const std::optional<QByteArrayView> piece =
            m_rInput.Piece(static_cast<qint64>(nOffset), m_strReason);
        if (!piece) {
            return {};
        }
        return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(piece->data()),
                                             static_cast<std::size_t>(piece->size()))
            .first(std::min<std::size_t>(static_cast<std::size_t>(piece->size()), nMax));
    }
    void Took(std::span<const std::uint8_t> bytes) override {
        const auto accepted = TrafficClock::now();
        (void)m_rLog.Write(reinterpret_cast<const char*>(bytes.data()),
                           static_cast<qint64>(bytes.size()), m_rstrLogError);
        m_rTraffic.Sent(bytes, accepted);
    }
    // Why a piece could not be had; empty when every piece was.
    [[nodiscard]] const QString& Reason() const { return m_strReason; }

private:
    CStepInput& m_rInput;
    CRunLog& m_rLog;
    CTrafficHub& m_rTraffic;
    QString& m_rstrLogError;
    QString m_strReason;
};

SStepOutcome CannotRead(const QString& strStep, const QString& strFile, const QString& strReason) {
    return Outcome(SStepOutcome::EStatus::Error,
                   QStringLiteral("%1: cannot read %2: %3").arg(strStep, strFile, strReason));
}

} // namespace

CCheckRunner::CCheckRunner(SCheckArgs args)
    : m_args(std::move(args)), m_rxLog(m_args.nTimeoutMs, TimeoutText()),
      m_txLog(m_args.nTimeoutMs, TimeoutText()) {
    AfxSetMsgTarget(this);
}

CCheckRunner::~CCheckRunner() {
    m_pChannel.reset();
}

void CCheckRunner::Run(CCheckReport& rReport) {
    OpenFiles();
    if (OpenLogs(rReport) && MakeLink(rReport)) {
        for (std::size_t n = 0; n < m_inputs.size(); ++n) {
            const SStepOutcome outcome = RunStep(m_args.steps[n].kind, *m_inputs[n]);
            rReport.Step(outcome);
            if (outcome.status != SStepOutcome::EStatus::Pass) {
                break;
            }
        }
    }
    if (m_pChannel && !m_bPeerClosed) {
        m_traffic.Link(ELinkEvent::ClosedHere);
    }
    m_pChannel.reset();
    m_rxLog.Close();
    m_txLog.Close();
}

void CCheckRunner::Interrupt(const QString& strSignal) {
    if (m_strSignal.isEmpty()) {
        m_strSignal = strSignal;
    }
    m_monitor.Interrupt();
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

void CCheckRunner::OpenFiles() {
    for (const SCheckStep& step : m_args.steps) {
        m_inputs.push_back(std::make_unique<CStepInput>(step));
    }
}

bool CCheckRunner::OpenLogs(CCheckReport& rReport) {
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
        rReport.Step(Outcome(SStepOutcome::EStatus::Error, QStringLiteral("log: ") + strError));
        return false;
    }
    return true;
}

bool CCheckRunner::MakeLink(CCheckReport& rReport) {
    m_monitor.Start(m_args.nTimeoutMs);
    std::optional<QString> error;
    switch (m_args.link) {
    case SCheckArgs::ELink::Tcp:
        error = Connect();
        break;
    case SCheckArgs::ELink::Listen:
        error = Listen();
        break;
    case SCheckArgs::ELink::Serial:
        error = OpenSerial();
        break;
    case SCheckArgs::ELink::Udp:
        error = OpenUdp();
        break;
    }
    if (!m_strSignal.isEmpty()) {
        error = QStringLiteral("interrupted by %1").arg(m_strSignal);
    }
    if (error) {
        rReport.Step(Outcome(SStepOutcome::EStatus::Error, QStringLiteral("link: ") + *error));
        return false;
    }
    m_traffic.Link(m_args.link == SCheckArgs::ELink::Listen ? ELinkEvent::Accepted
                                                            : ELinkEvent::Made);
    return true;
}

std::optional<QString> CCheckRunner::Connect() {
    return KeepLink(ConnectTo(m_args, m_monitor, GivenUpText()), m_pChannel);
}

std::optional<QString> CCheckRunner::OpenUdp() {
    return KeepLink(OpenUdpSocket(m_args, m_monitor, GivenUpText()), m_pChannel);
}

std::optional<QString> CCheckRunner::Listen() {
    if (std::optional<QString> reason = KeepLink(ListenOn(m_args), m_pChannel)) {
        return reason;
    }
    m_bListening = true;
    const EWait eWait =
        Wait([this] { return m_bAccepted || !m_strAcceptError.isEmpty(); }, m_args.nTimeoutMs);
    m_bListening = false;
    if (eWait == EWait::TimedOut) {
        m_pChannel.reset();
        return QStringLiteral("no caller on port %1 within %2")
            .arg(m_args.nPort)
            .arg(TimeoutText());
    }
    if (!m_strAcceptError.isEmpty()) {
        return m_strAcceptError;
    }
    return std::nullopt;
}

std::optional<QString> CCheckRunner::OpenSerial() {
    return KeepLink(OpenSerialPort(m_args, m_monitor), m_pChannel);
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
    // until the link has nothing more. On a datagram link the delivery is one datagram, kept
    // apart from the others until an expect takes it.
    const auto read = TrafficClock::now();
    const auto* pDatagrams = dynamic_cast<const CUdpComm*>(m_pChannel.get());
    QByteArray datagram;
    QByteArray& rInto = pDatagrams != nullptr ? datagram : m_received;
    const qsizetype nTurnStart = rInto.size();
    CArrivalRoom room(rInto, m_rxLog, m_strLogError);
    (void)PumpReceive(*m_pChannel, room, {kReadsPerTurn, false});
    const std::optional<SDatagramPeer> from =
        DatagramPeer(pDatagrams != nullptr ? pDatagrams->DeliveredFrom() : std::nullopt);
    m_traffic.Received({reinterpret_cast<const std::uint8_t*>(rInto.constData()) + nTurnStart,
                        static_cast<std::size_t>(rInto.size() - nTurnStart)},
                       read, from);
    if (from) {
        m_datagrams.push_back(std::move(datagram));
    }
    if (m_nWanted >= 0 && m_nArrivedNs < 0 && Arrived()) {
        m_nArrivedNs = m_stepClock.nsecsElapsed();
    }
}

SStepOutcome CCheckRunner::RunStep(SCheckStep::EKind kind, CStepInput& rInput) {
    const bool bSend = kind == SCheckStep::EKind::Send;
    const QString strStep = bSend ? QStringLiteral("send") : QStringLiteral("expect");
    if (const std::optional<QString> reason = rInput.Ready(m_args.nTimeoutMs, TimeoutText())) {
        return CannotRead(strStep, rInput.File(), *reason);
    }
    if (!m_strSignal.isEmpty()) {
        return Interrupted(strStep);
    }
    SStepOutcome outcome = bSend ? Send(rInput) : Expect(rInput);
    // A log that lost bytes is said whatever the step's own outcome was.
    if (!m_strLogError.isEmpty()) {
        const QString strLog = QStringLiteral("log: ") + m_strLogError;
        outcome.strText = outcome.status == SStepOutcome::EStatus::Pass
                              ? strLog
                              : outcome.strText + QStringLiteral("; ") + strLog;
        outcome.status = SStepOutcome::EStatus::Error;
    }
    return outcome;
}

SStepOutcome CCheckRunner::Send(CStepInput& rInput) {
    m_stepClock.start();
    if (m_bPeerClosed) {
        return Outcome(SStepOutcome::EStatus::Error,
                       QStringLiteral("send: the peer closed the link before it"));
    }
    m_monitor.Start(m_args.nTimeoutMs);
    const qint64 nLength = rInput.Length();
    CStepPieces pieces(rInput, m_txLog, m_traffic, m_strLogError);
    const SSendResult result =
        SendInPieces(*m_pChannel, static_cast<std::uint64_t>(nLength), pieces);
    const auto nSent = static_cast<qint64>(result.nSent);
    const qint64 nNs = m_stepClock.nsecsElapsed();
    // An empty datagram may be refused too.
    if (nSent == nLength && result.nError == 0) {
        return Outcome(SStepOutcome::EStatus::Pass,
                       QStringLiteral("send %1 in %2 ms").arg(Bytes(nLength), Milliseconds(nNs)),
                       nNs);
    }
    if (!m_strSignal.isEmpty()) {
        return Interrupted(QStringLiteral("send"));
    }
    QString strReason = pieces.Reason();
    if (strReason.isEmpty()) {
        strReason = m_monitor.HasExpired()
                        ? QStringLiteral("the link took nothing for %1").arg(TimeoutText())
                        : LinkReason(CLinkError(CLinkError::EKind::Send, result.nError));
    }
    return Outcome(
        SStepOutcome::EStatus::Error,
        QStringLiteral("send: sent %1 of %2: %3").arg(nSent).arg(Bytes(nLength), strReason), nNs);
}

SStepOutcome CCheckRunner::Expect(CStepInput& rExpected) {
    m_stepClock.start();
    m_nWanted = rExpected.Length();
    // Room for the whole answer, so that the reads go straight into place.
    if (!TryReserve(m_received, m_nWanted + CArrivalRoom::kReadStep)) {
        const QString strOf =
            rExpected.File().isEmpty() ? QString() : QStringLiteral(" of ") + rExpected.File();
        m_nWanted = -1;
        return Outcome(SStepOutcome::EStatus::Error,
                       QStringLiteral("expect: not enough memory to receive the %1%2")
                           .arg(Bytes(rExpected.Length()), strOf));
    }
    const qsizetype nExpected = m_nWanted;
    m_nArrivedNs = Arrived() ? 0 : -1;
    const EWait eWait = Wait([this] { return Arrived() || m_bPeerClosed; }, m_args.nTimeoutMs);
    m_nWanted = -1;
    TakeDatagram();
    const qint64 nArrivedNs = m_nArrivedNs;
    const QString strCounts =
        QStringLiteral("received %1, expected %2").arg(Bytes(m_received.size())).arg(nExpected);
    if (eWait == EWait::Interrupted) {
        return Interrupted(QStringLiteral("expect"));
    }
    if (nArrivedNs < 0) {
        const qint64 nNs = m_stepClock.nsecsElapsed();
        if (eWait == EWait::TimedOut) {
            return Outcome(
                SStepOutcome::EStatus::Fail,
                QStringLiteral("expect: timed out after %1; %2").arg(TimeoutText(), strCounts),
                nNs);
        }
        return Outcome(SStepOutcome::EStatus::Error,
                       QStringLiteral("expect: the peer closed the link; ") + strCounts, nNs);
    }
    // Extra bytes that follow at once make the answer wrong: give them the settle time to come. A
    // datagram is whole as it came.
    if (m_received.size() <= nExpected && !m_bPeerClosed && !IsDatagramLink()) {
        const auto extra = [this, nExpected] {
            return m_received.size() > nExpected || m_bPeerClosed;
        };
        if (Wait(extra, m_args.nSettleMs) == EWait::Interrupted) {
            return Interrupted(QStringLiteral("expect"));
        }
    }
    const qint64 nNs = m_stepClock.nsecsElapsed();
    QString strError;
    const std::optional<CCompareDetail> detail = CompareReceived(rExpected, strError);
    m_received.clear();
    if (!detail) {
        return Outcome(SStepOutcome::EStatus::Error, QStringLiteral("expect: ") + strError, nNs);
    }
    if (!detail->bEqual) {
        return Outcome(SStepOutcome::EStatus::Fail,
                       QStringLiteral("expect: ") + DescribeDifferenceLine(*detail), nNs);
    }
    return Outcome(
        SStepOutcome::EStatus::Pass,
        QStringLiteral("expect %1 in %2 ms").arg(Bytes(nExpected), Milliseconds(nArrivedNs)), nNs);
}

bool CCheckRunner::Arrived() const {
    return IsDatagramLink() ? !m_datagrams.empty() : m_received.size() >= m_nWanted;
}

void CCheckRunner::TakeDatagram() {
    if (IsDatagramLink() && !m_datagrams.empty()) {
        m_received = std::move(m_datagrams.front());
        m_datagrams.pop_front();
    }
}

std::optional<CCompareDetail> CCheckRunner::CompareReceived(CStepInput& rExpected,
                                                            QString& rstrError) const {
    const auto* pReceived = reinterpret_cast<const std::uint8_t*>(m_received.constData());
    const qint64 nExpected = rExpected.Length();
    CCompareDetail detail;
    // At least one piece, so that even an empty file is looked at for a change.
    qint64 nOffset = 0;
    do {
        const std::optional<QByteArrayView> piece = rExpected.Piece(nOffset, rstrError);
        if (!piece) {
            return std::nullopt;
        }
        const auto nPiece = static_cast<std::uint64_t>(piece->size());
        AppendComparison(detail, CompareBytes(pReceived + nOffset, nPiece, nPiece,
                                              reinterpret_cast<const std::uint8_t*>(piece->data()),
                                              nPiece));
        nOffset += piece->size();
    } while (nOffset < nExpected);
    // What came after the expected bytes.
    const auto nRest = static_cast<std::uint64_t>(m_received.size() - nExpected);
    AppendComparison(detail, CompareBytes(pReceived + nExpected, nRest, nRest, nullptr, 0));
    return detail;
}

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
    while (!done() && m_strSignal.isEmpty() && timer.isActive()) {
        loop.exec();
    }
    m_pLoop = nullptr;
    m_waitDone = nullptr;
    if (!m_strSignal.isEmpty()) {
        return EWait::Interrupted;
    }
    return done() ? EWait::Done : EWait::TimedOut;
}

void CCheckRunner::WakeWait() {
    if (m_pLoop != nullptr && (!m_strSignal.isEmpty() || m_waitDone())) {
        m_pLoop->quit();
    }
}

QString CCheckRunner::TimeoutText() const {
    return QStringLiteral("%1 s").arg(QString::number(m_args.nTimeoutMs / 1000.0, 'g', 6));
}

QString CCheckRunner::GivenUpText() const {
    return QStringLiteral("no answer within %1").arg(TimeoutText());
}

SStepOutcome CCheckRunner::Interrupted(const QString& strStep) const {
    return Outcome(SStepOutcome::EStatus::Error,
                   QStringLiteral("%1: interrupted by %2").arg(strStep, m_strSignal),
                   m_stepClock.isValid() ? m_stepClock.nsecsElapsed() : 0);
}
