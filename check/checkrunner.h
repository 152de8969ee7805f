#pragma once

#include "check/checkargs.h"
#include "check/stepinput.h"
#include "compare/comparison.h"
#include "headless/runlog.h"
#include "headless/stallmonitor.h"
#include "io/msgtarget.h"
#include "link/traffic.h"

#include <QElapsedTimer>
#include <QEventLoop>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CCheckReport;
class CCommObject;
struct SStepOutcome;

// Runs the steps of a check over one link, as the channels' message target: it makes the link,
// sends and expects in order, and stops at the first step that does not pass. Everything runs
// on the thread that made it, in event loops of its own; no widget is involved.
class CCheckRunner : public CMsgTarget {
public:
    explicit CCheckRunner(SCheckArgs args);
    ~CCheckRunner() override;
    CCheckRunner(const CCheckRunner&) = delete;
    CCheckRunner& operator=(const CCheckRunner&) = delete;

    // Runs the check, reporting each step as it ends; the link is closed and the logs are complete
    // when it returns.
    void Run(CCheckReport& rReport);
    // Ends the run at the next turn of its wait (or at once when it waits): the step under way
    // fails with "interrupted by SIGNAL".
    void Interrupt(const QString& strSignal);

protected:
    LRESULT WindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam) override;

private:
    enum class EWait { Done, TimedOut, Interrupted };

    // Opens the steps' regular files, before the run writes anything; a pipe is opened only when
    // its step comes, once.
    void OpenFiles();
    [[nodiscard]] bool OpenLogs(CCheckReport& rReport);
    [[nodiscard]] bool MakeLink(CCheckReport& rReport);
    [[nodiscard]] std::optional<QString> Connect();
    [[nodiscard]] std::optional<QString> Listen();
    [[nodiscard]] std::optional<QString> OpenSerial();
    [[nodiscard]] std::optional<QString> OpenUdp();
    [[nodiscard]] bool IsDatagramLink() const { return m_args.link == SCheckArgs::ELink::Udp; }
    // Whether what the expect step under way waits for is there: its bytes, or on a datagram link
    // the next datagram.
    [[nodiscard]] bool Arrived() const;
    // On a datagram link, the next datagram becomes the received bytes that the expect compares.
    void TakeDatagram();
    [[nodiscard]] SStepOutcome RunStep(SCheckStep::EKind kind, CStepInput& rInput);
    [[nodiscard]] SStepOutcome Send(CStepInput& rInput);
    [[nodiscard]] SStepOutcome Expect(CStepInput& rExpected);
    // The received bytes, at least as many as expected, compared with the expected ones piece by
    // piece; none, with the reason, when the expected file cannot be read as it was.
    [[nodiscard]] std::optional<CCompareDetail> CompareReceived(CStepInput& rExpected,
                                                                QString& rstrError) const;
    // Runs the event loop until done() holds, nMs pass, or the run is interrupted.
    EWait Wait(const std::function<bool()>& done, int nMs);
    void WakeWait();
    void OnReceive();
    void OnAccept();
    [[nodiscard]] QString TimeoutText() const;
    // Why a link was not made when the monitor gave up its wait.
    [[nodiscard]] QString GivenUpText() const;
    [[nodiscard]] SStepOutcome Interrupted(const QString& strStep) const;

    SCheckArgs m_args;
    std::unique_ptr<CCommObject> m_pChannel;
    CStallMonitor m_monitor;
    // Hears what the link brings and takes, and its events; nobody listens yet.
    CTrafficHub m_traffic;
    CRunLog m_rxLog;
    CRunLog m_txLog;
    QString m_strLogError;
    // What arrived since the previous expect step; on a datagram link the datagram it compares.
    QByteArray m_received;
    // On a datagram link, the datagrams that came and no expect took yet, in order.
    std::deque<QByteArray> m_datagrams;
    std::vector<std::unique_ptr<CStepInput>> m_inputs; // one for each step
    QElapsedTimer m_stepClock;
    qint64 m_nArrivedNs = -1;
    qsizetype m_nWanted = -1;
    bool m_bListening = false;
    bool m_bAccepted = false;
    QString m_strAcceptError;
    bool m_bPeerClosed = false;
    QString m_strSignal;
    QEventLoop* m_pLoop = nullptr;
    std::function<bool()> m_waitDone;
};
