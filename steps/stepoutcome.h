#pragma once

#include <QString>

// How one step of a run ended, or what stopped the run outside any step (the link, a log, the
// report). Fail is a comparison that failed or timed out; Error is anything else that stopped
// the run (the link, a send, a file, the peer, a signal).
struct SStepOutcome {
    enum class EStatus { Pass, Fail, Error };
    EStatus status = EStatus::Pass;
    QString strText; // what follows "PASS " or "FAIL "
    double dSeconds = 0;
    int nStep = 0; // the step's number; 0 outside any step

    // The step's line: "PASS send 4 bytes in 0.9 ms", "FAIL step 2 expect-hex: …".
    [[nodiscard]] QString Line() const {
        return (status == EStatus::Pass ? QStringLiteral("PASS ") : QStringLiteral("FAIL ")) +
               strText;
    }
};

// A time in milliseconds as a run's lines give it in seconds: "5 s", "0.25 s".
[[nodiscard]] inline QString SecondsText(int nMs) {
    return QStringLiteral("%1 s").arg(QString::number(nMs / 1000.0, 'g', 6));
}
