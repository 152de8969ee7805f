#include "app/quitonsignal.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

extern "C" void OnQuitSignal(int nSignal) {
    const int nSavedErrno = errno;
    const auto cSignal = static_cast<char>(nSignal);
    (void)!::write(g_signalPipe[1], &cSignal, 1);
    errno = nSavedErrno;
}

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

CQuitOnSignal::CQuitOnSignal() {
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::fprintf(stderr, "vexlin: SIGTERM and SIGHUP end the program at once: %s\n",
                     std::strerror(errno));
        return;
    }
    ::sigaction(SIGTERM, &action, &m_previousTerm);
    ::sigaction(SIGHUP, &action, &m_previousHangUp);
    m_pNotifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
    connect(m_pNotifier.get(), &QSocketNotifier::activated, this, &CQuitOnSignal::OnSignal);
}

CQuitOnSignal::~CQuitOnSignal() {
    if (!m_pNotifier) {
        return;
    }
    ::sigaction(SIGTERM, &m_previousTerm, nullptr);
    ::sigaction(SIGHUP, &m_previousHangUp, nullptr);
    m_pNotifier.reset();
    for (int& hEnd : g_signalPipe) {
        ::close(hEnd);
        hEnd = -1;
    }
}

void CQuitOnSignal::OnSignal() {
    char cSignal = 0;
    while (::read(g_signalPipe[0], &cSignal, 1) == 1) {
    }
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
