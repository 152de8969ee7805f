#pragma once

#include "headless/runlog.h"
#include "headless/stallmonitor.h"
#include "io/msgtarget.h"
#include "link/traffic.h"
#include "respond/respondargs.h"
#include "respond/responder.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTextStream>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class CCommObject;
class CSocketComm;
class CUdpComm;

// Answers by rules over one link, as the channels' message target: it makes the link, hands what
// arrives to a CResponder, sends its answers, and prints a line, with its time since the run
// began, for each exchange, for bytes that no rule matched and for the link's events. A listener
// with --again takes the next caller when one leaves (a caller that came meanwhile waits for
// that); otherwise the run ends when the peer closes. Over UDP each datagram is a request of its
// own, and without a remote the answers go to its sender, whom a line names when it changes.
// Everything runs on the thread that made it, in an event loop of its own; no widget is involved.
class CRespondRunner : public CMsgTarget, private IResponderOutput {
public:
    CRespondRunner(SRespondArgs args, std::vector<SRule> rules);
    ~CRespondRunner() override;
    CRespondRunner(const CRespondRunner&) = delete;
    CRespondRunner& operator=(const CRespondRunner&) = delete;

    // Runs until its end; the link is closed and the logs are complete when it returns. The exit
    // status: 0, or 2 when the link could not be made or a log could not be written.
    [[nodiscard]] int Run();
    // Ends the run, with 0: at once, or when its wait (a connect, a send) has given up.
    void Interrupt();

protected:
    LRESULT WindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam) override;

private:
    [[nodiscard]] bool OpenLogs();
    [[nodiscard]] std::optional<QString> MakeLink();
    void OnAccept();
    void OnReceive();
    // The channel when it is a UDP link; nullptr otherwise.
    [[nodiscard]] const CUdpComm* DatagramLink() const;
    // "UDP socket ready on port 5020", and " for HOST:PORT" with a remote.
    [[nodiscard]] QString UdpReadyLine() const;
    // Prints "sender ADDRESS:PORT" for a datagram whose sender is not the previous one's.
    void TellSender(const SDatagramPeer& from);
    void OnClose();
    void DeleteChannel();
    SSent Send(QByteArrayView bytes, int nRuleLine) override;
    void Exchanged(const SExchange& exchange) override;
    void Unmatched(QByteArrayView bytes) override;
    // Prints the line after the seconds since the run began ("12.345").
    void Print(const QString& strLine);
    // Says why on the error output, and ends the run with 2.
    void Fail(const QString& strReason);
    void End(int nExit);

    SRespondArgs m_args;
    CResponder m_responder;
    CStallMonitor m_monitor;
    // Hears what the link brings and takes, the answers and the link's events; nobody listens yet.
    CTrafficHub m_traffic;
    CRunLog m_rxLog;
    CRunLog m_txLog;
    QString m_strLogError;
    std::unique_ptr<CSocketComm> m_pListener;
    std::unique_ptr<CCommObject> m_pChannel;
    // Counts the channels deleted, so that a send can tell whether its channel is still there.
    std::uint64_t m_nDeletions = 0;
    bool m_bCallerWaiting = false;
    // On a UDP link without a remote: who sent the previous datagram.
    std::optional<SDatagramPeer> m_lastSender;
    // Where each read goes, and the delivery that the reads of one notification make.
    QByteArray m_room;
    QByteArray m_delivery;
    int m_nAnswers = 0;
    QTimer m_duration;
    QEventLoop m_loop;
    bool m_bEnded = false;
    int m_nExit = 0;
    QElapsedTimer m_clock;
    QTextStream m_out;
};
