/*
 * Moves values between a dialog's controls and its variables. m_bSaveAndValidate picks the
 * direction: nonzero reads the control into the variable, FALSE writes the variable to the
 * control. Each call looks the control up by its number through the dialog, and a number without a
 * control leaves the variable as it was. Text goes through PushText and PullText, which choose the
 * accessor by the control's Qt class.
 */
#include "windowing/dataexchange.h"

#include "windowing/dialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

namespace {

// Selects the item equal to the text. Otherwise a box that takes typed text shows the text
// itself, and a list selects the first item that begins with it; no match leaves a list alone.
void SelectString(QComboBox* pCombo, const QString& text) {
    // Both searches ignore case. In a list of "Hex", "Decimal" and "Device", the text "hex"
    // selects "Hex", and "de" has no equal item and selects "Decimal", the first that begins with
    // it.
    int nIndex = pCombo->findText(text, Qt::MatchFixedString);
    if (nIndex < 0 && pCombo->isEditable()) {
        pCombo->setEditText(text);
        return;
    }
    if (nIndex < 0) {
        nIndex = pCombo->findText(text, Qt::MatchStartsWith);
    }
    if (nIndex >= 0) {
        pCombo->setCurrentIndex(nIndex);
    }
}

template <class T> void SetIfChanged(T* pControl, const QString& text) {
    // Setting a line edit's text moves its cursor to the end and clears its selection and undo
    // history, even if the text is the same, so equal text is not set again.
    if (pControl->text() != text) {
        pControl->setText(text);
    }
}

void PushText(QWidget* pControl, const QString& text) {
    if (auto* pEdit = qobject_cast<QLineEdit*>(pControl)) {
        SetIfChanged(pEdit, text);
    } else if (auto* pLabel = qobject_cast<QLabel*>(pControl)) {
        SetIfChanged(pLabel, text);
    } else if (auto* pButton = qobject_cast<QAbstractButton*>(pControl)) {
        SetIfChanged(pButton, text);
    } else if (auto* pCombo = qobject_cast<QComboBox*>(pControl)) {
        SelectString(pCombo, text);
    }
}

QString PullText(const QWidget* pControl) {
    if (const auto* pEdit = qobject_cast<const QLineEdit*>(pControl)) {
        return pEdit->text();
    }
    if (const auto* pLabel = qobject_cast<const QLabel*>(pControl)) {
        return pLabel->text();
    }
    if (const auto* pButton = qobject_cast<const QAbstractButton*>(pControl)) {
        return pButton->text();
    }
    if (const auto* pCombo = qobject_cast<const QComboBox*>(pControl)) {
        return pCombo->currentText();
    }
    // A control of any other kind, or a null one, reads as empty text.
    return {};
}

} // namespace

QWidget* ExchangedControl(const CDataExchange* pDX, int nIDC) {
    return pDX->m_pDlgWnd->GetDlgItem(nIDC);
}

void DDX_Text(CDataExchange* pDX, int nIDC, QString& value) {
    QWidget* pControl = ExchangedControl(pDX, nIDC);
    if (pControl == nullptr) {
        return;
    }
    if (pDX->m_bSaveAndValidate != FALSE) {
        value = PullText(pControl);
    } else {
        PushText(pControl, value);
    }
}

void DDX_Text(CDataExchange* pDX, int nIDC, std::string& value) {
    // Asked here because the overload below does not report a missing control; without this,
    // saving would still write the value back after a round trip through QString, which replaces
    // bytes that are not valid UTF-8.
    if (ExchangedControl(pDX, nIDC) == nullptr) {
        return;
    }
    QString text = QString::fromStdString(value);
    DDX_Text(pDX, nIDC, text);
    if (pDX->m_bSaveAndValidate != FALSE) {
        value = text.toStdString();
    }
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
    auto* pButton = qobject_cast<QAbstractButton*>(ExchangedControl(pDX, nIDC));
    if (pButton == nullptr) {
        return;
    }
    if (pDX->m_bSaveAndValidate != FALSE) {
        // Saving gives exactly 0 or 1, while loading takes any nonzero value as checked.
        value = pButton->isChecked() ? 1 : 0;
    } else {
        CheckDlgButton(pButton, value != 0);
    }
}

void CheckDlgButton(QAbstractButton* pButton, bool bChecked) {
    // Keeps the button from emitting toggled for a change made by the program; signals return to
    // their former state when the function ends.
    const QSignalBlocker quiet(pButton);
    pButton->setChecked(bChecked);
}
