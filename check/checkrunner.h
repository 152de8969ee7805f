#pragma once

#include "check/checkargs.h"
#include "check/checklog.h"
#include "check/stallmonitor.h"
#include "platform/msgtarget.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <sys/types.h>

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

    // Maps the steps' regular files, so that no step copies its bytes, and makes room for the
    // longest answer. A file that cannot be opened fails its step when that comes; a pipe is
    // opened only then, once.
    void MapFiles();
    // Maps the regular file of rStep, or gives it the bytes of the same file mapped for an earlier
    // step (rMapped, by device and inode); a file that cannot be mapped is left to ReadUnmapped.
    void MapFile(SCheckStep& rStep, std::map<std::pair<dev_t, ino_t>, QByteArray>& rMapped);
    // The bytes of a step's file that was not mapped, or why it cannot be read: a device is
    // refused, and a named pipe has the time-out for its writer to give something.
    [[nodiscard]] std::optional<QString> ReadUnmapped(const QString& strFile,
                                                      QByteArray& rBytes) const;
    [[nodiscard]] bool OpenLogs(CCheckReport& rReport);
    [[nodiscard]] bool MakeLink(CCheckReport& rReport);
    [[nodiscard]] std::optional<QString> Connect();
    [[nodiscard]] std::optional<QString> Listen();
    [[nodiscard]] std::optional<QString> OpenSerial();
    [[nodiscard]] SStepOutcome RunStep(SCheckStep& rStep);
    [[nodiscard]] SStepOutcome Send(const QByteArray& bytes);
    [[nodiscard]] SStepOutcome Expect(const QByteArray& expected);
    // Runs the event loop until done() holds, nMs pass, or the run is interrupted.
    EWait Wait(const std::function<bool()>& done, int nMs);
    void WakeWait();
    void OnReceive();
    void OnAccept();
    [[nodiscard]] QString TimeoutText() const;
    [[nodiscard]] SStepOutcome Interrupted(const QString& strStep) const;

    SCheckArgs m_args;
    std::unique_ptr<CCommObject> m_pChannel;
    CStallMonitor m_monitor;
    CCheckLog m_rxLog;
    CCheckLog m_txLog;
    QString m_strLogError;
    // What arrived since the previous expect step.
    QByteArray m_received;
    std::vector<std::unique_ptr<QFile>> m_files; // the mapped ones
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
