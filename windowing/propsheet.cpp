#include "windowing/propsheet.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMenuBar>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

bool IsEnterOrEscape(const QKeyEvent* pEvent) {
    return pEvent->matches(QKeySequence::Cancel) || pEvent->key() == Qt::Key_Return ||
           pEvent->key() == Qt::Key_Enter;
}

// Gives the focus to the page's first tab stop, as a dialog box does when it opens. The page's
// controls follow it in the window's focus chain, though not necessarily right after it.
void FocusFirstTabStop(QWidget* pPage) {
    for (QWidget* pWidget = pPage->nextInFocusChain(); pWidget != pPage;
         pWidget = pWidget->nextInFocusChain()) {
        if (pPage->isAncestorOf(pWidget) && (pWidget->focusPolicy() & Qt::TabFocus) != 0 &&
            pWidget->isEnabled() && pWidget->isVisibleTo(pPage)) {
            pWidget->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

// A page is a dialog to Qt but a property page to assistive technology: a pane in its sheet,
// named by its tab, not a window of its own.
QAccessibleInterface* PageAccessible(const QString& key, QObject* pObject) {
    auto* pWidget = qobject_cast<QWidget*>(pObject);
    if (key != QLatin1String("CPropertyPage") || pWidget == nullptr) {
        return nullptr;
    }
    return new QAccessibleWidget(pWidget, QAccessible::PropertyPage);
}

} // namespace

CPropertyPage::CPropertyPage(int nTemplateId) : CDialog(nTemplateId) {
    [[maybe_unused]] static const bool s_bFactoryInstalled =
        (QAccessible::installFactory(PageAccessible), true);
    setWindowFlags(Qt::Widget);
    setAccessibleName(Caption());
}

CPropertyPage::~CPropertyPage() {
    if (m_pSheet != nullptr) {
        m_pSheet->ForgetPage(this);
    }
}

BOOL CPropertyPage::OnSetActive() {
    return TRUE;
}

BOOL CPropertyPage::OnKillActive() {
    return UpdateData(TRUE);
}

QString CPropertyPage::Caption() const {
    return Template() != nullptr ? QString::fromUtf8(Template()->pszCaption) : QString();
}

void CPropertyPage::keyPressEvent(QKeyEvent* pEvent) {
    if (pEvent->matches(QKeySequence::Cancel)) {
        pEvent->accept(); // a page never closes its sheet
        return;
    }
    CDialog::keyPressEvent(pEvent);
}

void CPropertyPage::showEvent(QShowEvent* pEvent) {
    // QDialog would centre the page over its parent as if it were a window of its own.
    QWidget::showEvent(pEvent);
}

CPropertySheet::CPropertySheet(const QString& caption, QWidget* pParent, int nSelectPage)
    : CDialog(0, pParent), m_pLayout(new QVBoxLayout(this)), m_pTabs(new QTabWidget(this)),
      m_nStartPage(nSelectPage) {
    setWindowTitle(caption);
    m_pLayout->addWidget(m_pTabs);
    connect(m_pTabs, &QTabWidget::currentChanged, this, &CPropertySheet::OnTabChanged);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown), this), &QShortcut::activated,
            this, [this] { StepTab(1); });
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp), this), &QShortcut::activated,
            this, [this] { StepTab(-1); });
}

CPropertySheet::~CPropertySheet() {
    // Pages that outlive this part of the sheet must neither call back nor be called.
    disconnect(m_pTabs, nullptr, this, nullptr);
    for (CPropertyPage* pPage : m_pages) {
        pPage->m_pSheet = nullptr;
    }
}

void CPropertySheet::AddPage(CPropertyPage* pPage) {
    pPage->m_pSheet = this;
    m_pages.append(pPage);
    m_bSwitching = true;
    m_pTabs->addTab(pPage, pPage->Caption());
    m_bSwitching = false;
}

BOOL CPropertySheet::SetActivePage(int nIndex) {
    if (nIndex < 0 || nIndex >= GetPageCount()) {
        return FALSE;
    }
    if (m_nCurrent < 0) {
        m_nStartPage = nIndex; // not shown yet: the page to start with
        return TRUE;
    }
    if (nIndex != m_nCurrent) {
        if (m_pages[m_nCurrent]->OnKillActive() == FALSE) {
            return FALSE;
        }
        ShowTab(nIndex);
        ActivatePage(nIndex);
    }
    return TRUE;
}

void CPropertySheet::SetMenuBar(QMenuBar* pMenuBar) {
    QWidget* pOld = m_pLayout->menuBar();
    m_pLayout->setMenuBar(pMenuBar);
    if (pOld != pMenuBar) {
        delete pOld;
    }
}

BOOL CPropertySheet::OnInitDialog() {
    if (m_pages.isEmpty()) {
        return TRUE;
    }
    const int nStart = m_nStartPage >= 0 && m_nStartPage < GetPageCount() ? m_nStartPage : 0;
    ShowTab(nStart);
    ActivatePage(nStart);
    return TRUE;
}

void CPropertySheet::keyPressEvent(QKeyEvent* pEvent) {
    if (IsEnterOrEscape(pEvent)) {
        pEvent->accept(); // the main window has no OK or Cancel button to press
        return;
    }
    CDialog::keyPressEvent(pEvent);
}

// The tab widget has switched already (mouse, Ctrl+Tab, Ctrl+PgDn); a page that refuses to be
// left is brought back before anything was painted.
void CPropertySheet::OnTabChanged(int nIndex) {
    if (m_bSwitching || m_nCurrent < 0 || nIndex < 0 || nIndex == m_nCurrent) {
        return;
    }
    if (m_pages[m_nCurrent]->OnKillActive() == FALSE) {
        ShowTab(m_nCurrent);
        return;
    }
    ActivatePage(nIndex);
}

void CPropertySheet::ActivatePage(int nIndex) {
    m_nCurrent = nIndex;
    CPropertyPage* pPage = m_pages[nIndex];
    // Building a page's window gives it its template's size; a page the tab widget has placed
    // already (shown for the first time in a window that has grown) keeps that place.
    const bool bPlaced = pPage->isVisible();
    const QRect place = pPage->geometry();
    pPage->Create();
    if (bPlaced) {
        pPage->setGeometry(place);
    }
    pPage->OnSetActive();
    // The focus stays where the user put it (the tab bar, a control of this page); it moves
    // into the page when it would otherwise be nowhere or in a page that is hidden now.
    const QWidget* pFocus = focusWidget();
    if (pFocus == nullptr || pFocus == pPage || !pFocus->isVisibleTo(this)) {
        FocusFirstTabStop(pPage);
    }
}

void CPropertySheet::ShowTab(int nIndex) {
    m_bSwitching = true;
    m_pTabs->setCurrentIndex(nIndex);
    m_bSwitching = false;
}

void CPropertySheet::StepTab(int nStep) {
    const int nCount = m_pTabs->count();
    if (nCount > 1) {
        m_pTabs->setCurrentIndex((m_pTabs->currentIndex() + nStep + nCount) % nCount);
    }
}

void CPropertySheet::ForgetPage(CPropertyPage* pPage) {
    const auto nIndex = static_cast<int>(m_pages.indexOf(pPage));
    if (nIndex < 0) {
        return;
    }
    m_pages.removeAt(nIndex);
    if (nIndex == m_nCurrent) {
        m_nCurrent = -1; // no page is active any more; nothing is activated on the way out
    } else if (nIndex < m_nCurrent) {
        --m_nCurrent;
    }
    m_bSwitching = true;
    m_pTabs->removeTab(m_pTabs->indexOf(pPage));
    m_bSwitching = false;
}
