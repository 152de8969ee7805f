#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

class CWaitWindow;
class QWidget;

// A real mouse click on pWidget as the window system delivers it, so that a window blocked by a
// modal one does not get it.
void ClickThroughWindow(QWidget* pWidget);

// Watches for the wait window of the code under test from a short timer, which runs inside the
// wait's own nested event loop. It records what the window shows, and once the test's condition
// holds it clicks the window's Cancel button with a real mouse click.
class CWaitWindowAnswerer : public QObject {
    Q_OBJECT
public:
    // cancelWhen is asked on every look while the window shows; by default the first look
    // cancels.
    explicit CWaitWindowAnswerer(std::function<bool(const CWaitWindow&)> cancelWhen = {});
    ~CWaitWindowAnswerer() override;

    // Milliseconds from this answerer's creation until the window was first seen; -1 for never.
    [[nodiscard]] qint64 ShownAfterMs() const { return m_nShownAfterMs; }
    [[nodiscard]] QString Caption() const { return m_caption; }
    // Each different text the window showed, in order.
    [[nodiscard]] const QStringList& Texts() const { return m_texts; }
    [[nodiscard]] QWidget* Owner() const { return m_pOwner; }
    [[nodiscard]] bool WasModal() const { return m_bModal; }
    [[nodiscard]] bool Clicked() const { return m_bClicked; }

private:
    void Look();

    std::function<bool(const CWaitWindow&)> m_cancelWhen;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_nShownAfterMs = -1;
    QString m_caption;
    QStringList m_texts;
    QPointer<QWidget> m_pOwner;
    bool m_bModal = false;
    bool m_bClicked = false;
};
