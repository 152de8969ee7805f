#include "windowing/menu.h"

#include "io/commandlock.h"
#include "resources/dlgtemplate.h"
#include "windowing/wnd.h"

#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace {

void AddItems(QMenu* pMenu, std::span<const MenuItem> items, CWnd* pOwner);

void AddItem(QMenu* pMenu, const MenuItem& item, CWnd* pOwner) {
    if (item.pszText == nullptr) {
        pMenu->addSeparator();
        return;
    }
    const QString text = QString::fromUtf8(item.pszText);
    if (!item.popup.empty()) {
        AddItems(pMenu->addMenu(text), item.popup, pOwner);
        return;
    }
    QAction* pAction = pMenu->addAction(text);
    pAction->setData(item.nId);
    pAction->setCheckable(item.bCheckable);
    if (item.pszShortcut != nullptr) {
        pAction->setShortcut(QKeySequence(QString::fromLatin1(item.pszShortcut)));
    }
    if (pOwner != nullptr) {
        const UINT nId = item.nId;
        // The owner as context: a menu that outlives its owner sends nothing.
        QObject::connect(pAction, &QAction::triggered, pOwner,
                         [pOwner, pAction, nId](bool bChecked) {
                             // Qt has turned the mark over already; it shows the program's state,
                             // not the click.
                             if (pAction->isCheckable()) {
                                 pAction->setChecked(!bChecked);
                             }
                             if (!CCommandLock::Drops(nId)) {
                                 pOwner->SendMessage(WM_COMMAND, MAKEWPARAM(nId, 0), 0);
                             }
                         });
    }
}

void AddItems(QMenu* pMenu, std::span<const MenuItem> items, CWnd* pOwner) {
    for (const MenuItem& item : items) {
        AddItem(pMenu, item, pOwner);
    }
}

} // namespace

QMenuBar* CMenu::LoadMenuBar(int nMenuId, CWnd* pOwner) {
    const MenuTemplate* pTemplate = FindMenuTemplate(nMenuId);
    if (pTemplate == nullptr) {
        return nullptr;
    }
    auto* pBar = new QMenuBar;
    for (const MenuItem& item : pTemplate->items) {
        auto* pPopup = new QMenu(QString::fromUtf8(item.pszText), pBar);
        AddItems(pPopup, item.popup, pOwner);
        pBar->addMenu(pPopup);
    }
    return pBar;
}

QMenu* CMenu::LoadPopup(int nMenuId, int nIndex, CWnd* pOwner, QWidget* pParent) {
    const MenuTemplate* pTemplate = FindMenuTemplate(nMenuId);
    if (pTemplate == nullptr || nIndex < 0 ||
        static_cast<std::size_t>(nIndex) >= pTemplate->items.size()) {
        return nullptr;
    }
    const MenuItem& popup = pTemplate->items[static_cast<std::size_t>(nIndex)];
    auto* pMenu = new QMenu(QString::fromUtf8(popup.pszText), pParent);
    AddItems(pMenu, popup.popup, pOwner);
    return pMenu;
}

void CMenu::CheckMenuItem(QMenu* pMenu, UINT nId, bool bChecked) {
    for (QAction* pAction : pMenu->actions()) {
        if (QMenu* pSub = pAction->menu()) {
            CheckMenuItem(pSub, nId, bChecked);
        } else if (!pAction->isSeparator() && pAction->data().toUInt() == nId) {
            pAction->setCheckable(true);
            pAction->setChecked(bChecked);
        }
    }
}

void CMenu::EnableMenuItem(QMenuBar* pBar, UINT nId, bool bEnabled) {
    for (QAction* pPopup : pBar->actions()) {
        if (QMenu* pMenu = pPopup->menu()) {
            for (QAction* pAction : pMenu->actions()) {
                if (!pAction->isSeparator() && pAction->menu() == nullptr &&
                    pAction->data().toUInt() == nId) {
                    pAction->setEnabled(bEnabled);
                }
            }
        }
    }
}

void CMenu::TrackPopupMenu(QMenu* pMenu, const QPoint& screenPoint) {
    pMenu->exec(screenPoint);
}
