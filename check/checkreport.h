#pragma once

#include "steps/stepoutcome.h"

#include <QString>
#include <QTextStream>

#include <optional>
#include <vector>

// The run's output: one line per step as it ends, then the summary line, on the stream given
// (flushed at each line); and, when asked, the JUnit file, written before the summary.
class CCheckReport {
public:
    // labels: what the report calls each numbered step ("step 4 expect-hex 01 03 14 …").
    CCheckReport(QTextStream& rOut, std::vector<QString> labels);

    // An outcome outside any step (the link, a log) counts for the first step that has none.
    void Step(const SStepOutcome& outcome);
    // Prints "PASS" or "FAIL" and returns the exit status: 0, 1, or 2 when a step had an error.
    int Finish();
    // One testsuite "vexlin" with a testcase per numbered step, "NAME LABEL", however often it
    // ran (its time is that of all its runs); the steps that did not run are skipped. A character
    // that XML cannot hold (a control character in NAME) is written as \xHH. False, with the
    // reason, when the file cannot be written.
    [[nodiscard]] bool WriteJUnit(const QString& strPath, const QString& strName,
                                  QString& rstrError) const;

private:
    // What the report says of one numbered step.
    struct SCase {
        QString strLabel;
        bool bRan = false;
        double dSeconds = 0;
        std::optional<SStepOutcome> failure;
    };

    QTextStream& m_rOut;
    std::vector<SCase> m_cases;
    int m_nFailures = 0;
    int m_nErrors = 0;
};
