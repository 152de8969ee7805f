#pragma once

#include "pages/panegrowth.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QRect>

class QWidget;

// The controls of a page with two panes, each with its place in the template's layout, put where a
// page that has grown wants them: taller by the panes (CPaneGrowth), and one control wider by all
// the width the page gained.
class CGrownPlaces {
public:
    // Takes the page's controls where the template put them, and the panes' boxes among them.
    void Take(QWidget* pPage, const QWidget* pFirstPane, const QWidget* pSecondPane);
    // Puts each control where a page nExtra pixels taller and nExtraWidth wider than its template
    // has it; pWidened (or none) takes the extra width.
    void Place(int nExtra, int nExtraWidth, const QWidget* pWidened) const;

private:
    QList<QPair<QPointer<QWidget>, QRect>> m_places;
    CPaneGrowth m_growth{{}, {}};
};
