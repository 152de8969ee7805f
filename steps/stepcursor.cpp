/*
 * Walks a step list in the order it runs, using a stack of frames instead of recursion: the list
 * itself at the bottom, one frame for each open repeat above it. The constructor and Next both
 * finish with Settle, which leaves the top frame at a plain step or the stack empty, and Step
 * relies on that. Frames point into the list, so it must outlive the cursor unchanged.
 */
#include "steps/stepcursor.h"

#include <QStringList>

CStepCursor::CStepCursor(const StepList& steps) {
    m_frames.push_back({&steps, 0, 1, 1, {}});
    CCaptures none;
    Settle(none);
}

const SStep* CStepCursor::Step() const {
    if (m_frames.empty()) {
        return nullptr;
    }
    const SFrame& frame = m_frames.back();
    return &(*frame.pSteps)[frame.nIndex];
}

void CStepCursor::Next(CCaptures& rCaptures) {
    if (!m_frames.empty()) {
        ++m_frames.back().nIndex;
        Settle(rCaptures);
    }
}

void CStepCursor::Settle(CCaptures& rCaptures) {
    while (!m_frames.empty()) {
        SFrame& frame = m_frames.back();
        if (frame.nIndex == frame.pSteps->size()) {
            if (frame.nRound < frame.nRounds) {
                ++frame.nRound;
                frame.nIndex = 0;
                rCaptures = frame.captures;
                continue;
            }
            m_frames.pop_back();
            if (!m_frames.empty()) {
                // The outer frame still points at the repeat that just ended; without this step it
                // would be entered again.
                ++m_frames.back().nIndex;
            }
            continue;
        }
        const SStep& step = (*frame.pSteps)[frame.nIndex];
        if (step.kind != SStep::EKind::Repeat) {
            return;
        }
        // An empty body is passed over, as its rounds would spin without reaching a step.
        if (step.body.empty()) {
            ++frame.nIndex;
        } else {
            // Adding a frame may move the others, so the reference frame must not be used after
            // this.
            m_frames.push_back({&step.body, 0, 1, step.nRounds, rCaptures});
        }
    }
}

QString CStepCursor::Rounds() const {
    QStringList rounds;
    for (std::size_t n = 1; n < m_frames.size(); ++n) {
        rounds << QStringLiteral("%1 of %2").arg(m_frames[n].nRound).arg(m_frames[n].nRounds);
    }
    return rounds.isEmpty() ? QString()
                            : QStringLiteral("round ") + rounds.join(QStringLiteral(", "));
}
