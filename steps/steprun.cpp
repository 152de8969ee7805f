/*
 * Drives sends, expects and waits as a state machine on the event loop. Received, LinkClosed,
 * Interrupt and Stop record what happened and schedule a turn, in which Turn calls Advance until
 * it must wait or the run is over. The current matcher takes arriving bytes; what it leaves stays
 * in m_pending for the next expect or counts as extra. Emit holds outcomes back while an earlier
 * expect is unsettled, so the listener hears them in step order. Nothing moves before Start, as
 * Schedule ignores the Idle phase.
 */
#include "steps/steprun.h"

#include "steps/expectmatch.h"
#include "steps/failureline.h"
#include "steps/stepinput.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace {

using EStatus = SStepOutcome::EStatus;
using EKind = SStep::EKind;

QString Milliseconds(qint64 nNs) {
    return QString::number(static_cast<double>(nNs) / 1e6, 'f', 1);
}

// The first step from where the cursor is on that is of none of the kinds passed over; none at
// the end of the list.
const SStep* FirstBeyond(CStepCursor cursor, std::initializer_list<EKind> passedOver) {
    // Next needs captures to work on: a scratch set, like the cursor passed by value, keeps the
    // look ahead from changing the run's own state.
    CCaptures ahead;
    while (cursor.Step() != nullptr && std::find(passedOver.begin(), passedOver.end(),
                                                 cursor.Step()->kind) != passedOver.end()) {
        cursor.Next(ahead);
    }
    return cursor.Step();
}

// A send's pieces, from its input; why a piece could not be had, when one could not.
class CSendSource : public ISendPieces {
public:
    explicit CSendSource(CStepInput& rInput) : m_rInput(rInput) {}

    // An empty span comes back both when the input fails and at its end; RunSend tells the two
    // apart by Reason, which is filled in when a piece could not be had.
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
    [[nodiscard]] const QString& Reason() const { return m_strReason; }

private:
    CStepInput& m_rInput;
    QString m_strReason;
};

} // namespace

CStepRun::CStepRun(StepList steps, const SRunOptions& options, IStepLink& rLink,
                   IStepListener& rListener)
    : m_steps(std::move(steps)), m_options(options), m_rLink(rLink), m_rListener(rListener),
      m_cursor(m_steps) {
    // The inputs are keyed by the address of their step in m_steps, so that list must not change
    // once the run is built. A step within a repeat has one input for all its rounds.
    ForEachStep(m_steps, [this](const SStep& step) {
        if (!step.strFile.isEmpty()) {
            m_inputs.emplace(&step, std::make_unique<CStepInput>(step.strFile, QByteArray()));
        }
    });
    m_turn.setSingleShot(true);
    m_turn.setInterval(0);
    QObject::connect(&m_turn, &QTimer::timeout, [this] { Turn(); });
    m_timer.setSingleShot(true);
    // A coarse timer may end a wait a little before its time.
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        m_bTimeUp = true;
        Turn();
    });
}

// Defined here because the header only declares CStepInput and IExpectMatch, and their unique_ptr
// members need the whole types to delete them.
CStepRun::~CStepRun() = default;

void CStepRun::Start() {
    m_clock.start();
    m_phase = EPhase::AtStep;
    Schedule();
}

void CStepRun::Received(QByteArrayView bytes) {
    if (m_phase == EPhase::Finished) {
        return;
    }
    // Datagrams are queued apart, not joined in m_pending, so that their boundaries survive; an
    // empty one takes its place in the queue too.
    if (m_options.bDatagrams) {
        m_datagrams.push_back(bytes.toByteArray());
    } else if (m_pReceiver && m_pending.isEmpty()) {
        // Straight from the link's bytes: what the expect consumes is never copied.
        m_pending.append(bytes.sliced(m_pReceiver->Take(bytes)));
        NoteDecision();
    } else {
        // With bytes already waiting, the new ones must go behind them before the matcher looks,
        // or it would see the stream out of order.
        m_pending.append(bytes);
        TakePending();
    }
    Schedule();
}

void CStepRun::LinkClosed(bool bByPeer) {
    // The first end reported counts, so a close by this side that follows the peer's does not
    // change the reason given. The close itself fails nothing here: bytes that came before it are
    // still matched first.
    if (m_closed == EClosed::No) {
        m_closed = bByPeer ? EClosed::ByPeer : EClosed::Here;
    }
    Schedule();
}

void CStepRun::Interrupt(const QString& strReason) {
    if (m_strInterrupt.isEmpty()) {
        m_strInterrupt = strReason;
    }
    Schedule();
}

void CStepRun::Stop() {
    m_bStopped = true;
    Schedule();
}

void CStepRun::Schedule() {
    // Several events before the next turn share one turn, as a timer already running is left
    // alone.
    if (m_phase != EPhase::Idle && m_phase != EPhase::Finished && !m_turn.isActive()) {
        m_turn.start();
    }
}

void CStepRun::Turn() {
    // A send waits in an event loop, in which this timer may fire: the turn under way goes on
    // once the send returns, and looks at everything afresh.
    if (m_bInTurn) {
        return;
    }
    m_bInTurn = true;
    while (Advance()) {
    }
    m_bInTurn = false;
}

bool CStepRun::Advance() {
    if (m_phase == EPhase::Idle || m_phase == EPhase::Finished) {
        return false;
    }
    // A stop goes before an interruption, and both before the phase's own work, so that neither
    // waits for a match or a timer.
    if (m_bStopped) {
        Finish();
        return false;
    }
    if (!m_strInterrupt.isEmpty()) {
        EndInterrupted();
        return false;
    }
    switch (m_phase) {
    case EPhase::AtStep:
        return BeginStep();
    case EPhase::Expecting:
        return GoOnExpecting();
    case EPhase::Waiting:
        return GoOnWaiting();
    case EPhase::Settling:
        return GoOnSettling();
    case EPhase::Idle:
    case EPhase::Finished:
        break;
    }
    return false;
}

bool CStepRun::BeginStep() {
    const SStep* pStep = m_cursor.Step();
    if (pStep == nullptr) {
        // At the end of the list an expect may still be unsettled; the run then stays open for the
        // settle time. With nothing unsettled it ends at once.
        if (!m_unsettled) {
            Finish();
            return false;
        }
        m_phase = EPhase::Settling;
        StartTimer(m_options.nSettleMs);
        return true;
    }
    // Kept now because the cursor moves on before an expect is settled, and a failure told later
    // must still name the round it belongs to.
    m_strRounds = m_cursor.Rounds();
    m_nStepStartNs = m_clock.nsecsElapsed();
    switch (pStep->kind) {
    case EKind::Expect:
        return BeginExpect(*pStep);
    case EKind::Send:
        return RunSend(*pStep);
    case EKind::Wait:
        m_phase = EPhase::Waiting;
        StartTimer(pStep->nMs);
        return true;
    case EKind::Repeat:
        // The cursor never stops at one.
        break;
    }
    return false;
}

bool CStepRun::BeginExpect(const SStep& step) {
    // A send before this step may have started its matcher in WatchAhead; making a new one would
    // lose the bytes it has consumed. The timeout still counts from here, not from that send.
    if (m_pReceiverStep != &step) {
        if (const std::optional<QString> reason = Receive(step)) {
            EndStep(EStatus::Error, *reason);
            return false;
        }
    }
    TakePending();
    m_phase = EPhase::Expecting;
    StartTimer(m_options.nTimeoutMs);
    return true;
}

bool CStepRun::GoOnExpecting() {
    if (m_options.bDatagrams && !TakeDatagram()) {
        return GoOnWaitingForBytes();
    }
    // The matcher's state is looked at before the close and the timer, so a match that is already
    // complete passes even if the link has closed or the time is up since.
    switch (m_pReceiver->State()) {
    case IExpectMatch::EState::Matched:
        ExpectMatched();
        return true;
    case IExpectMatch::EState::Mismatch:
        EndStep(EStatus::Fail, m_pReceiver->Why() + QStringLiteral("; ") + ReceivedCounts(false));
        return false;
    case IExpectMatch::EState::Failed:
        EndStep(EStatus::Error, m_pReceiver->Why());
        return false;
    case IExpectMatch::EState::NeedMore:
        break;
    }
    // The expect has its one datagram and it was too short; a later datagram cannot complete it,
    // so there is no use in waiting for the timeout.
    if (m_bDatagramTaken) {
        EndStep(EStatus::Fail, QStringLiteral("the datagram ended; ") + ReceivedCounts(true));
        return false;
    }
    return GoOnWaitingForBytes();
}

bool CStepRun::GoOnWaitingForBytes() {
    // A closed link is named before a timeout when both hold, and counts as an Error where a
    // timeout is a Fail.
    if (m_closed != EClosed::No) {
        EndStep(EStatus::Error, ClosedText() + QStringLiteral("; ") + ReceivedCounts(true));
    } else if (m_bTimeUp) {
        EndStep(EStatus::Fail, QStringLiteral("timed out after %1; %2")
                                   .arg(SecondsText(m_options.nTimeoutMs), ReceivedCounts(true)));
    }
    return false;
}

bool CStepRun::TakeDatagram() {
    // The flag, not the length of m_pending, says that a datagram was taken: an empty one is taken
    // as well, and an expect must not go on to a second.
    if (!m_bDatagramTaken && !m_datagrams.empty()) {
        m_pending = std::move(m_datagrams.front());
        m_datagrams.pop_front();
        m_bDatagramTaken = true;
        m_nDecidedNs = m_clock.nsecsElapsed();
        m_pending.remove(0, m_pReceiver->Take(m_pending));
    }
    return m_bDatagramTaken;
}

void CStepRun::ExpectMatched() {
    const SStep& step = *m_cursor.Step();
    const qint64 nConsumed = m_pReceiver->Consumed();
    // A match reached during the send before this step was decided before the step began: decided
    // at 3 ms with a start at 5 ms gives -2, which is told as 0.0 ms.
    const qint64 nArrivedNs = std::max<qint64>(0, m_nDecidedNs - m_nStepStartNs);
    SUnsettled matched{Outcome(EStatus::Pass,
                               QStringLiteral("expect %1 in %2 ms")
                                   .arg(BytesText(nConsumed), Milliseconds(nArrivedNs)),
                               step.nNumber, step.strName, m_strRounds),
                       &step, m_strRounds, m_pReceiver->Tail(), nConsumed};
    // Captured in this round; the next round of a repeat begins without them.
    for (const auto& [strName, bytes] : m_pReceiver->Captured()) {
        m_captures[strName] = bytes;
    }
    // The matcher's tail, count and captures are read above, before it goes. The step pointer must
    // go with it: in a repeat the same step comes again at the same address, and BeginExpect would
    // otherwise take its matcher for one already made.
    m_pReceiver.reset();
    m_pReceiverStep = nullptr;
    m_timer.stop();
    m_cursor.Next(m_captures);
    // Set before the extra bytes are dealt with, as FailExtra may finish the run and its Finished
    // phase must stand.
    m_phase = EPhase::AtStep;
    if (m_options.bDatagrams) {
        // A datagram is whole: what its match left of it fails it at once, and nothing else can.
        m_bDatagramTaken = false;
        m_unsettled = std::move(matched);
        if (m_pending.isEmpty()) {
            ReleaseUnsettled();
        } else {
            FailExtra();
        }
        return;
    }
    // Waits consume no bytes, so the step that decides is the first one beyond them: an expect
    // inherits the rest, while a send or the end of the list makes it extra.
    const SStep* pNext = FirstBeyond(m_cursor, {EKind::Wait});
    if (pNext != nullptr && pNext->kind == EKind::Expect) {
        // The next expect takes what follows the match.
        Emit(matched.outcome);
    } else {
        m_unsettled = std::move(matched);
    }
}

// Settles the expect before it, then readies the bytes, and sends them in one call. That call may
// run the event loop, so the stop and interruption flags are looked at again after it.
bool CStepRun::RunSend(const SStep& step) {
    if (m_unsettled) {
        if (!m_pending.isEmpty()) {
            FailExtra();
            return false;
        }
        ReleaseUnsettled();
    }
    if (m_closed != EClosed::No) {
        EndStep(EStatus::Error, ClosedText() + QStringLiteral(" before it"));
        return false;
    }
    std::optional<CStepInput> built;
    if (step.pattern) {
        auto bytes = step.pattern->Build(m_captures);
        if (const auto* pReason = std::get_if<QString>(&bytes)) {
            EndStep(EStatus::Error, *pReason);
            return false;
        }
        built.emplace(QString(), std::get<QByteArray>(std::move(bytes)));
    }
    // Built bytes live in the local above, which outlasts the Send that reads from them; a file's
    // input belongs to m_inputs.
    CStepInput& input = built ? *built : *m_inputs.at(&step);
    if (const std::optional<QString> reason = Ready(input)) {
        EndStep(EStatus::Error, *reason);
        return false;
    }
    WatchAhead();
    const qint64 nLength = input.Length();
    CSendSource source(input);
    const SLinkSent sent = m_rLink.Send(static_cast<std::uint64_t>(nLength), source);
    // Returning true lets Advance run once more, where it sees the stop and finishes without an
    // outcome for this send.
    if (m_bStopped) {
        return true;
    }
    const auto nSent = static_cast<qint64>(sent.nSent);
    // The count alone is not enough: an empty datagram that the link refused gives 0 sent of 0,
    // and only the reason shows it. A send that went whole passes even if an interruption came
    // meanwhile; Advance then deals with that.
    if (nSent == nLength && sent.strReason.isEmpty()) {
        Pass(QStringLiteral("send %1 in %2 ms")
                 .arg(BytesText(nLength), Milliseconds(m_clock.nsecsElapsed() - m_nStepStartNs)));
        return true;
    }
    if (!m_strInterrupt.isEmpty()) {
        EndStep(EStatus::Error, m_strInterrupt);
        return false;
    }
    // The input's own reason goes first, since the link merely saw that no bytes came.
    const QString& strReason = source.Reason().isEmpty() ? sent.strReason : source.Reason();
    EndStep(EStatus::Error,
            QStringLiteral("sent %1 of %2: %3").arg(nSent).arg(BytesText(nLength), strReason));
    return false;
}

bool CStepRun::GoOnWaiting() {
    // Bytes during a wait fail an unsettled expect at once. Without one they stay in m_pending for
    // a later expect, and a closed link does not cut the wait short.
    if (m_unsettled && !m_pending.isEmpty()) {
        FailExtra();
        return false;
    }
    if (!m_bTimeUp) {
        return false;
    }
    Pass(QStringLiteral("wait %1 ms").arg(m_cursor.Step()->nMs));
    return true;
}

bool CStepRun::GoOnSettling() {
    // Looked at before the close, so that extra bytes still fail the expect when the link closed
    // right after them.
    if (!m_pending.isEmpty()) {
        FailExtra();
        return false;
    }
    if (m_bTimeUp || m_closed != EClosed::No) {
        ReleaseUnsettled();
        Finish();
    }
    return false;
}

// The cursor still stands on the send, so a copy steps over it first. A matcher that an earlier
// send started is kept: with two sends before an expect of a file, it goes on through both.
void CStepRun::WatchAhead() {
    CStepCursor ahead = m_cursor;
    CCaptures none;
    ahead.Next(none);
    const SStep* pNext = FirstBeyond(ahead, {EKind::Send, EKind::Wait});
    // A pattern is matched against all the bytes of its step anyway; a file that is not open yet
    // waits for its own step.
    if (m_options.bDatagrams || m_pReceiver || pNext == nullptr || pNext->kind != EKind::Expect ||
        pNext->strFile.isEmpty() || !m_inputs.at(pNext)->IsReady()) {
        return;
    }
    (void)Receive(*pNext);
    TakePending();
}

std::optional<QString> CStepRun::Receive(const SStep& step) {
    if (step.pattern) {
        m_pReceiver = std::make_unique<CPatternExpect>(
            *step.pattern, step.strName == QLatin1String("expect-regex"), m_captures);
    } else {
        CStepInput& input = *m_inputs.at(&step);
        if (std::optional<QString> reason = Ready(input)) {
            return reason;
        }
        m_pReceiver = std::make_unique<CInputExpect>(input);
    }
    m_pReceiverStep = &step;
    // Forgets the decision of the matcher before, or NoteDecision would keep that old time.
    m_nDecidedNs = -1;
    return std::nullopt;
}

std::optional<QString> CStepRun::Ready(CStepInput& rInput) const {
    if (const std::optional<QString> reason =
            rInput.Ready(m_options.bReadPipes ? std::optional(m_options.nTimeoutMs) : std::nullopt,
                         SecondsText(m_options.nTimeoutMs))) {
        return QStringLiteral("cannot read %1: %2").arg(rInput.File(), *reason);
    }
    return std::nullopt;
}

void CStepRun::TakePending() {
    if (!m_pReceiver) {
        return;
    }
    m_pending.remove(0, m_pReceiver->Take(m_pending));
    NoteDecision();
}

void CStepRun::NoteDecision() {
    // The first decision stands: bytes that arrive after a match would otherwise move its time
    // later.
    if (m_pReceiver->State() != IExpectMatch::EState::NeedMore && m_nDecidedNs < 0) {
        m_nDecidedNs = m_clock.nsecsElapsed();
    }
}

void CStepRun::StartTimer(int nMs) {
    // The flag stays set after a wait has passed, and would make the next expect time out at once.
    m_bTimeUp = false;
    m_timer.start(nMs);
}

SStepOutcome CStepRun::Outcome(EStatus status, const QString& strText, int nStep,
                               const QString& strName, const QString& strRounds) const {
    SStepOutcome outcome;
    outcome.status = status;
    outcome.nStep = nStep;
    outcome.dSeconds = static_cast<double>(m_clock.nsecsElapsed() - m_nStepStartNs) / 1e9;
    if (status == EStatus::Pass) {
        outcome.strText = strText;
    } else {
        // The name and the text are filled in by one call, so a "%1" within either is left as it
        // stands.
        outcome.strText = QStringLiteral("step %1 %2: %3").arg(nStep).arg(strName, strText);
        if (!strRounds.isEmpty()) {
            outcome.strText += QStringLiteral(" (%1)").arg(strRounds);
        }
    }
    return outcome;
}

void CStepRun::Pass(const QString& strText) {
    const SStep& step = *m_cursor.Step();
    Emit(Outcome(EStatus::Pass, strText, step.nNumber, step.strName, m_strRounds));
    m_cursor.Next(m_captures);
    m_phase = EPhase::AtStep;
}

void CStepRun::EndStep(EStatus status, const QString& strText) {
    const SStep& step = *m_cursor.Step();
    Emit(Outcome(status, strText, step.nNumber, step.strName, m_strRounds));
    Finish();
}

// Fails the expect that matched, not the step the cursor is on now. With 4 bytes consumed and 2
// pending, the line says 6 received and 4 expected. m_unsettled must hold a value, and is emptied
// first so that Emit tells the failure instead of holding it.
void CStepRun::FailExtra() {
    SUnsettled matched = *std::exchange(m_unsettled, std::nullopt);
    const QString strText = DifferenceText(matched.nConsumed, BytesAround(matched.tail, m_pending),
                                           QStringLiteral("end of data")) +
                            QStringLiteral("; received %1, expected %2")
                                .arg(BytesText(matched.nConsumed + m_pending.size()))
                                .arg(matched.nConsumed);
    SStepOutcome outcome = Outcome(EStatus::Fail, strText, matched.pStep->nNumber,
                                   matched.pStep->strName, matched.strRounds);
    // Outcome counted from the start of the latest step, so the expect's own time is put back.
    outcome.dSeconds = matched.outcome.dSeconds;
    Emit(outcome);
    for (const SStepOutcome& held : std::exchange(m_held, {})) {
        Emit(held);
    }
    Finish();
}

void CStepRun::EndInterrupted() {
    if (m_phase == EPhase::Settling) {
        // The last expect was still being settled.
        SUnsettled matched = *std::exchange(m_unsettled, std::nullopt);
        Emit(Outcome(EStatus::Error, m_strInterrupt, matched.pStep->nNumber, matched.pStep->strName,
                     matched.strRounds));
        for (const SStepOutcome& held : std::exchange(m_held, {})) {
            Emit(held);
        }
        Finish();
        return;
    }
    // The step under way takes the blame, so the expect before it is told as passed first. If the
    // last send went whole during the interruption, no step is left to fail and the run just ends.
    ReleaseUnsettled();
    if (m_cursor.Step() != nullptr) {
        EndStep(EStatus::Error, m_strInterrupt);
    } else {
        Finish();
    }
}

void CStepRun::Emit(const SStepOutcome& outcome) {
    if (m_bStopped) {
        return;
    }
    if (m_unsettled) {
        m_held.push_back(outcome);
    } else {
        m_rListener.StepEnded(outcome);
    }
}

void CStepRun::ReleaseUnsettled() {
    if (!m_unsettled) {
        return;
    }
    // The exchange empties m_unsettled before Emit runs, so this outcome and those held after it
    // reach the listener in order.
    Emit(std::exchange(m_unsettled, std::nullopt)->outcome);
    for (const SStepOutcome& held : std::exchange(m_held, {})) {
        Emit(held);
    }
}

void CStepRun::Finish() {
    // The phase changes before the listener hears of the end, so whatever it calls from RunEnded
    // finds the run over and schedules nothing.
    m_phase = EPhase::Finished;
    m_timer.stop();
    m_turn.stop();
    m_held.clear();
    m_rListener.RunEnded();
}

QString CStepRun::ReceivedCounts(bool bHowFar) const {
    // The sum counts what came for the expect however the matcher splits it: 3 consumed and 2
    // pending are 5 received. It needs a matcher, so callers ask before ExpectMatched drops it.
    const qint64 nReceived = m_pReceiver->Consumed() + m_pending.size();
    if (const std::optional<qint64> nLength = m_pReceiver->Length()) {
        return QStringLiteral("received %1, expected %2").arg(BytesText(nReceived)).arg(*nLength);
    }
    const QString strReceived = QStringLiteral("received %1").arg(BytesText(nReceived));
    return bHowFar ? strReceived + QStringLiteral(", ") + m_pReceiver->HowFar(m_pending)
                   : strReceived;
}

QString CStepRun::ClosedText() const {
    return m_closed == EClosed::ByPeer ? QStringLiteral("the peer closed the link")
                                       : QStringLiteral("the link was closed");
}
