#pragma once

#include "link/sendpieces.h"
#include "pattern/pattern.h"
#include "steps/step.h"
#include "steps/stepcursor.h"
#include "steps/stepoutcome.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class CStepInput;
class IExpectMatch;

// How much of a send the link took, and why not all of it when the link took less (or refused
// an empty datagram): the front end's words ("the link took nothing for 5 s"); empty when its
// pieces could not be had.
struct SLinkSent {
    std::uint64_t nSent = 0;
    QString strReason;
};

// The link of a front end, as a run of steps uses it.
class IStepLink {
public:
    virtual ~IStepLink() = default;
    // Sends the nLength bytes of rPieces. It may wait in an event loop meanwhile, in which the
    // run hears what arrives, the end of the link and an interruption.
    virtual SLinkSent Send(std::uint64_t nLength, ISendPieces& rPieces) = 0;
};

// Hears a run of steps: the outcome of each step as it is settled, in the order of the steps,
// and the run's end. Neither call may delete the run.
class IStepListener {
public:
    virtual ~IStepListener() = default;
    virtual void StepEnded(const SStepOutcome& outcome) = 0;
    virtual void RunEnded() = 0;
};

struct SRunOptions {
    int nTimeoutMs = 5000; // how long an expect waits for its match
    int nSettleMs = 100;   // how long the last expect waits for bytes beyond its match
    // Whether a step's file may be a pipe, whose writer then has nTimeoutMs to begin: only where
    // the run may block while it waits.
    bool bReadPipes = true;
    // Whether the link carries datagrams: each Received is one, and each expect takes the next
    // one whole, its match all of it, without a settle time.
    bool bDatagrams = false;
};

// Runs a list of steps over a front end's link, in its event loop, until a step does not pass
// or the list ends:
//  - a send goes at once; while it goes, what arrives is kept for the expects that follow, and
//    an expect of a file that comes next compares it as it comes;
//  - an expect passes as soon as what arrived matches it. Bytes beyond the match belong to the
//    next expect when one comes before the next send; otherwise they fail the expect as extra
//    bytes, if they are there or arrive before the next send starts, or within the settle time
//    after the last expect (a link that closes then is no failure);
//  - a wait lets its time pass; a repeat runs its steps round after round, each round with the
//    captures that the repeat began with;
//  - over a datagram link each expect takes the next datagram whole, without a settle time.
// A failed step's line names the step and, in a repeat, the round. The front end tells it what
// arrives, the end of the link and an interruption; the run tells its listener of each step from
// a turn of the event loop of its own, never from those calls.
class CStepRun {
public:
    // Opens the steps' regular files at once, so that they are read as they are now.
    CStepRun(StepList steps, const SRunOptions& options, IStepLink& rLink,
             IStepListener& rListener);
    ~CStepRun();
    CStepRun(const CStepRun&) = delete;
    CStepRun& operator=(const CStepRun&) = delete;

    // Begins the first step at the next turn of the event loop.
    void Start();
    void Received(QByteArrayView bytes);
    // The link ended: the peer closed it, or this side did.
    void LinkClosed(bool bByPeer);
    // Fails the step under way with the reason ("interrupted by SIGTERM") and ends the run.
    void Interrupt(const QString& strReason);
    // Ends the run at its next turn: no step follows, and no outcome is told but its end.
    void Stop();
    [[nodiscard]] bool IsFinished() const { return m_phase == EPhase::Finished; }

private:
    enum class EPhase { Idle, AtStep, Expecting, Waiting, Settling, Finished };
    enum class EClosed { No, ByPeer, Here };
    // An expect that matched and that extra bytes may still fail.
    struct SUnsettled {
        SStepOutcome outcome;
        const SStep* pStep = nullptr;
        QString strRounds;
        QByteArray tail;
        qint64 nConsumed = 0;
    };

    void Schedule();
    void Turn();
    // One move of the run; false when it waits for an event.
    [[nodiscard]] bool Advance();
    [[nodiscard]] bool BeginStep();
    [[nodiscard]] bool BeginExpect(const SStep& step);
    [[nodiscard]] bool GoOnExpecting();
    // The expect under way has no match yet: it fails when the link closed or its time is up.
    [[nodiscard]] bool GoOnWaitingForBytes();
    void ExpectMatched();
    [[nodiscard]] bool RunSend(const SStep& step);
    [[nodiscard]] bool GoOnWaiting();
    [[nodiscard]] bool GoOnSettling();
    // Starts the next expect when it can take bytes as they arrive during a send.
    void WatchAhead();
    // Makes the matcher of an expect step, the one that takes what arrives; none, with the
    // reason, when its file cannot be read.
    [[nodiscard]] std::optional<QString> Receive(const SStep& step);
    // The file of a step ready to be read; none, with the reason, when it cannot be.
    [[nodiscard]] std::optional<QString> Ready(CStepInput& rInput) const;
    void TakePending();
    // Keeps when the receiver matched or failed, the first time it did.
    void NoteDecision();
    // On a datagram link, the next datagram for the expect under way, once one came; false while
    // none did.
    [[nodiscard]] bool TakeDatagram();
    void StartTimer(int nMs);

    [[nodiscard]] SStepOutcome Outcome(SStepOutcome::EStatus status, const QString& strText,
                                       int nStep, const QString& strName,
                                       const QString& strRounds) const;
    void Pass(const QString& strText);
    // Ends the run with the step under way failing.
    void EndStep(SStepOutcome::EStatus status, const QString& strText);
    void FailExtra();
    void EndInterrupted();
    void Emit(const SStepOutcome& outcome);
    void ReleaseUnsettled();
    void Finish();
    // How many bytes came for the expect under way and how many it expects; when that is not
    // known, and bHowFar, how far they match.
    [[nodiscard]] QString ReceivedCounts(bool bHowFar) const;
    [[nodiscard]] QString ClosedText() const;

    StepList m_steps;
    SRunOptions m_options;
    IStepLink& m_rLink;
    IStepListener& m_rListener;
    // The files of the steps that name one.
    std::map<const SStep*, std::unique_ptr<CStepInput>> m_inputs;
    CStepCursor m_cursor;
    CCaptures m_captures;
    EPhase m_phase = EPhase::Idle;
    QTimer m_turn;
    QTimer m_timer;
    bool m_bTimeUp = false;
    bool m_bInTurn = false;
    bool m_bStopped = false;
    EClosed m_closed = EClosed::No;
    QString m_strInterrupt;
    QElapsedTimer m_clock;
    qint64 m_nStepStartNs = 0;
    QString m_strRounds; // of the step under way
    // What arrived and no expect consumed yet; on a datagram link, what the expect under way left
    // of its datagram.
    QByteArray m_pending;
    // On a datagram link, those that came and no expect took yet, in order.
    std::deque<QByteArray> m_datagrams;
    bool m_bDatagramTaken = false;
    // The expect that takes what arrives: the step under way, or the next one during a send.
    std::unique_ptr<IExpectMatch> m_pReceiver;
    const SStep* m_pReceiverStep = nullptr;
    qint64 m_nDecidedNs = -1; // when the receiver matched or failed
    std::optional<SUnsettled> m_unsettled;
    // The outcomes of the steps after an unsettled expect, told once it is settled.
    std::vector<SStepOutcome> m_held;
};
