#pragma once

#include <QString>
#include <QTextStream>

#include <vector>

// How one step of a check run ended. Fail is a comparison that failed or timed out; Error is
// anything else that stopped the run (the link, a send, a file, the peer, a signal).
struct SStepOutcome {
    enum class EStatus { Pass, Fail, Error };
    EStatus status = EStatus::Pass;
    QString strText; // the line after "PASS " or "FAIL "
    double dSeconds = 0;
};

// The run's output: one line per step as it ends, then the summary line, on the stream given
// (flushed at each line); and, when asked, the JUnit file, written before the summary.
class CCheckReport {
public:
    explicit CCheckReport(QTextStream& rOut) : m_rOut(rOut) {}

    void Step(const SStepOutcome& outcome);
    // Prints "PASS" or "FAIL" and returns the exit status: 0, 1, or 2 when a step had an error.
    int Finish();
    // One testsuite "vexlin" with a testcase per step, "NAME step N"; the steps that did not run
    // are skipped. A character that XML cannot hold (a control character in NAME) is written as
    // \xHH. False, with the reason, when the file cannot be written.
    [[nodiscard]] bool WriteJUnit(const QString& strPath, const QString& strName, int nSteps,
                                  QString& rstrError) const;

private:
    QTextStream& m_rOut;
    std::vector<SStepOutcome> m_outcomes;
};
