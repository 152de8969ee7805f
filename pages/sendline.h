#pragma once

#include <QPlainTextEdit>

// The send line of the Conversation page: an entry of one or a few lines. Enter asks to send it
// (SendRequested) and keeps it; Shift+Enter starts a new line of it. Up on its first line asks for
// an older entry, Down on its last line for a newer one (RecallRequested). Tab moves on.
class CSendLine : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CSendLine(QWidget* pParent = nullptr);

signals:
    void SendRequested();
    void RecallRequested(bool bOlder);

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
};
