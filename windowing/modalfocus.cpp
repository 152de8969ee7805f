#include "windowing/modalfocus.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

// The window a closing modal window was opened over, if that one is still on the screen.
[[nodiscard]] QWidget* OwnerOf(const QWidget* pModal) {
    QWidget* pParent = pModal->parentWidget();
    QWidget* pOwner = pParent != nullptr ? pParent->window() : nullptr;
    return pOwner != nullptr && pOwner->isVisible() ? pOwner : nullptr;
}

// Without a window manager the program may not hear that a window of its own got the keyboard,
// so "no window of the program has it" counts as the closing window's.
[[nodiscard]] bool HadKeyboard(const QWidget* pModal) {
    const QWidget* pActive = QApplication::activeWindow();
    return pActive == nullptr || pActive == pModal;
}

} // namespace

CModalFocusReturn::CModalFocusReturn() {
    qApp->installEventFilter(this);
}

CModalFocusReturn::~CModalFocusReturn() {
    qApp->removeEventFilter(this);
}

bool CModalFocusReturn::eventFilter(QObject* pWatched, QEvent* pEvent) {
    if (pEvent->type() != QEvent::Hide || !pWatched->isWidgetType()) {
        return false;
    }
    auto* pWidget = static_cast<QWidget*>(pWatched);
    if (!pWidget->isWindow() || !pWidget->isModal() || !HadKeyboard(pWidget)) {
        return false;
    }
    QWidget* pOwner = OwnerOf(pWidget);
    if (pOwner == nullptr) {
        return false;
    }
    // Once the closing window is off the screen: the X server moves the keyboard away from it
    // only when it is unmapped, after this event. A destroyed owner takes the call with it.
    QTimer::singleShot(0, pOwner, [pOwner] {
        const QWidget* pModal = QApplication::activeModalWidget();
        if (pOwner->isVisible() && (pModal == nullptr || pModal == pOwner)) {
            pOwner->activateWindow();
        }
    });
    return false;
}
