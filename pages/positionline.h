#pragma once

#include <QPointer>
#include <QString>

class CDataPane;
class QLineEdit;

// The line under a pane that says where its selection is (CPanePosition). A note put there
// ("Not found.") stays until the position changes.
class CPositionLine {
public:
    void Attach(QLineEdit* pLine);
    // Shows the pane's position when it differs from the one shown last.
    void Follow(const CDataPane& pane);
    // Shows the pane's position, also in place of a note.
    void Restore(const CDataPane& pane);
    void Say(const QString& note);

private:
    void Show(const QString& text);

    QPointer<QLineEdit> m_pLine;
    QString m_strPosition;
};
