#pragma once

#include <QLabel>

// A one-line text drawn as a link (the palette's link colour, underlined, a pointing hand) that
// the user activates with a left click, or with Enter, Return or Space while it has the focus.
// Its text stays plain; with the focus it shows a focus frame.
class CLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit CLinkLabel(const QString& text, QWidget* pParent = nullptr);

signals:
    void activated();

protected:
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;
};
