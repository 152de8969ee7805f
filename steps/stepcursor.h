#pragma once

#include "pattern/pattern.h"
#include "steps/step.h"

#include <QString>

#include <vector>

// Where a run is in its list of steps: the step it is at, inside as many repeats as hold it, each
// in one of its rounds. Each round of a repeat begins with the captures that the repeat began
// with, so that what a round captures is renewed in the next. Copies are independent, so that a
// run can look ahead.
class CStepCursor {
public:
    // At the first step of the list.
    explicit CStepCursor(const StepList& steps);

    // The step it is at, never a repeat; none past the last.
    [[nodiscard]] const SStep* Step() const;
    // On to the next step: the next of the list, or the first of the next round of a repeat, the
    // run's captures then set back to what they were when the repeat began.
    void Next(CCaptures& rCaptures);
    // The rounds it is in, outermost first, for a line: "round 57 of 100", "round 2 of 3, 57 of
    // 100"; empty outside any repeat.
    [[nodiscard]] QString Rounds() const;

private:
    struct SFrame {
        const StepList* pSteps = nullptr;
        std::size_t nIndex = 0;
        int nRound = 1;
        int nRounds = 1;
        CCaptures captures; // as the repeat began
    };

    // Goes into the repeats that begin where it is, and out of the lists it went past the end of.
    void Settle(CCaptures& rCaptures);

    std::vector<SFrame> m_frames;
};
