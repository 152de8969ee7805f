#pragma once

#include "io/waitmonitor.h"

#include <QElapsedTimer>
#include <QTimer>

#include <functional>

// The wait monitor of a run without a user: it gives up a wait once the operation has made no
// progress for the allowed time, or at once when the run is interrupted.
class CStallMonitor : public IWaitMonitor {
public:
    CStallMonitor();
    virtual ~CStallMonitor() = default;
    CStallMonitor(const CStallMonitor&) = delete;
    CStallMonitor& operator=(const CStallMonitor&) = delete;

    // Starts the allowance for the next operation (progress starts it again).
    void Start(int nAllowedMs);
    // Gives up the wait under way, and every later one.
    void Interrupt();
    // Whether the last operation was given up because it made no progress in time.
    [[nodiscard]] bool HasExpired() const { return m_bExpired; }

    void WaitBegins(std::function<void()> wake) override;
    void WaitEnds() override;
    void Progress(std::int64_t nDone, std::int64_t nTotal) override;
    [[nodiscard]] bool IsCancelled() const override { return m_bExpired || m_bInterrupted; }
    [[nodiscard]] bool TakesUserInput() const override { return false; }

private:
    void ArmTimer();

    int m_nAllowedMs = 0;
    QElapsedTimer m_sinceProgress;
    QTimer m_timer;
    std::function<void()> m_wake;
    bool m_bExpired = false;
    bool m_bInterrupted = false;
};
