/*
 * Writes a pane's selection position to a line edit, comparing it with the last position rather
 * than the line's text, so a note from Say outlasts a Follow that finds nothing new.
 */
#include "pages/positionline.h"

#include "panes/datapane.h"
#include "panes/paneposition.h"

#include <QLineEdit>

#include <utility>

namespace {

QString PositionOf(const CDataPane& pane) {
    const std::uint32_t nLength = pane.HasData() ? pane.Data()->GetLength() : 0;
    return CPanePosition::Text(pane.m_nSelStart, pane.m_nSelEnd, nLength);
}

} // namespace

void CPositionLine::Attach(QLineEdit* pLine) {
    m_pLine = pLine;
}

void CPositionLine::Follow(const CDataPane& pane) {
    QString position = PositionOf(pane);
    if (position != m_strPosition) {
        m_strPosition = std::move(position);
        Show(m_strPosition);
    }
}

void CPositionLine::Restore(const CDataPane& pane) {
    // Stored as well, so that the next Follow does not write the same text again.
    m_strPosition = PositionOf(pane);
    Show(m_strPosition);
}

void CPositionLine::Say(const QString& note) {
    Show(note);
}

// A read-only edit, as the traffic line: it shows from its start.
void CPositionLine::Show(const QString& text) {
    if (m_pLine != nullptr) {
        m_pLine->setText(text);
        // setText leaves the cursor at the end, which would scroll the start of a long text out of
        // view.
        m_pLine->setCursorPosition(0);
    }
}
