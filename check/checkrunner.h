#pragma once

#include "check/checkargs.h"
#include "headless/runlog.h"
#include "headless/stallmonitor.h"
#include "io/msgtarget.h"
#include "link/traffic.h"
#include "steps/steprun.h"

#include <QByteArray>
#include <QEventLoop>

#include <functional>
#include <memory>
#include <optional>

class CCheckReport;
class CCommObject;

// Runs the steps of a check over one link, as the channels' message target: it makes the link
// and runs the steps over it (CStepRun), telling the report of each as it ends. Everything runs
// on the thread that made it, in event loops of its own; no widget is involved.
class CCheckRunner : public CMsgTarget, private IStepLink, private IStepListener {
public:
    // Opens the steps' regular files, before the run writes anything; a pipe is opened only when
    // its step comes, once.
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

    [[nodiscard]] bool OpenLogs();
    [[nodiscard]] bool MakeLink();
    [[nodiscard]] std::optional<QString> Connect();
    // Connects with --tls: a certificate that is not verified fails the link, with the reason and
    // its fingerprint.
    [[nodiscard]] std::optional<QString> Listen();
    [[nodiscard]] std::optional<QString> OpenSerial();
    [[nodiscard]] std::optional<QString> OpenUdp();
    // Why a link was not made when the monitor gave up its wait.
    [[nodiscard]] QString GivenUpText() const;
    // IStepLink
    SLinkSent Send(std::uint64_t nLength, ISendPieces& rPieces) override;
    // IStepListener
    void StepEnded(const SStepOutcome& outcome) override;
    void RunEnded() override;
    // Runs the event loop until done() holds, nMs pass, or the run is interrupted (for a caller).
    EWait Wait(const std::function<bool()>& done, int nMs);
    void WakeWait();
    void OnReceive();
    void OnAccept();
    void Report(SStepOutcome::EStatus status, const QString& strText);

    SCheckArgs m_args;
    CCheckReport* m_pReport = nullptr;
    std::unique_ptr<CCommObject> m_pChannel;
    CStallMonitor m_monitor;
    // Hears what the link brings and takes, and its events; nobody listens yet.
    CTrafficHub m_traffic;
    CRunLog m_rxLog;
    CRunLog m_txLog;
    QString m_strLogError;
    // Where each read goes before the run takes it.
    QByteArray m_room;
    CStepRun m_run;
    bool m_bListening = false;
    bool m_bAccepted = false;
    QString m_strAcceptError;
    bool m_bPeerClosed = false;
    QString m_strSignal;
    // The loop of a wait for the link, and that of the run.
    QEventLoop* m_pLoop = nullptr;
    std::function<bool()> m_waitDone;
    QEventLoop* m_pRunLoop = nullptr;
};
