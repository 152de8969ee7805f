/*
 * Sets up a read-only table that selects whole rows and turns the copy key into a signal, leaving
 * the copied text to whoever receives it.
 */
#include "pages/conversationview.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>

CConversationView::CConversationView(QWidget* pParent) : QTableView(pParent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setShowGrid(false);
    setTabKeyNavigation(false);
    // Rows all alike high are laid out by arithmetic, not by asking each row.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setHighlightSections(false);
}

bool CConversationView::ShowsEnd() const {
    const QScrollBar* pBar = verticalScrollBar();
    // When all rows fit, value and maximum are equal and this holds. Ask before adding rows, since
    // they raise the maximum.
    return pBar->value() >= pBar->maximum();
}

void CConversationView::keyPressEvent(QKeyEvent* pEvent) {
    if (pEvent->matches(QKeySequence::Copy)) {
        emit CopyRequested();
        pEvent->accept();
        return;
    }
    QTableView::keyPressEvent(pEvent);
}
