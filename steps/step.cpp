#include "steps/step.h"

namespace {

// The words and characters of an argument that a label shows at most.
constexpr int kLabelWords = 3;
constexpr qsizetype kLabelChars = 16;

// The start of an argument: its first words, within a few characters; "…" when there is more.
QString ArgumentStart(const QString& strArg) {
    qsizetype nEnd = 0;
    for (int nWord = 0; nWord < kLabelWords && nEnd < strArg.size(); ++nWord) {
        const qsizetype nBlank = strArg.indexOf(u' ', nEnd + 1);
        nEnd = nBlank < 0 ? strArg.size() : nBlank;
    }
    nEnd = std::min(nEnd, kLabelChars);
    return nEnd < strArg.size() ? strArg.left(nEnd).trimmed() + QStringLiteral(" …") : strArg;
}

} // namespace

std::vector<QString> StepLabels(const StepList& steps) {
    std::vector<QString> labels;
    ForEachStep(steps, [&labels](const SStep& step) {
        QString strLabel = QStringLiteral("step %1 %2").arg(step.nNumber).arg(step.strName);
        if (!step.strArg.isEmpty()) {
            // A file by its whole name, a pattern by its start.
            strLabel += u' ' + (step.strFile.isEmpty() ? ArgumentStart(step.strArg) : step.strArg);
        }
        labels.push_back(strLabel);
    });
    return labels;
}
