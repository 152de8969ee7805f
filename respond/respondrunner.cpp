/*
 * Drives a responder from link notifications inside a private event loop. Run opens the logs,
 * makes the link and then waits; WindowProc turns notifications into OnAccept, OnReceive and
 * OnClose. A delivery goes from the channel through the receive log and the traffic hub to the
 * responder, which calls back into Send, Exchanged and Unmatched. Whatever finishes the run goes
 * through End, which keeps the first exit status, gives up a pending wait and quits the loop. The
 * channel can go away during a send, so a deletion counter tells the send whether its channel is
 * still there.
 */
#include "respond/respondrunner.h"

#include "comm/socketcomm.h"
#include "comm/udpcomm.h"
#include "common/messages.h"
#include "headless/arrivalroom.h"
#include "headless/headlesslink.h"
#include "io/hostinfo.h"
#include "link/linkerror.h"
#include "link/sendpieces.h"
#include "respond/exchangeline.h"

#include <climits>
#include <cstdio>

namespace {

// The exit status of a link that could not be made or a log that could not be written.
constexpr int kLinkError = 2;
// What one notification reads at most: a socket hands on at most 64 KiB a notification.
constexpr std::uint64_t kMostRead = 64 * 1024;
// How long a log into a pipe waits for its reader to take bytes.
constexpr int kLogWaitMs = 5000;

// The bytes of an answer; each piece that the link took goes to the transmit log and the traffic
// listeners as it went, as the answer of its rule.
class CAnswerPieces : public ISendPieces {
public:
    // Keeps references and a view, not copies, so the answer's bytes, the logs and the counter
    // must outlive the send.
    CAnswerPieces(QByteArrayView bytes, int nRuleLine, CRunLog& rLog, CTrafficHub& rTraffic,
                  QString& rstrLogError, const std::uint64_t& rnDeletions)
        : m_bytes(bytes), m_nRuleLine(nRuleLine), m_rLog(rLog), m_rTraffic(rTraffic),
          m_rstrLogError(rstrLogError), m_rnDeletions(rnDeletions),
          m_nDeletionsAtStart(rnDeletions) {}

    // The offset must not lie past the end. The piece is cut to what is left: of 100 bytes, offset
    // 60 with a maximum of 64 gives 40.
    std::span<const std::uint8_t> Piece(std::uint64_t nOffset, std::uint64_t nMax) override {
        return std::span(reinterpret_cast<const std::uint8_t*>(m_bytes.data()),
                         static_cast<std::size_t>(m_bytes.size()))
            .subspan(nOffset)
            .first(std::min<std::size_t>(static_cast<std::size_t>(m_bytes.size()) - nOffset, nMax));
    }
    void Took(std::span<const std::uint8_t> bytes) override {
        // Taken before the log write, which can wait seconds for the reader of a pipe and would
        // make the traffic time late.
        const auto accepted = TrafficClock::now();
        (void)m_rLog.Write(reinterpret_cast<const char*>(bytes.data()),
                           static_cast<qint64>(bytes.size()), m_rstrLogError);
        m_rTraffic.Sent(bytes, accepted, std::nullopt, m_nRuleLine);
    }
    // Comparing counts, not pointers, also notices when a new channel has taken the place of the
    // deleted one.
    [[nodiscard]] bool ChannelKept() const override { return m_rnDeletions == m_nDeletionsAtStart; }

private:
    QByteArrayView m_bytes;
    int m_nRuleLine;
    CRunLog& m_rLog;
    CTrafficHub& m_rTraffic;
    QString& m_rstrLogError;
    // A reference to the runner's live counter; the copy below is its value when the send began.
    const std::uint64_t& m_rnDeletions;
    std::uint64_t m_nDeletionsAtStart;
};

} // namespace

CRespondRunner::CRespondRunner(SRespondArgs args, std::vector<SRule> rules)
    : m_args(std::move(args)), m_responder(*this),
      m_rxLog(kLogWaitMs, QStringLiteral("%1 s").arg(kLogWaitMs / 1000)),
      m_txLog(kLogWaitMs, QStringLiteral("%1 s").arg(kLogWaitMs / 1000)), m_out(stdout) {
    m_room.resize(static_cast<qsizetype>(kMostRead));
    AfxSetMsgTarget(this);
    m_clock.start();
    m_responder.SetRules(std::move(rules));
    // Without a user nobody gives a wait up but an end of the run.
    m_monitor.Start(INT_MAX);
    m_duration.setSingleShot(true);
    m_duration.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_duration, &QTimer::timeout, [this] { End(0); });
}

CRespondRunner::~CRespondRunner() {
    // Closes the link here because members are destroyed in reverse order of declaration: left to
    // that, the event loop, the clock and the output stream would be gone before the channel and
    // the listener.
    m_pChannel.reset();
    m_pListener.reset();
}

int CRespondRunner::Run() {
    // The logs come before the link, so a log that cannot be opened ends the run before anything
    // is connected.
    if (!OpenLogs()) {
        return kLinkError;
    }
    if (const std::optional<QString> error = MakeLink()) {
        // A signal during the connect gave it up.
        if (!m_bEnded) {
            Fail(*error);
        }
        // This is 2 after Fail, or the 0 that Interrupt left.
        return m_nExit;
    }
    // The time limit counts from the finished link or the ready listener, not from the start of
    // the connect; 0 sets no limit.
    if (m_args.nDurationMs > 0) {
        m_duration.start(m_args.nDurationMs);
    }
    // QEventLoop::exec forgets a quit that came before it, so a run that ended while the link was
    // being made must not enter the loop.
    if (!m_bEnded) {
        m_loop.exec();
    }
    // A channel is still here when the run ended from this side; after a close by the peer,
    // OnClose has already reported it and deleted the channel.
    if (m_pChannel) {
        m_traffic.Link(ELinkEvent::ClosedHere);
    }
    DeleteChannel();
    m_pListener.reset();
    m_rxLog.Close();
    m_txLog.Close();
    return m_nExit;
}

void CRespondRunner::Interrupt() {
    End(0);
}

LRESULT CRespondRunner::WindowProc(UINT nMsg, WPARAM /*wParam*/, LPARAM /*lParam*/) {
    switch (nMsg) {
    case WM_COMM_RECEIVE:
        OnReceive();
        return 1;
    case WM_COMM_CLOSE:
        OnClose();
        return 1;
    case WM_COMM_ACCEPT:
        OnAccept();
        return 1;
    default:
        return 0;
    }
}

// The && stops at the first failure, so strError holds the reason of the log that failed, and the
// transmit log is not opened after a failed receive log.
bool CRespondRunner::OpenLogs() {
    QString strError;
    if (m_rxLog.Open(m_args.strRxLog, strError) && m_txLog.Open(m_args.strTxLog, strError)) {
        return true;
    }
    Fail(QStringLiteral("log: ") + strError);
    return false;
}

std::optional<QString> CRespondRunner::MakeLink() {
    switch (m_args.link.kind) {
    case SLinkTarget::EKind::Listen: {
        std::variant<std::unique_ptr<CSocketComm>, QString> listener = ListenOn(m_args.link);
        if (const auto* pReason = std::get_if<QString>(&listener)) {
            return *pReason;
        }
        m_pListener = std::get<std::unique_ptr<CSocketComm>>(std::move(listener));
        Print(QStringLiteral("listening on port %1").arg(m_args.link.nPort));
        // Returns before the Made event below: a listener has no link yet, and OnAccept reports
        // Accepted when a caller comes.
        return std::nullopt;
    }
    case SLinkTarget::EKind::Tcp:
        if (std::optional<QString> reason =
                KeepLink(ConnectTo(m_args.link, m_monitor, QString()), m_pChannel)) {
            return reason;
        }
        Print(QStringLiteral("connected to %1").arg(m_args.link.strArg));
        break;
    case SLinkTarget::EKind::Serial:
        if (std::optional<QString> reason =
                KeepLink(OpenSerialPort(m_args.link, m_monitor), m_pChannel)) {
            return reason;
        }
        Print(QStringLiteral("opened %1 with %2")
                  .arg(m_args.link.strDevice, m_args.link.strLineSettings));
        break;
    case SLinkTarget::EKind::Udp:
        if (std::optional<QString> reason =
                KeepLink(OpenUdpSocket(m_args, m_monitor, QString()), m_pChannel)) {
            return reason;
        }
        Print(UdpReadyLine());
        break;
    }
    m_traffic.Link(ELinkEvent::Made);
    return std::nullopt;
}

void CRespondRunner::OnAccept() {
    if (!m_pListener) {
        return;
    }
    // One caller at a time: the next waits until this one leaves.
    if (m_pChannel) {
        // Remembered for OnClose, which calls this method again once the channel is deleted.
        m_bCallerWaiting = true;
        return;
    }
    std::variant<std::unique_ptr<CSocketComm>, QString> caller =
        TakeCaller(*m_pListener, m_monitor);
    if (const auto* pReason = std::get_if<QString>(&caller)) {
        // With --again a caller that could not be taken costs a line of output and the listener
        // stays; otherwise it ends the run with 2.
        if (!m_args.bAgain) {
            Fail(*pReason);
        } else {
            Print(*pReason);
        }
        return;
    }
    auto& pCaller = std::get<std::unique_ptr<CSocketComm>>(caller);
    QString strAddress;
    UINT nPort = 0;
    pCaller->GetPeerName(strAddress, nPort);
    Print(QStringLiteral("caller %1:%2").arg(strAddress).arg(nPort));
    m_pChannel = std::move(pCaller);
    m_traffic.Link(ELinkEvent::Accepted);
    // Without --again the listener goes once its caller is in, and OnClose takes the missing
    // listener as the sign to end the run.
    if (!m_args.bAgain) {
        m_pListener.reset();
    }
}

void CRespondRunner::OnReceive() {
    if (!m_pChannel) {
        return;
    }
    const auto read = TrafficClock::now();
    // Empties the delivery of the previous notification, since the reads below append to it.
    m_delivery.resize(0);
    CArrivalRoom room(m_room, m_rxLog, m_strLogError,
                      [this](QByteArrayView bytes) { m_delivery += bytes; });
    (void)PumpReceive(*m_pChannel, room, {kMostRead, true});
    // On a UDP link the delivery is one datagram, an empty one too.
    const CUdpComm* pDatagrams = DatagramLink();
    const std::optional<SDatagramPeer> from =
        DatagramPeer(pDatagrams != nullptr ? pDatagrams->DeliveredFrom() : std::nullopt);
    m_traffic.Received({reinterpret_cast<const std::uint8_t*>(m_delivery.constData()),
                        static_cast<std::size_t>(m_delivery.size())},
                       read, from);
    // Checked before the responder sees the bytes, so a delivery that the log could not take gets
    // no answer.
    if (!m_strLogError.isEmpty()) {
        Fail(QStringLiteral("log: ") + m_strLogError);
        return;
    }
    if (from && !pDatagrams->ConnectedPeer()) {
        TellSender(*from);
    }
    m_responder.Received(m_delivery, from.has_value());
}

// A dynamic_cast of a null pointer gives null, so this also works while there is no channel.
const CUdpComm* CRespondRunner::DatagramLink() const {
    return dynamic_cast<const CUdpComm*>(m_pChannel.get());
}

// Uses DatagramLink() without a null check, so the UDP channel must already be in m_pChannel, as
// it is in MakeLink.
QString CRespondRunner::UdpReadyLine() const {
    const QString strLine =
        QStringLiteral("UDP socket ready on port %1").arg(DatagramLink()->LocalPort());
    return m_args.link.strHost.isEmpty()
               ? strLine
               : QStringLiteral("%1 for %2").arg(strLine, m_args.link.strArg);
}

void CRespondRunner::TellSender(const SDatagramPeer& from) {
    if (m_lastSender && m_lastSender->address.s_addr == from.address.s_addr &&
        m_lastSender->nPort == from.nPort) {
        return;
    }
    // Just the previous sender is kept, so datagrams from A, A, B, A print three lines.
    m_lastSender = from;
    Print(QStringLiteral("sender %1:%2").arg(FormatIPv4(from.address)).arg(from.nPort));
}

void CRespondRunner::OnClose() {
    switch (m_args.link.kind) {
    case SLinkTarget::EKind::Listen:
        Print(QStringLiteral("the caller left"));
        break;
    case SLinkTarget::EKind::Tcp:
    case SLinkTarget::EKind::Udp:
        Print(QStringLiteral("the peer closed the link"));
        break;
    case SLinkTarget::EKind::Serial:
        Print(QStringLiteral("the port went away"));
        break;
    }
    m_traffic.Link(ELinkEvent::ClosedByPeer);
    // The channel must be gone before OnAccept runs below, which would otherwise see it as busy
    // and put the waiting caller off again.
    DeleteChannel();
    m_responder.Restart();
    if (!m_pListener) {
        End(0);
    } else if (std::exchange(m_bCallerWaiting, false)) {
        OnAccept();
    }
}

void CRespondRunner::DeleteChannel() {
    if (m_pChannel) {
        // Counts real deletions, not calls without a channel, and does so before the channel is
        // destroyed.
        ++m_nDeletions;
        m_pChannel.reset();
    }
}

// Called by the responder for the bytes of an answer. The channel may be deleted while
// SendInPieces runs, so what follows it works from the result and does not touch m_pChannel.
SSent CRespondRunner::Send(QByteArrayView bytes, int nRuleLine) {
    if (!m_pChannel) {
        return {0, QStringLiteral("the link has closed")};
    }
    CAnswerPieces pieces(bytes, nRuleLine, m_txLog, m_traffic, m_strLogError, m_nDeletions);
    const SSendResult result =
        SendInPieces(*m_pChannel, static_cast<std::uint64_t>(bytes.size()), pieces);
    // A log error ends the run but does not change the result, which still tells how much the link
    // took.
    if (!m_strLogError.isEmpty()) {
        Fail(QStringLiteral("log: ") + m_strLogError);
    }
    if (result.nSent == static_cast<std::uint64_t>(bytes.size())) {
        return {result.nSent, {}};
    }
    return {result.nSent, LinkReason(CLinkError(CLinkError::EKind::Send, result.nError))};
}

void CRespondRunner::Exchanged(const SExchange& exchange) {
    Print(ExchangeLine(exchange));
    // With a count of 3 the third exchange ends the run. A count of 0 means no limit, and the &&
    // then leaves m_nAnswers alone.
    if (m_args.nCount > 0 && ++m_nAnswers >= m_args.nCount) {
        // End merely asks the loop to quit and then returns to the responder, so the responder is
        // stopped first.
        m_responder.Stop();
        End(0);
    }
}

void CRespondRunner::Unmatched(QByteArrayView bytes) {
    Print(UnmatchedLine(bytes));
    m_traffic.Unmatched(static_cast<std::uint64_t>(bytes.size()));
}

void CRespondRunner::Print(const QString& strLine) {
    const qint64 nMs = m_clock.elapsed();
    // The milliseconds are padded to three digits: 12045 ms prints as 12.045, where unpadded
    // digits would read 12.45.
    m_out << nMs / 1000 << '.' << QString::number(nMs % 1000).rightJustified(3, u'0') << ' '
          << strLine << '\n';
    // Shows the line at once, even when the output is a pipe or a file that would otherwise be
    // buffered.
    m_out.flush();
}

void CRespondRunner::Fail(const QString& strReason) {
    QTextStream(stderr) << "vexlin: " << strReason << '\n';
    End(kLinkError);
}

// The first call settles the exit status: a Fail that follows an Interrupt leaves it at 0. The
// monitor and the loop are told on later calls too, because a wait or the loop may have begun
// since.
void CRespondRunner::End(int nExit) {
    if (!m_bEnded) {
        m_bEnded = true;
        m_nExit = nExit;
    }
    m_monitor.Interrupt();
    m_loop.quit();
}
