/*
 * Replaces Qt's accessibility interface for combo boxes. Once the factory is installed, Qt asks it
 * for an interface and gets a CComboAccessible for a combo box. That object keeps no state of its
 * own: text, children and popup are read from the live widget on each call. The child methods
 * share one numbering, in which 0 is the list that drops down and 1 is the edit, present only
 * while the box is editable.
 */
#include "windowing/comboaccessible.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>

namespace {

QAccessibleInterface* CreateComboAccessible(const QString& key, QObject* pObject) {
    auto* pCombo = qobject_cast<QComboBox*>(pObject);
    // Qt asks with the class names up the inheritance chain, so a class derived from QComboBox
    // also arrives under this key. Null leaves the object to other factories.
    if (key != QLatin1String("QComboBox") || pCombo == nullptr) {
        return nullptr;
    }
    return new CComboAccessible(pCombo);
}

bool IsOpenAction(const QString& action) {
    return action == QAccessibleActionInterface::showMenuAction() ||
           action == QAccessibleActionInterface::pressAction();
}

} // namespace

void InstallComboAccessible() {
    // A static is initialized once however often the function is called; the comma expression
    // supplies its value, as installFactory returns none.
    [[maybe_unused]] static const bool s_bInstalled =
        (QAccessible::installFactory(&CreateComboAccessible), true);
}

CComboAccessible::CComboAccessible(QComboBox* pCombo)
    : QAccessibleWidget(pCombo, QAccessible::ComboBox) {}

QComboBox* CComboAccessible::Combo() const {
    return qobject_cast<QComboBox*>(object());
}

QString CComboAccessible::text(QAccessible::Text type) const {
    // With the accessible name "Format" and "Hex" selected, Value gives "Hex" and Name goes to the
    // base class, which gives "Format". Without an accessible name both give "Hex".
    const bool bValue = type == QAccessible::Value ||
                        (type == QAccessible::Name && widget()->accessibleName().isEmpty());
    if (!bValue) {
        return QAccessibleWidget::text(type);
    }
    return Combo()->isEditable() ? Combo()->lineEdit()->text() : Combo()->currentText();
}

int CComboAccessible::childCount() const {
    return Combo()->isEditable() ? 2 : 1;
}

QAccessibleInterface* CComboAccessible::child(int nIndex) const {
    if (nIndex == 0) {
        return QAccessible::queryAccessibleInterface(Combo()->view());
    }
    if (nIndex == 1 && Combo()->isEditable()) {
        return QAccessible::queryAccessibleInterface(Combo()->lineEdit());
    }
    return nullptr;
}

int CComboAccessible::indexOfChild(const QAccessibleInterface* pChild) const {
    if (pChild == nullptr) {
        return -1;
    }
    if (pChild->object() == Combo()->view()) {
        return 0;
    }
    return Combo()->isEditable() && pChild->object() == Combo()->lineEdit() ? 1 : -1;
}

QAccessibleInterface* CComboAccessible::childAt(int x, int y) const {
    // The edit's geometry is in the combo box's coordinates, so the global point is mapped into
    // them first.
    if (Combo()->isEditable() &&
        Combo()->lineEdit()->geometry().contains(Combo()->mapFromGlobal(QPoint(x, y)))) {
        return child(1);
    }
    return nullptr;
}

QAccessibleInterface* CComboAccessible::focusChild() const {
    // A combo box that takes typed text is its edit's focus proxy: the edit is where typing goes.
    return Combo()->isEditable() ? child(1) : nullptr;
}

QStringList CComboAccessible::actionNames() const {
    return {showMenuAction(), pressAction()};
}

QString CComboAccessible::localizedActionDescription(const QString& action) const {
    return IsOpenAction(action) ? QComboBox::tr("Open the combo box selection popup") : QString();
}

void CComboAccessible::doAction(const QString& action) {
    if (!IsOpenAction(action)) {
        return;
    }
    // Both actions toggle: either one closes a list that is already open.
    if (Combo()->view()->isVisible()) {
        Combo()->hidePopup();
    } else {
        Combo()->showPopup();
    }
}

QStringList CComboAccessible::keyBindingsForAction(const QString& /*action*/) const {
    return {};
}
