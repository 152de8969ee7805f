#include "platform/dialog.h"

#include "platform/captionwidth.h"
#include "platform/msgbox.h"
#include "platform/progressctrl.h"
#include "platform/textcontrol.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>

namespace {

constexpr char kCtrlIdProperty[] = "vexlinCtrlId";

// Rounds n * mul / div to the nearest integer, halves away from zero.
int MulDiv(int n, int mul, int div) {
    const long long product = static_cast<long long>(n) * mul;
    const long long half = div / 2;
    return static_cast<int>((product >= 0 ? product + half : product - half) / div);
}

// The text a screen reader speaks for a control's text: no mnemonic marks ("&&" is a literal
// ampersand), one line.
QString SpokenText(const QString& text) {
    QString spoken;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && ++i == text.size()) {
            break;
        }
        spoken += text[i] == QLatin1Char('\n') ? QLatin1Char(' ') : text[i];
    }
    return spoken;
}

bool HasText(const DlgItem& item) {
    return item.pszText != nullptr && *item.pszText != '\0';
}

QWidget* MakeLabel(const DlgItem& item, QWidget* pParent) {
    auto* pLabel = new QLabel(QString::fromUtf8(item.pszText), pParent);
    pLabel->setTextFormat(Qt::PlainText);
    const Qt::Alignment horizontal =
        (item.style & Style::Center) != 0 ? Qt::AlignHCenter : Qt::AlignLeft;
    pLabel->setAlignment(horizontal | Qt::AlignTop);
    // A label tall enough for two lines wraps its words as static text does; a one-line label
    // keeps its line whole.
    pLabel->setWordWrap(item.cy >= 16);
    if ((item.style & Style::Sunken) != 0) {
        pLabel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    }
    return pLabel;
}

QWidget* MakeEdit(const DlgItem& item, QWidget* pParent) {
    auto* pEdit = new QLineEdit(pParent);
    if ((item.style & Style::Right) != 0) {
        pEdit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    } else if ((item.style & Style::Center) != 0) {
        pEdit->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    }
    pEdit->setReadOnly((item.style & Style::ReadOnly) != 0);
    pEdit->setFrame((item.style & Style::Border) != 0);
    return pEdit;
}

QWidget* MakeCheckBox(const DlgItem& item, QWidget* pParent) {
    const QString text = QString::fromUtf8(item.pszText);
    QAbstractButton* pButton = nullptr;
    if ((item.style & Style::PushLike) != 0) {
        pButton = new QPushButton(text, pParent);
        pButton->setCheckable(true);
    } else {
        pButton = new QCheckBox(text, pParent);
    }
    if (text.contains(QLatin1Char('\n'))) {
        pButton->setAccessibleName(SpokenText(text));
    }
    return pButton;
}

QWidget* MakeDropList(const DlgItem& item, QWidget* pParent) {
    QStringList items;
    for (const char* pszItem : item.items) {
        items << QString::fromUtf8(pszItem);
    }
    if ((item.style & Style::Sorted) != 0) {
        std::stable_sort(items.begin(), items.end(), [](const QString& a, const QString& b) {
            return QString::compare(a, b, Qt::CaseInsensitive) < 0;
        });
    }
    auto* pCombo = new QComboBox(pParent);
    pCombo->setEditable(item.kind == CtlKind::DropDown);
    pCombo->setInsertPolicy(QComboBox::NoInsert); // typed text is a value, not a new item
    pCombo->addItems(items);
    return pCombo;
}

// A progress bar or an icon shows no text of its own: the template's text names it for a screen
// reader.
QWidget* Named(QWidget* pWidget, const DlgItem& item) {
    if (HasText(item)) {
        pWidget->setAccessibleName(QString::fromUtf8(item.pszText));
    }
    return pWidget;
}

QWidget* MakeIcon(const QRect& rect, QWidget* pParent) {
    auto* pLabel = new QLabel(pParent);
    const int nSide = std::min(rect.width(), rect.height());
    pLabel->setPixmap(QApplication::windowIcon().pixmap(QSize(nSide, nSide)));
    return pLabel;
}

// Where a control goes, from its template rectangle in pixels. The template's height of a list
// includes its dropped-down part; the closed box is as high as the font needs. A one-line label
// whose text is wider than the template allows (the desktop's font is not the one the dialog was
// laid out in) grows to show its text whole, keeping its left edge, or its centre when centred; a
// wrapping label grows downwards until all its lines fit.
QRect ControlRect(QRect rect, const DlgItem& item, const QWidget* pWidget) {
    if (item.kind == CtlKind::DropList || item.kind == CtlKind::DropDown) {
        rect.setHeight(pWidget->sizeHint().height());
    }
    const auto* pLabel = qobject_cast<const QLabel*>(pWidget);
    if (item.kind == CtlKind::Label && pLabel != nullptr && !pLabel->wordWrap()) {
        const int nExtra = pLabel->sizeHint().width() - rect.width();
        if (nExtra > 0) {
            const int nLeft = (item.style & Style::Center) != 0 ? nExtra / 2 : 0;
            rect.adjust(-nLeft, 0, nExtra - nLeft, 0);
        }
    }
    if (item.kind == CtlKind::Label && pLabel != nullptr && pLabel->wordWrap()) {
        rect.setHeight(std::max(rect.height(), pLabel->heightForWidth(rect.width())));
    }
    return rect;
}

// Names controls from their neighbours in template order, as the dialog reads: a label names
// (and is the buddy of) the edit, list or text-less check box right after it; an edit right after
// a text-less check box shares the check box's name.
class CNeighbourNamer {
public:
    void Next(const DlgItem& item, QWidget* pWidget) {
        const bool bTextlessCheck = item.kind == CtlKind::CheckBox && !HasText(item);
        const bool bNamed = item.kind == CtlKind::Edit || item.kind == CtlKind::DropList ||
                            item.kind == CtlKind::DropDown || bTextlessCheck;
        if (m_pLabel != nullptr && bNamed) {
            m_pLabel->setBuddy(pWidget);
            pWidget->setAccessibleName(SpokenText(m_pLabel->text()));
        } else if (!m_strCheckName.isEmpty() && item.kind == CtlKind::Edit) {
            pWidget->setAccessibleName(m_strCheckName);
        }
        m_pLabel = item.kind == CtlKind::Label ? qobject_cast<QLabel*>(pWidget) : nullptr;
        m_strCheckName = bTextlessCheck ? pWidget->accessibleName() : QString();
    }

private:
    QLabel* m_pLabel = nullptr;
    QString m_strCheckName;
};

// Selects the item equal to the text. Otherwise a box that takes typed text shows the text
// itself, and a list selects the first item that begins with it; no match leaves a list alone.
void SelectString(QComboBox* pCombo, const QString& text) {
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
    } else if (auto* pText = dynamic_cast<CTextControl*>(pControl)) {
        pText->SetText(text.toLatin1());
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
    if (const auto* pText = dynamic_cast<const CTextControl*>(pControl)) {
        return QString::fromLatin1(pText->GetText());
    }
    return {};
}

} // namespace

CDialog::CDialog(int nTemplateId, QWidget* pParent)
    : CWnd(pParent), m_pTemplate(FindDialogTemplate(nTemplateId)) {
    if (m_pTemplate != nullptr) {
        setWindowTitle(QString::fromUtf8(m_pTemplate->pszCaption));
        ApplyTemplateSize();
    }
}

CDialog::~CDialog() = default;

INT_PTR CDialog::DoModal() {
    m_bEnded = false;
    setResult(IDCANCEL);
    Create();
    if (!m_bEnded) {
        exec();
    }
    return result() == IDOK ? IDOK : IDCANCEL;
}

void CDialog::EndDialog(int nResult) {
    m_bEnded = true;
    done(nResult);
}

bool CDialog::Create() {
    if (m_bCreated) {
        return true;
    }
    BuildControls();
    m_bCreated = true;
    OnInitDialog();
    return true;
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

QRect CDialog::MapDialogRect(const QRect& dlu) const {
    static const QString s_alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const QFontMetrics metrics(font());
    const int nBaseX = (metrics.horizontalAdvance(s_alphabet) / 26 + 1) / 2;
    const int nBaseY = metrics.height();
    return {MulDiv(dlu.x(), nBaseX, 4), MulDiv(dlu.y(), nBaseY, 8), MulDiv(dlu.width(), nBaseX, 4),
            MulDiv(dlu.height(), nBaseY, 8)};
}

int CDialog::MessageBox(const QString& text, const QString& caption, UINT nType) {
    return AfxMessageBoxEx(this, text, caption, nType);
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange* /*pDX*/) {}

void CDialog::OnOK() {
    if (UpdateData(TRUE) != FALSE) {
        EndDialog(IDOK);
    }
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

QWidget* CDialog::CreateControl(const DlgItem& item, QWidget* pParent) {
    return CreateStandardControl(item, pParent);
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case IDOK:
        OnOK();
        return TRUE;
    case IDCANCEL:
        OnCancel();
        return TRUE;
    default:
        return CWnd::OnCommand(wParam, lParam);
    }
}

void CDialog::keyPressEvent(QKeyEvent* pEvent) {
    const bool bPlain =
        pEvent->modifiers() == Qt::NoModifier ||
        (pEvent->modifiers() == Qt::KeypadModifier && pEvent->key() == Qt::Key_Enter);
    if (pEvent->matches(QKeySequence::Cancel)) {
        OnCancel();
    } else if (bPlain && (pEvent->key() == Qt::Key_Return || pEvent->key() == Qt::Key_Enter)) {
        PressDefaultButton();
    } else {
        // Not QDialog's handler: it would look for default buttons in every nested page.
        QWidget::keyPressEvent(pEvent);
    }
}

void CDialog::closeEvent(QCloseEvent* pEvent) {
    if (!isVisible()) {
        pEvent->accept();
        return;
    }
    OnCancel();
    // A dialog whose OnCancel refuses to end stays open.
    if (isVisible()) {
        pEvent->ignore();
    } else {
        pEvent->accept();
    }
}

void CDialog::reject() {
    OnCancel();
}

void CDialog::ApplyTemplateSize() {
    const QSize size = MapDialogRect(QRect(0, 0, m_pTemplate->cx, m_pTemplate->cy)).size();
    setMinimumSize(size);
    resize(size);
}

void CDialog::BuildControls() {
    if (m_pTemplate == nullptr) {
        return;
    }
    // The font is final now (a page has its sheet's), so the size is settled again; a dialog
    // window keeps the size of its template.
    ApplyTemplateSize();
    if (isWindow()) {
        FitCaption(this);
        setMaximumSize(minimumSize());
    }
    CNeighbourNamer namer;
    for (const DlgItem& item : m_pTemplate->items) {
        QWidget* pWidget = CreateControl(item, this);
        if (pWidget == nullptr) {
            continue;
        }
        namer.Next(item, pWidget);
        Register(item, pWidget);
        ApplyStyle(item, pWidget);
    }
}

QWidget* CDialog::CreateStandardControl(const DlgItem& item, QWidget* pParent) {
    switch (item.kind) {
    case CtlKind::GroupBox:
        return new QGroupBox(QString::fromUtf8(item.pszText), pParent);
    case CtlKind::Label:
        return MakeLabel(item, pParent);
    case CtlKind::Edit:
        return MakeEdit(item, pParent);
    case CtlKind::PushButton:
    case CtlKind::DefPushButton:
        return new QPushButton(QString::fromUtf8(item.pszText), pParent);
    case CtlKind::CheckBox:
        return MakeCheckBox(item, pParent);
    case CtlKind::DropList:
    case CtlKind::DropDown:
        return MakeDropList(item, pParent);
    case CtlKind::Progress:
        return Named(new CProgressCtrl(pParent), item);
    case CtlKind::Icon:
        return Named(MakeIcon(MapDialogRect(QRect(item.x, item.y, item.cx, item.cy)), pParent),
                     item);
    }
    return nullptr;
}

void CDialog::Register(const DlgItem& item, QWidget* pWidget) {
    pWidget->setProperty(kCtrlIdProperty, item.nId);
    if (item.nId == -1) {
        return;
    }
    pWidget->setObjectName(QStringLiteral("IDC_%1").arg(item.nId));
    if (!m_controls.contains(item.nId)) {
        m_controls.insert(item.nId, pWidget);
    }
    if (auto* pButton = qobject_cast<QAbstractButton*>(pWidget)) {
        const UINT nId = static_cast<UINT>(item.nId);
        const auto notify = [this, pButton, nId] {
            if (CCommandLock::IsHeld()) {
                return;
            }
            SendMessage(WM_COMMAND, MAKEWPARAM(nId, BN_CLICKED), reinterpret_cast<LPARAM>(pButton));
        };
        // A check box tells of every change the user makes, by mouse, keyboard or a screen
        // reader's toggle action (which does not click); the program's own changes go through
        // CheckDlgButton and tell nothing.
        if (pButton->isCheckable()) {
            connect(pButton, &QAbstractButton::toggled, this, notify);
        } else {
            connect(pButton, &QAbstractButton::clicked, this, notify);
        }
    }
}

void CDialog::ApplyStyle(const DlgItem& item, QWidget* pWidget) {
    pWidget->setParent(this);
    pWidget->setGeometry(
        ControlRect(MapDialogRect(QRect(item.x, item.y, item.cx, item.cy)), item, pWidget));
    pWidget->setEnabled((item.style & Style::Disabled) == 0);

    if ((item.style & Style::TabStop) != 0) {
        pWidget->setFocusPolicy(Qt::StrongFocus);
    } else if (item.kind == CtlKind::Edit) {
        pWidget->setFocusPolicy(Qt::ClickFocus);
    } else {
        // Not reached by Tab; a control that takes a click's focus keeps that.
        pWidget->setFocusPolicy(
            static_cast<Qt::FocusPolicy>(pWidget->focusPolicy() & ~Qt::TabFocus));
    }

    if (auto* pPush = qobject_cast<QPushButton*>(pWidget)) {
        // Enter is ours to route (PressDefaultButton): Qt's auto-default buttons would move the
        // default between the pages of a sheet.
        pPush->setAutoDefault(false);
        if (item.kind == CtlKind::DefPushButton) {
            pPush->setDefault(true);
            m_pDefButton = pPush;
        }
    }
    pWidget->show();
}

// Enter presses the focused push button, else the default one, as a dialog box does.
void CDialog::PressDefaultButton() {
    auto* pTarget = qobject_cast<QPushButton*>(QApplication::focusWidget());
    if (pTarget == nullptr || pTarget->isCheckable() || !isAncestorOf(pTarget)) {
        pTarget = m_pDefButton;
    }
    if (pTarget != nullptr && pTarget->isVisible() && pTarget->isEnabled()) {
        pTarget->click();
    }
}

int GetDlgCtrlID(const QWidget* pControl) {
    if (pControl == nullptr) {
        return -1;
    }
    const QVariant id = pControl->property(kCtrlIdProperty);
    return id.isValid() ? id.toInt() : -1;
}

void DDX_Text(CDataExchange* pDX, int nIDC, QString& value) {
    QWidget* pControl = pDX->m_pDlgWnd->GetDlgItem(nIDC);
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
    if (pDX->m_pDlgWnd->GetDlgItem(nIDC) == nullptr) {
        return;
    }
    QString text = QString::fromStdString(value);
    DDX_Text(pDX, nIDC, text);
    if (pDX->m_bSaveAndValidate != FALSE) {
        value = text.toStdString();
    }
}

void DDX_Text(CDataExchange* pDX, int nIDC, QByteArray& value) {
    QWidget* pControl = pDX->m_pDlgWnd->GetDlgItem(nIDC);
    if (pControl == nullptr) {
        return;
    }
    auto* pText = dynamic_cast<CTextControl*>(pControl);
    if (pText == nullptr) {
        QString text = QString::fromLatin1(value);
        DDX_Text(pDX, nIDC, text);
        if (pDX->m_bSaveAndValidate != FALSE) {
            value = text.toLatin1();
        }
    } else if (pDX->m_bSaveAndValidate != FALSE) {
        value = pText->GetText();
    } else {
        pText->SetText(value);
    }
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
    auto* pButton = qobject_cast<QAbstractButton*>(pDX->m_pDlgWnd->GetDlgItem(nIDC));
    if (pButton == nullptr) {
        return;
    }
    if (pDX->m_bSaveAndValidate != FALSE) {
        value = pButton->isChecked() ? 1 : 0;
    } else {
        CheckDlgButton(pButton, value != 0);
    }
}

void CheckDlgButton(QAbstractButton* pButton, bool bChecked) {
    const QSignalBlocker quiet(pButton);
    pButton->setChecked(bChecked);
}
