#pragma once

#include "resources/dlgtemplate.h"

#include <QRect>
#include <QString>

class QFont;
class QLabel;
class QWidget;

// Turns dialog template items into widgets: the standard control for each kind, its place in
// pixels, and the names that assistive tools read for it.

// Converts dialog units of a font to pixels (x: average character width / 4, y: height / 8),
// each edge rounded on its own (the size is what lies between the rounded edges).
[[nodiscard]] QRect DialogUnitsToPixels(const QRect& dlu, const QFont& font);

// The standard widget for one template item, parented to pParent; rect is the item's rectangle
// in pixels (an icon is drawn to fit it). nullptr for a kind it does not know.
[[nodiscard]] QWidget* CreateStandardControl(const DlgItem& item, const QRect& rect,
                                             QWidget* pParent);

// Where a control goes, from its template rectangle in pixels. The template's height of a list
// includes its dropped-down part; the closed box is as high as the font needs. A one-line label
// whose text is wider than the template allows (the desktop's font is not the one the dialog was
// laid out in) grows to show its text whole, keeping its left edge, or its centre when centred; a
// wrapping label grows downwards until all its lines fit.
[[nodiscard]] QRect ControlRect(QRect rect, const DlgItem& item, const QWidget* pWidget);

// Names controls from their neighbours in template order, as the dialog reads: a label names
// (and is the buddy of) the edit, list or text-less check box right after it; an edit right after
// a text-less check box shares the check box's name.
class CNeighbourNamer {
public:
    // The next item in template order, with the widget made for it.
    void Next(const DlgItem& item, QWidget* pWidget);

private:
    QLabel* m_pLabel = nullptr;
    QString m_strCheckName;
};
