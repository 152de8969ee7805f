#pragma once

#include "support/msgboxanswerer.h"

#include <QSettings>

#include <memory>

// The per-user store the program keeps its settings in, named as the program names it rather than
// by the test process's application names, so that a test sees where the program really reads
// and writes. It lies in the test's isolated settings folder.
[[nodiscard]] QSettings ProgramStore();

// What a test class of the program's start and settings begins each test from: a box answerer
// that watches from then on, and an empty program store. Its init slot calls StartClean, its
// cleanup slot StopAnswering.
class CCleanStartTest {
protected:
    void StartClean() {
        m_pAnswerer = std::make_unique<CMessageBoxAnswerer>();
        ProgramStore().clear();
    }
    void StopAnswering() { m_pAnswerer.reset(); }
    [[nodiscard]] CMessageBoxAnswerer& Boxes() { return *m_pAnswerer; }

private:
    std::unique_ptr<CMessageBoxAnswerer> m_pAnswerer;
};
