#pragma once

#include <QString>

class QWidget;

// The width a window needs for its title bar to show the caption whole: the caption in the
// title bar's bold face, plus room for the window icon and three frame buttons.
[[nodiscard]] int CaptionWidth(const QWidget* pWindow, const QString& caption);
// Widens the window's minimum (and current) width to CaptionWidth when it is narrower.
void FitCaption(QWidget* pWindow);
