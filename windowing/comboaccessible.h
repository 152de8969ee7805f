#pragma once

#include <QAccessibleWidget>

class QComboBox;

// Installs, once per process, the factory that gives every QComboBox the interface below.
void InstallComboAccessible();

// What assistive tools see of a drop-down list: a combo box named by its label (the accessible
// name that the dialog gives it), whose value is the current text. Qt's own interface names a
// combo box by its current text on this system, so that "Format" would be announced as "Hex".
// Without an accessible name the current text names it, as before. Its children are the list
// that drops down and, when it takes typed text, its edit.
class CComboAccessible : public QAccessibleWidget {
public:
    explicit CComboAccessible(QComboBox* pCombo);

    [[nodiscard]] QString text(QAccessible::Text type) const override;
    [[nodiscard]] int childCount() const override;
    [[nodiscard]] QAccessibleInterface* child(int nIndex) const override;
    [[nodiscard]] int indexOfChild(const QAccessibleInterface* pChild) const override;
    [[nodiscard]] QAccessibleInterface* childAt(int x, int y) const override;
    [[nodiscard]] QAccessibleInterface* focusChild() const override;

    [[nodiscard]] QStringList actionNames() const override;
    [[nodiscard]] QString localizedActionDescription(const QString& action) const override;
    void doAction(const QString& action) override;
    [[nodiscard]] QStringList keyBindingsForAction(const QString& action) const override;

private:
    [[nodiscard]] QComboBox* Combo() const;
};
