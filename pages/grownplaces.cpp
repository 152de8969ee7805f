/*
 * Records the template rectangles of a page's direct children and computes each placement from
 * them, so repeated resizes never add up.
 */
#include "pages/grownplaces.h"

#include <QWidget>

#include <algorithm>

void CGrownPlaces::Take(QWidget* pPage, const QWidget* pFirstPane, const QWidget* pSecondPane) {
    m_growth = CPaneGrowth(pFirstPane->geometry(), pSecondPane->geometry());
    m_places.clear();
    for (QWidget* pChild : pPage->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        m_places.append({pChild, pChild->geometry()});
    }
}

void CGrownPlaces::Place(int nExtra, int nExtraWidth, const QWidget* pWidened) const {
    for (const auto& [pControl, base] : m_places) {
        // The QPointer turned null when its control was destroyed after Take.
        if (pControl == nullptr) {
            continue;
        }
        QRect place = m_growth.Grown(base, nExtra);
        if (pControl == pWidened) {
            // A page narrower than its template adds nothing: -20 gives 0, 30 gives 30.
            place.setWidth(place.width() + std::max(nExtraWidth, 0));
        }
        pControl->setGeometry(place);
    }
}
