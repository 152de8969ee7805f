#pragma once

#include <QTableView>

// The table of a conversation's rows: one line of text a row, all rows alike high, whole rows
// selected. Ctrl+C asks for the selected rows' lines (CopyRequested) in place of the one cell a
// table copies.
class CConversationView : public QTableView {
    Q_OBJECT
public:
    explicit CConversationView(QWidget* pParent = nullptr);

    // Whether the last row is in view, or there is none: new rows then keep it in view.
    [[nodiscard]] bool ShowsEnd() const;

signals:
    void CopyRequested();

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
};
