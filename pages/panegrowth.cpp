/*
 * Tells a control's place from its template top and height, then shifts or stretches it.
 */
#include "pages/panegrowth.h"

#include <algorithm>

QRect CPaneGrowth::Grown(const QRect& base, int nExtra) const {
    // With nExtra 7, nTx is 3 and nRx 4.
    const int nTx = std::max(nExtra, 0) / 2;
    const int nRx = std::max(nExtra, 0) - nTx;
    QRect grown = base;
    if (base.top() == m_txPane.top() && base.height() == m_txPane.height()) {
        grown.setHeight(base.height() + nTx);
    } else if (base.top() == m_rxPane.top() && base.height() == m_rxPane.height()) {
        grown.translate(0, nTx);
        grown.setHeight(base.height() + nRx);
    } else if (base.top() > m_rxPane.bottom()) {
        // Tested before the next case, which these would also meet.
        grown.translate(0, nTx + nRx);
    } else if (base.top() > m_txPane.bottom()) {
        grown.translate(0, nTx);
    }
    return grown;
}
