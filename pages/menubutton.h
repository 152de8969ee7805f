#pragma once

#include <QPushButton>

#include <cstdint>

// A push button with a popup menu: the first popup of menu m_nMenuId, loaded afresh each time,
// with m_nCheckedId checked. The popup opens on a right click at the mouse, or from the keyboard
// (the context-menu key, Shift+F10) 5 pixels right of and below the button's top-left corner.
// A chosen command reaches the button's top-level window as WM_COMMAND. Menu id 0: no popup.
class CMenuButton : public QPushButton {
    Q_OBJECT
public:
    explicit CMenuButton(const QString& text, QWidget* pParent = nullptr);

    void SetMenuId(std::uint32_t nMenuId) { m_nMenuId = nMenuId; }
    void SetCheckedItem(std::uint32_t nCheckedId) { m_nCheckedId = nCheckedId; }
    // Shows the popup at the screen point and waits until it closes, as a right click does.
    void ShowPopup(const QPoint& point);

protected:
    void contextMenuEvent(QContextMenuEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;

private:
    // Shows the popup at the screen point; bFromKeyboard places it at the button instead.
    void OnContextMenu(const QPoint& screenPoint, bool bFromKeyboard);

    std::uint32_t m_nMenuId = 0;
    std::uint32_t m_nCheckedId = 0;
};
