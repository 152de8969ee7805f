#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

// Watches one top-level window for the user's requests to close it while an operation runs on
// its behalf: a close of the widget (File > Exit closes the main window so), and the close box of
// the window manager, which Qt drops without a word while a modal window blocks the window (on
// X11 the watch sees the close box's message itself). Each request is refused, the window stays,
// and fnRequested runs instead; it runs again for each further request. The watch ends with it.
class CCloseRequestWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    CCloseRequestWatch(QWidget* pWindow, std::function<void()> fnRequested);
    ~CCloseRequestWatch() override;
    CCloseRequestWatch(const CCloseRequestWatch&) = delete;
    CCloseRequestWatch& operator=(const CCloseRequestWatch&) = delete;

    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
    bool nativeEventFilter(const QByteArray& eventType, void* pMessage, qintptr* pResult) override;

private:
    QPointer<QWidget> m_pWindow;
    std::function<void()> m_fnRequested;
};
