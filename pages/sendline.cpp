#include "pages/sendline.h"

#include <QKeyEvent>

CSendLine::CSendLine(QWidget* pParent) : QPlainTextEdit(pParent) {
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
}

void CSendLine::keyPressEvent(QKeyEvent* pEvent) {
    const bool bEnter = pEvent->key() == Qt::Key_Return || pEvent->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers modifiers = pEvent->modifiers() & ~Qt::KeypadModifier;
    if (bEnter && modifiers == Qt::ShiftModifier) {
        // A plain line break, never the editor's line separator.
        insertPlainText(QStringLiteral("\n"));
        pEvent->accept();
        return;
    }
    if (bEnter && modifiers == Qt::NoModifier) {
        emit SendRequested();
        pEvent->accept();
        return;
    }
    const int nBlock = textCursor().blockNumber();
    if (modifiers == Qt::NoModifier &&
        ((pEvent->key() == Qt::Key_Up && nBlock == 0) ||
         (pEvent->key() == Qt::Key_Down && nBlock == blockCount() - 1))) {
        emit RecallRequested(pEvent->key() == Qt::Key_Up);
        pEvent->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(pEvent);
}
