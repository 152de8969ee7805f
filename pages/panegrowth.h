#pragma once

#include <QRect>

// Where a control of a page with two panes (the Test Data page, the Conversation page) goes when
// the page is taller than its template: the two panes share the extra height equally (the upper
// pane, Data to Send, gets the smaller half of an odd pixel), the controls under each pane move
// down with its bottom, everything above the first pane stays. Widths never change. Rectangles are
// in pixels, as the template lays them out.
class CPaneGrowth {
public:
    // The template rectangles of the panes' boxes (either box of a pane of two), the upper first.
    CPaneGrowth(const QRect& txPane, const QRect& rxPane) : m_txPane(txPane), m_rxPane(rxPane) {}

    [[nodiscard]] QRect Grown(const QRect& base, int nExtra) const;

private:
    QRect m_txPane;
    QRect m_rxPane;
};
