/*
 * Estimates from font and style metrics, not from the real window frame, how wide a window must be
 * to show its caption, and widens it if needed.
 */
#include "windowing/captionwidth.h"

#include <QFontMetrics>
#include <QStyle>
#include <QWidget>

namespace {
// Icon, minimise, maximise or help, close: each about a title bar's height wide.
constexpr int kTitleBarButtons = 4;
} // namespace

int CaptionWidth(const QWidget* pWindow, const QString& caption) {
    QFont bold = pWindow->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // With a title bar metric of 24 and a font height of 17, a button counts as 24, so 4 * 24 + 2
    // * 17 = 130 pixels are added to the caption.
    const int nButton =
        std::max(pWindow->style()->pixelMetric(QStyle::PM_TitleBarHeight), metrics.height());
    return metrics.horizontalAdvance(caption) + kTitleBarButtons * nButton + 2 * metrics.height();
}

void FitCaption(QWidget* pWindow) {
    const int nNeeded = CaptionWidth(pWindow, pWindow->windowTitle());
    if (pWindow->minimumWidth() < nNeeded) {
        pWindow->setMinimumWidth(nNeeded);
    }
    if (pWindow->width() < nNeeded) {
        pWindow->resize(nNeeded, pWindow->height());
    }
}
