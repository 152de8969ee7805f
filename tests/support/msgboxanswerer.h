#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QTimer>

// What one message box showed before the test answered it.
struct SeenMessageBox {
    QString text;
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QPointer<QWidget> owner;
    int buttonCount = 0;
    Qt::TextFormat textFormat = Qt::AutoText;
    QString detail;      // the informative text below the main text
    QStringList buttons; // the texts of its buttons, in the box's order
};

// Finds every modal message box the code under test opens, records what it shows and presses its
// OK button (or the one named by Press), or rejects a box without one. It looks from a short timer,
// which runs inside the box's own nested event loop, so the code under test sees a real modal box
// and a real click.
class CMessageBoxAnswerer : public QObject {
    Q_OBJECT
public:
    CMessageBoxAnswerer();
    ~CMessageBoxAnswerer() override;

    [[nodiscard]] const QList<SeenMessageBox>& Seen() const { return m_seen; }
    [[nodiscard]] int Count() const { return static_cast<int>(m_seen.size()); }
    [[nodiscard]] const SeenMessageBox& Last() const { return m_seen.back(); }
    // Texts of all boxes seen so far, in order.
    [[nodiscard]] QStringList Texts() const;
    void Reset() { m_seen.clear(); }
    // While held, boxes are recorded but left open (for tests that act while a box is shown);
    // Release() answers the box that is open.
    void Hold() { m_bHold = true; }
    void Release();
    // From now on presses the button with this text in a box that has one.
    void Press(const QString& strButton) { m_strPress = strButton; }
    [[nodiscard]] bool IsBoxOpen() const;

private:
    void Look();

    QTimer m_timer;
    QList<SeenMessageBox> m_seen;
    QPointer<QMessageBox> m_pOpen;
    QList<QPointer<QMessageBox>> m_recorded;
    bool m_bHold = false;
    QString m_strPress;
};
