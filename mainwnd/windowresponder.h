#pragma once

#include "link/traffic.h"
#include "respond/responder.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

class CByteBuffer;

// The window's responder: it hears every delivery of the main window's link on the traffic hub
// and, while it answers, hands it to a CResponder, whose answers go out through the window's
// Transmit, as the answers of their rules. Bytes that no rule matched are told on the hub. Each
// link begins with nothing waiting, and each datagram of a UDP link is a request of its own. It
// lives as long as the window, the dialog or not.
class CWindowResponder : public QObject, public ITrafficListener, private IResponderOutput {
    Q_OBJECT
public:
    // Sends the bytes as the answer of the rule at nRuleLine; how many the link took.
    using Transmit = std::function<std::uint32_t(const CByteBuffer& bytes, int nRuleLine)>;

    CWindowResponder(CTrafficHub& rHub, Transmit transmit);

    // Reads the rules file at strPath (nothing for an empty path), whose rules answer from now
    // on; when it cannot be read, no rule does, and Problem says why.
    void Load(const QString& strPath);
    [[nodiscard]] const QString& File() const { return m_strFile; }
    // Why the rules file could not be read ("F:3:7: why"); empty when it could.
    [[nodiscard]] const QString& Problem() const { return m_strProblem; }
    // Whether it answers (while it has rules).
    void SetOn(bool bOn);
    [[nodiscard]] bool IsOn() const { return m_bOn; }
    // The rules in use and their hits.
    [[nodiscard]] const CResponder& Engine() const { return m_engine; }
    // How many received bytes no rule matched, since the rules were read.
    [[nodiscard]] std::uint64_t Unmatched() const { return m_nUnmatched; }
    // Why the last answer was not whole, with its rule's line ("rule 3: cannot make a reply: <tid>
    // was not captured"); empty when it was, or none was made since the rules were read.
    [[nodiscard]] const QString& LastProblem() const { return m_strLastProblem; }

    void OnTraffic(const STrafficChunk& chunk) override;
    void OnLinkEvent(const SLinkEvent& event) override;

signals:
    // The rules, their hits, or the switch changed.
    void Changed();

private:
    SSent Send(QByteArrayView bytes, int nRuleLine) override;
    void Exchanged(const SExchange& exchange) override;
    void Unmatched(QByteArrayView bytes) override;

    CTrafficHub& m_rHub;
    Transmit m_transmit;
    CResponder m_engine;
    QString m_strFile;
    QString m_strProblem;
    QString m_strLastProblem;
    std::uint64_t m_nUnmatched = 0;
    bool m_bOn = false;
};
