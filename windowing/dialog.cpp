#include "windowing/dialog.h"

#include "io/commandlock.h"
#include "windowing/captionwidth.h"
#include "windowing/dlgbuilder.h"
#include "windowing/msgbox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>

namespace {

constexpr char kCtrlIdProperty[] = "vexlinCtrlId";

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
    return DialogUnitsToPixels(dlu, font());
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
    return CreateStandardControl(item, MapDialogRect(QRect(item.x, item.y, item.cx, item.cy)),
                                 pParent);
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
