#include "pages/menubutton.h"

#include "windowing/menu.h"
#include "windowing/wnd.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>

CMenuButton::CMenuButton(const QString& text, QWidget* pParent) : QPushButton(text, pParent) {
    // The popup is the button's second function; say how to reach it without a mouse.
    setAccessibleDescription(
        QStringLiteral("Right-click or Shift+F10 to choose the connection type"));
}

void CMenuButton::contextMenuEvent(QContextMenuEvent* pEvent) {
    pEvent->accept();
    OnContextMenu(pEvent->globalPos(), pEvent->reason() == QContextMenuEvent::Keyboard);
}

void CMenuButton::keyPressEvent(QKeyEvent* pEvent) {
    // The platform turns the context-menu key into a keyboard context-menu event already;
    // Shift+F10 it leaves to the widget.
    if (pEvent->key() == Qt::Key_F10 && pEvent->modifiers() == Qt::ShiftModifier) {
        pEvent->accept();
        OnContextMenu({}, true);
        return;
    }
    QPushButton::keyPressEvent(pEvent);
}

void CMenuButton::OnContextMenu(const QPoint& screenPoint, bool bFromKeyboard) {
    ShowPopup(bFromKeyboard ? mapToGlobal(QPoint(5, 5)) : screenPoint);
}

void CMenuButton::ShowPopup(const QPoint& point) {
    if (m_nMenuId == 0) {
        return;
    }
    // The commands go to the top-level window (the main window), which handles the types.
    auto* pOwner = dynamic_cast<CWnd*>(window());
    // A command may destroy the button, and its child menu with it, before the popup returns
    // (nested loops, see docs/ARCHITECTURE.md).
    QPointer<QMenu> pMenu = CMenu::LoadPopup(static_cast<int>(m_nMenuId), 0, pOwner, this);
    if (pMenu == nullptr) {
        return;
    }
    if (m_nCheckedId != 0) {
        CMenu::CheckMenuItem(pMenu, m_nCheckedId, true);
    }
    CMenu::TrackPopupMenu(pMenu, point);
    delete pMenu.data();
}
