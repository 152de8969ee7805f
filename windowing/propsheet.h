#pragma once

#include "windowing/dialog.h"

#include <QList>

class CPropertySheet;
class QMenuBar;
class QTabWidget;
class QVBoxLayout;

// One page of a property sheet. Its window (the controls of its template) is created on its
// first activation, with a first push; OnSetActive runs on every activation, OnKillActive when
// the page is left (FALSE keeps it current). The page's caption is its tab's label. Enter
// presses the page's default button; Escape does nothing.
class CPropertyPage : public CDialog {
    Q_OBJECT
public:
    explicit CPropertyPage(int nTemplateId);
    ~CPropertyPage() override;

    virtual BOOL OnSetActive();  // default TRUE
    virtual BOOL OnKillActive(); // default: pull, TRUE
    [[nodiscard]] QString Caption() const;

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
    void OnOK() override {}
    void OnCancel() override {}

private:
    friend class CPropertySheet;
    void showEvent(QShowEvent* pEvent) override; // a page is placed by its sheet, not centred

    CPropertySheet* m_pSheet = nullptr; // the sheet that shows the page, while both live
};

// A modal window with a menu bar above tabbed pages, sized to hold the largest page. The first
// page added shows first. Closing the window (the close box, or EndDialog) ends the modal run;
// Escape and Enter do not.
class CPropertySheet : public CDialog {
    Q_OBJECT
public:
    CPropertySheet(const QString& caption, QWidget* pParent = nullptr, int nSelectPage = 0);
    ~CPropertySheet() override;

    void AddPage(CPropertyPage* pPage);
    [[nodiscard]] int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    // -1 for a page this sheet does not hold.
    [[nodiscard]] int GetPageIndex(CPropertyPage* pPage) const {
        return static_cast<int>(m_pages.indexOf(pPage));
    }
    BOOL SetActivePage(int nIndex);
    // Puts the menu bar above the pages; the sheet takes ownership.
    void SetMenuBar(QMenuBar* pMenuBar);

protected:
    BOOL OnInitDialog() override; // creates and shows the start page; TRUE
    void keyPressEvent(QKeyEvent* pEvent) override;

private:
    friend class CPropertyPage;
    void OnTabChanged(int nIndex);
    void ActivatePage(int nIndex);
    void ShowTab(int nIndex);
    void StepTab(int nStep); // Ctrl+PgDn / Ctrl+PgUp, which the tab widget leaves to us
    void ForgetPage(CPropertyPage* pPage); // a page is being destroyed before its sheet

    QVBoxLayout* m_pLayout = nullptr;
    QTabWidget* m_pTabs = nullptr;
    QList<CPropertyPage*> m_pages;
    int m_nStartPage;
    int m_nCurrent = -1;
    bool m_bSwitching = false;
};
