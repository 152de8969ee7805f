/*
 * Makes a plain label clickable: the mouse and key handlers both end in activated(), and events
 * they do not take go on to QLabel.
 */
#include "pages/linklabel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

CLinkLabel::CLinkLabel(const QString& text, QWidget* pParent) : QLabel(text, pParent) {
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    // QLabel draws its text in the WindowText role, so the link colour has to go there.
    QPalette linkPalette = palette();
    linkPalette.setColor(QPalette::WindowText, linkPalette.color(QPalette::Link));
    setPalette(linkPalette);
}

void CLinkLabel::mouseReleaseEvent(QMouseEvent* pEvent) {
    // A press that is dragged off the label before the release does not activate it.
    if (pEvent->button() == Qt::LeftButton && rect().contains(pEvent->position().toPoint())) {
        pEvent->accept();
        emit activated();
        return;
    }
    QLabel::mouseReleaseEvent(pEvent);
}

void CLinkLabel::keyPressEvent(QKeyEvent* pEvent) {
    const int nKey = pEvent->key();
    // The keypad's Enter carries KeypadModifier, so that bit is masked out; Ctrl+Enter still falls
    // through to QLabel.
    const bool bPlain = (pEvent->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (bPlain && (nKey == Qt::Key_Return || nKey == Qt::Key_Enter || nKey == Qt::Key_Space)) {
        // Taken here: the page would otherwise press its default button.
        pEvent->accept();
        emit activated();
        return;
    }
    QLabel::keyPressEvent(pEvent);
}

void CLinkLabel::paintEvent(QPaintEvent* pEvent) {
    QLabel::paintEvent(pEvent);
    if (!hasFocus()) {
        return;
    }
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}
