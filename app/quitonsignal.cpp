#include "app/quitonsignal.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// A window that the quit dismisses: a dialog (the main window is one) or a menu that is open.
bool IsDismissed(const QWidget* pWidget) {
    return pWidget->isWindow() && (qobject_cast<const QDialog*>(pWidget) != nullptr ||
                                   qobject_cast<const QMenu*>(pWidget) != nullptr);
}

// Dismisses it from the event loop, once a dialog that has just been shown runs its own loop.
void DismissLater(QWidget* pWidget) {
    if (auto* pDialog = qobject_cast<QDialog*>(pWidget)) {
        QMetaObject::invokeMethod(pDialog, &QDialog::reject, Qt::QueuedConnection);
    } else {
        QMetaObject::invokeMethod(pWidget, &QWidget::close, Qt::QueuedConnection);
    }
}

} // namespace

CQuitOnSignal::CQuitOnSignal() : m_signals({SIGTERM, SIGHUP}, [this](int) { Quit(); }) {
    if (!m_signals.IsCatching()) {
        std::fprintf(stderr, "vexlin: SIGTERM and SIGHUP end the program at once: %s\n",
                     std::strerror(errno));
    }
}

void CQuitOnSignal::Quit() {
    if (m_bQuitting) {
        return;
    }
    m_bQuitting = true;
    qApp->installEventFilter(this);
    for (QWidget* pWindow : QApplication::topLevelWidgets()) {
        if (IsDismissed(pWindow)) {
            DismissLater(pWindow);
        }
    }
}

bool CQuitOnSignal::eventFilter(QObject* pObject, QEvent* pEvent) {
    if (pEvent->type() == QEvent::Show && pObject->isWidgetType() &&
        IsDismissed(static_cast<QWidget*>(pObject))) {
        DismissLater(static_cast<QWidget*>(pObject));
    }
    return QObject::eventFilter(pObject, pEvent);
}
