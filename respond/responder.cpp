#include "respond/responder.h"

#include <utility>

namespace {

// How far the waiting bytes may begin into their array before the array lets go of the front.
constexpr qsizetype kCompactAt = 64 * 1024;

} // namespace

CResponder::CResponder(IResponderOutput& rOutput) : m_rOutput(rOutput) {
    for (QTimer* pTimer : {&m_quiet, &m_delay}) {
        pTimer->setSingleShot(true);
        // A coarse timer may end a wait a little before its time.
        pTimer->setTimerType(Qt::PreciseTimer);
    }
    QObject::connect(&m_quiet, &QTimer::timeout, [this] {
        m_bQuietOver = true;
        Work();
    });
    QObject::connect(&m_delay, &QTimer::timeout, [this] {
        if (Proceed()) {
            Work();
        }
    });
}

void CResponder::SetRules(std::vector<SRule> rules) {
    Restart();
    m_rules = std::move(rules);
    m_hits.assign(m_rules.size(), 0);
    m_bStopped = false;
}

void CResponder::Received(QByteArrayView bytes, bool bWhole) {
    if (m_bStopped) {
        return;
    }
    if (m_nStart == m_waiting.size() || m_nStart >= kCompactAt) {
        m_waiting.remove(0, m_nStart);
        m_nStart = 0;
    }
    m_waiting.append(bytes);
    m_bMessageEnds = bWhole;
    m_bQuietOver = false;
    m_quiet.stop();
    Work();
}

void CResponder::Restart() {
    ++m_nRestarts;
    m_quiet.stop();
    m_delay.stop();
    m_dropped.append(Waiting());
    m_waiting.clear();
    m_nStart = 0;
    m_bQuietOver = false;
    if (m_bAnswering) {
        m_bAnswering = false;
        m_plan.clear();
        SExchange exchange = std::exchange(m_exchange, {});
        exchange.strProblem = QStringLiteral("the answer was given up");
        m_rOutput.Exchanged(exchange);
    }
    TellDropped();
}

void CResponder::Stop() {
    m_bStopped = true;
    m_quiet.stop();
}

QByteArrayView CResponder::Waiting() const {
    return QByteArrayView(m_waiting).sliced(m_nStart);
}

CResponder::SFound CResponder::Find() const {
    static const CCaptures kNone;
    SFound found;
    for (std::size_t n = 0; n < m_rules.size(); ++n) {
        SPatternMatch match = m_rules[n].request.Match(Waiting(), kNone);
        if (match.result == SPatternMatch::EResult::Matched && match.nLength > 0) {
            found.nRule = n;
            found.match = std::move(match);
            found.bMatched = true;
            return found;
        }
        found.bMayMatch = found.bMayMatch || match.result == SPatternMatch::EResult::NeedMore;
    }
    return found;
}

void CResponder::Work() {
    while (!m_bStopped && !m_bAnswering && !Waiting().isEmpty()) {
        const SFound found = Find();
        if (found.bMatched) {
            TellDropped();
            Answer(found.nRule, found.match);
        } else if (found.bMayMatch && !m_bQuietOver && !m_bMessageEnds &&
                   Waiting().size() <= kMostWaiting) {
            TellDropped();
            m_quiet.start(m_nQuietMs);
            return;
        } else {
            Drop();
        }
    }
    if (!m_bStopped && Waiting().isEmpty()) {
        m_bQuietOver = false;
        TellDropped();
    }
}

void CResponder::Drop() {
    m_dropped.append(Waiting().first(1));
    ++m_nStart;
}

void CResponder::TellDropped() {
    if (!m_dropped.isEmpty()) {
        m_rOutput.Unmatched(std::exchange(m_dropped, {}));
    }
}

void CResponder::Answer(std::size_t nRule, const SPatternMatch& match) {
    const SRule& rule = m_rules[nRule];
    ++m_hits[nRule];
    m_exchange = {nRule, rule.nLine, Waiting().first(match.nLength).toByteArray(), {}, {}};
    m_nStart += match.nLength;
    m_bQuietOver = false;
    m_plan.clear();
    m_nNextStep = 0;
    for (const std::variant<CPattern, SDelay>& step : rule.steps) {
        if (const auto* pDelay = std::get_if<SDelay>(&step)) {
            m_plan.emplace_back(*pDelay);
            continue;
        }
        std::variant<QByteArray, QString> reply = std::get<CPattern>(step).Build(match.captures);
        if (const auto* pReason = std::get_if<QString>(&reply)) {
            m_exchange.strProblem = QStringLiteral("cannot make a reply: ") + *pReason;
            m_plan.clear();
            break;
        }
        // Replies that no delay parts go out as one send.
        if (m_plan.empty() || !std::holds_alternative<QByteArray>(m_plan.back())) {
            m_plan.emplace_back(QByteArray());
        }
        std::get<QByteArray>(m_plan.back()).append(std::get<QByteArray>(reply));
    }
    m_bAnswering = true;
    (void)Proceed();
}

bool CResponder::Proceed() {
    while (m_nNextStep < m_plan.size()) {
        const PlanStep& step = m_plan[m_nNextStep++];
        if (const auto* pDelay = std::get_if<SDelay>(&step)) {
            m_delay.start(pDelay->nMs);
            return false;
        }
        // A copy: a restart during the send clears the plan.
        const QByteArray bytes = std::get<QByteArray>(step);
        const std::uint64_t nRestarts = m_nRestarts;
        const SSent sent = m_rOutput.Send(bytes, m_exchange.nRuleLine);
        if (nRestarts != m_nRestarts) {
            return false;
        }
        m_exchange.answer.append(bytes.first(static_cast<qsizetype>(sent.nSent)));
        if (sent.nSent < static_cast<std::uint64_t>(bytes.size())) {
            m_exchange.strProblem =
                QStringLiteral("sent %1 of %2 bytes").arg(sent.nSent).arg(bytes.size());
            if (!sent.strReason.isEmpty()) {
                m_exchange.strProblem += QStringLiteral(": ") + sent.strReason;
            }
            break;
        }
    }
    m_bAnswering = false;
    m_plan.clear();
    m_rOutput.Exchanged(std::exchange(m_exchange, {}));
    return true;
}
