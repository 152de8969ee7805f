#pragma once

#include "pattern/pattern.h"

#include <QString>

#include <optional>
#include <vector>

// One step of a conversation with a peer, as a check gives it: on the command line
// ("--send-hex 01 02") or as a line of a check file ("send-hex 01 02"). A repeat holds the steps
// that it runs again and again; it is no step of its own, and has no number.
struct SStep {
    enum class EKind { Send, Expect, Wait, Repeat };
    EKind kind = EKind::Send;
    QString strName; // as written, without dashes: "send-hex", "expect", "wait", "repeat"
    QString strArg;  // the argument as written
    int nNumber = 0; // the place among the steps of the list, from 1; 0 for a repeat
    // Send and Expect: the file that holds the bytes (relative names already resolved), or, when
    // there is none, the pattern of the bytes.
    QString strFile;
    std::optional<CPattern> pattern;
    int nMs = 0;             // Wait
    int nRounds = 0;         // Repeat
    std::vector<SStep> body; // Repeat
};

using StepList = std::vector<SStep>;

// What a report calls each numbered step, in their order: "step 4 expect-hex 01 03 14 …", the
// step's kind and the start of its argument (a file's whole name).
[[nodiscard]] std::vector<QString> StepLabels(const StepList& steps);

// Calls fn with each step that is no repeat, in the order of the list (the body of a repeat
// once).
template <class Fn> void ForEachStep(const StepList& steps, const Fn& fn) {
    for (const SStep& step : steps) {
        if (step.kind == SStep::EKind::Repeat) {
            ForEachStep(step.body, fn);
        } else {
            fn(step);
        }
    }
}
