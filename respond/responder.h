#pragma once

#include "respond/rules.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <variant>
#include <vector>

// One request that a rule answered, and what went for it.
struct SExchange {
    std::size_t nRule = 0; // in the order of the rules
    int nRuleLine = 0;
    QByteArray request;
    // The replies' bytes that the link took, all of them unless strProblem says why not.
    QByteArray answer;
    // Why the answer is not whole: a reply that could not be made ("cannot make a reply: <tid>
    // was not captured"), a send that the link took only part of ("sent 3 of 29 bytes"), or an
    // answer given up by a restart. Empty when all went.
    QString strProblem;
};

// How much of an answer's send the link took, and why not all: an errno value in words, or
// nothing where the sender has told it already.
struct SSent {
    std::uint64_t nSent = 0;
    QString strReason;
};

// Where a responder's answers go and what it tells of its work.
class IResponderOutput {
public:
    virtual ~IResponderOutput() = default;
    // Sends bytes that answer the rule at nRuleLine. Fewer than all ends the answer. The send may
    // run an event loop, in which bytes may arrive and the responder may be restarted.
    virtual SSent Send(QByteArrayView bytes, int nRuleLine) = 0;
    // A request was answered (or the answer ended early).
    virtual void Exchanged(const SExchange& exchange) = 0;
    // Received bytes that no rule matched were dropped.
    virtual void Unmatched(QByteArrayView bytes) = 0;
};

// Answers what comes by rules. Received bytes wait in order; the first rule whose request matches
// at the start of the waiting bytes takes the match and answers it, and what follows is looked at
// again. While no rule matches but one may with more bytes, the bytes wait for them, up to the
// quiet time after the last delivery and up to kMostWaiting bytes. When no rule can match (or the
// wait is over), the oldest byte is dropped, and the next one tried; the bytes dropped in a row
// are told as one. A match takes at least one byte: a rule that matches none does not match.
// Answers go one after the other: the requests that come meanwhile wait, and
// a rule's delay waits in the event loop, never blocking it. What can be answered at once is
// answered within Received, so that an answer leaves before anything else is handled (a peer's
// close that came with its request too).
class CResponder {
public:
    static constexpr qsizetype kMostWaiting = 1024 * 1024;

    explicit CResponder(IResponderOutput& rOutput);
    CResponder(const CResponder&) = delete;
    CResponder& operator=(const CResponder&) = delete;

    // Answers by these rules from now on, each with no hits yet; restarts (Restart).
    void SetRules(std::vector<SRule> rules);
    [[nodiscard]] const std::vector<SRule>& Rules() const { return m_rules; }
    // How often each rule matched, in the order of Rules().
    [[nodiscard]] const std::vector<std::uint64_t>& Hits() const { return m_hits; }
    // How long bytes that a rule may still match wait for more (the "Split after" of the
    // Conversation page), from 0 ms.
    void SetQuietTime(int nMs) { m_nQuietMs = nMs; }

    // Bytes that the link brought. bWhole: they are a message of their own (a datagram), which no
    // later bytes continue, so none of them wait for more; what no rule matches of them is dropped
    // at once.
    void Received(QByteArrayView bytes, bool bWhole = false);
    // A link ended, or another began: the bytes that wait are dropped as unmatched, and an answer
    // under way (waiting in its delay or its send) is given up and told so.
    void Restart();
    // Answers nothing more, until the next SetRules: what waits and what comes stays unanswered.
    void Stop();

private:
    // What the waiting bytes make of the rules.
    struct SFound {
        std::size_t nRule = 0;
        SPatternMatch match;
        bool bMatched = false;
        bool bMayMatch = false; // a rule needs more bytes
    };
    using PlanStep = std::variant<QByteArray, SDelay>;

    [[nodiscard]] QByteArrayView Waiting() const;
    [[nodiscard]] SFound Find() const;
    void Work();
    void Drop();
    void TellDropped();
    void Answer(std::size_t nRule, const SPatternMatch& match);
    // Sends and waits the steps of the answer under way, up to its next delay; whether it ended.
    bool Proceed();

    IResponderOutput& m_rOutput;
    std::vector<SRule> m_rules;
    std::vector<std::uint64_t> m_hits;
    int m_nQuietMs = 20;
    QByteArray m_waiting;
    qsizetype m_nStart = 0; // where the waiting bytes begin in m_waiting
    QByteArray m_dropped;
    bool m_bQuietOver = false;
    // The bytes last received were a message of their own: none of what waits waits for more.
    bool m_bMessageEnds = false;
    // The answer under way: its exchange and what is left of its plan.
    bool m_bAnswering = false;
    SExchange m_exchange;
    std::vector<PlanStep> m_plan;
    std::size_t m_nNextStep = 0;
    // Counts the restarts, so that an answer that waited in a send can tell it was given up.
    std::uint64_t m_nRestarts = 0;
    bool m_bStopped = false;
    QTimer m_quiet;
    QTimer m_delay;
};
