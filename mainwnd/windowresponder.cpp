#include "mainwnd/windowresponder.h"

#include "common/bytebuffer.h"
#include "common/settings.h"
#include "respond/rules.h"

CWindowResponder::CWindowResponder(CTrafficHub& rHub, Transmit transmit)
    : m_rHub(rHub), m_transmit(std::move(transmit)), m_engine(*this) {}

void CWindowResponder::Load(const QString& strPath) {
    m_strFile = strPath;
    m_strProblem.clear();
    std::vector<SRule> rules;
    if (!strPath.isEmpty()) {
        // The window never waits for a pipe's writer.
        std::variant<SRules, QString> read = ReadRulesFile(strPath, std::nullopt);
        if (auto* pReason = std::get_if<QString>(&read)) {
            m_strProblem = *pReason;
        } else {
            rules = std::get<SRules>(std::move(read)).rules;
        }
    }
    m_engine.SetRules(std::move(rules));
    m_nUnmatched = 0;
    m_strLastProblem.clear();
    emit Changed();
}

void CWindowResponder::SetOn(bool bOn) {
    if (bOn != m_bOn) {
        m_bOn = bOn;
        // What waited when it was turned off, and an answer under way, are given up.
        m_engine.Restart();
        emit Changed();
    }
}

void CWindowResponder::OnTraffic(const STrafficChunk& chunk) {
    if (m_bOn && chunk.direction == ETrafficDirection::Received) {
        // A part of a request waits as long as the Conversation page joins bytes into one row.
        m_engine.SetQuietTime(g_settings.SplitAfterMs);
        // A datagram is a request of its own.
        m_engine.Received({reinterpret_cast<const char*>(chunk.bytes.data()),
                           static_cast<qsizetype>(chunk.bytes.size())},
                          chunk.datagram.has_value());
    }
}

void CWindowResponder::OnLinkEvent(const SLinkEvent& event) {
    if (event.kind != ELinkEvent::Unmatched) {
        m_engine.Restart();
    }
}

SSent CWindowResponder::Send(QByteArrayView bytes, int nRuleLine) {
    CByteBuffer buffer;
    if (!buffer.Append(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                       static_cast<std::uint32_t>(bytes.size()))) {
        return {0, QStringLiteral("not enough memory")};
    }
    // The window's Transmit shows why a send stopped short itself.
    return {m_transmit(buffer, nRuleLine), {}};
}

void CWindowResponder::Exchanged(const SExchange& exchange) {
    m_strLastProblem =
        exchange.strProblem.isEmpty()
            ? QString()
            : QStringLiteral("rule %1: %2").arg(exchange.nRuleLine).arg(exchange.strProblem);
    emit Changed();
}

void CWindowResponder::Unmatched(QByteArrayView bytes) {
    m_nUnmatched += static_cast<std::uint64_t>(bytes.size());
    m_rHub.Unmatched(static_cast<std::uint64_t>(bytes.size()));
    emit Changed();
}
