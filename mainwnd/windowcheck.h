#pragma once

#include "link/traffic.h"
#include "steps/steprun.h"

#include <QObject>
#include <QStringList>

#include <memory>

class CConnectionHost;
class QWidget;

// Runs the steps of a check over the main window's current link, in the window's event loop, as
// the user would: the window's Transmit sends (its logs and its boxes included), and the window's
// traffic hub brings what arrives and the end of the link, which stays as it is. Each step's line
// is told as the step ends; at the end a box on the owner says "Check passed." or "Check
// failed.", the lines as its detail (of a long run its first and its last ones), caption "Run
// Check". The run's rules are those of
// `vexlin check` with its default times; its files may not be pipes.
class CWindowCheck : public QObject,
                     public ITrafficListener,
                     private IStepLink,
                     private IStepListener {
    Q_OBJECT
public:
    CWindowCheck(QWidget* pOwner, CConnectionHost& rHost);
    ~CWindowCheck() override;

    // Starts the steps at the next turn of the event loop; not while a run is under way. Over a
    // datagram link each expect takes one datagram.
    void Run(StepList steps, bool bDatagrams);
    [[nodiscard]] bool IsRunning() const;

    void OnTraffic(const STrafficChunk& chunk) override;
    void OnLinkEvent(const SLinkEvent& event) override;

signals:
    // A step's line: "PASS send 4 bytes in 0.9 ms", "FAIL step 2 expect-hex: …".
    void StepLine(const QString& strLine);
    // The run has ended and its box was closed.
    void Ended();

private:
    SLinkSent Send(std::uint64_t nLength, ISendPieces& rPieces) override;
    void StepEnded(const SStepOutcome& outcome) override;
    void RunEnded() override;

    QWidget* m_pOwner;
    CConnectionHost& m_rHost;
    // The last run; it stays until the next, so that nothing deletes it while it tells its end.
    std::unique_ptr<CStepRun> m_pRun;
    QStringList m_lines;
    bool m_bPassed = true;
};
