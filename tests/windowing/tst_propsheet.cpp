#include "support/testmain.h"

#include "resources/resource.h"
#include "windowing/menu.h"
#include "windowing/propsheet.h"

#include <QAccessible>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <memory>

namespace {

// A page that writes what the sheet does to it into a shared log: "push:", "pull:", "set:",
// "kill:" and "click:" followed by its caption (or the clicked id).
class CTracePage : public CPropertyPage {
    Q_OBJECT // a class of its own, as the program's pages are
        public : CTracePage(int nTemplateId, QStringList* pLog)
        : CPropertyPage(nTemplateId), m_pLog(pLog) {}

    BOOL m_bAllowLeave = TRUE;

    BOOL OnSetActive() override {
        *m_pLog << QStringLiteral("set:") + Caption();
        return CPropertyPage::OnSetActive();
    }
    BOOL OnKillActive() override {
        *m_pLog << QStringLiteral("kill:") + Caption();
        return m_bAllowLeave != FALSE ? CPropertyPage::OnKillActive() : FALSE;
    }

protected:
    void DoDataExchange(CDataExchange* pDX) override {
        *m_pLog << (pDX->m_bSaveAndValidate != FALSE ? QStringLiteral("pull:")
                                                     : QStringLiteral("push:")) +
                       Caption();
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        *m_pLog << QStringLiteral("click:%1").arg(LOWORD(wParam));
        return CPropertyPage::OnCommand(wParam, lParam);
    }

private:
    QStringList* m_pLog;
};

// The shape of the program's main window: the pages are members of the sheet.
class CTwoPageSheet : public CPropertySheet {
public:
    explicit CTwoPageSheet(int nSelectPage = 0)
        : CPropertySheet(QStringLiteral("Vexlin"), nullptr, nSelectPage),
          m_connect(IDD_CONNECT_SETTINGS, &m_log), m_testData(IDD_TEST_DATA, &m_log) {
        AddPage(&m_connect);
        AddPage(&m_testData);
    }

    QStringList m_log;
    CTracePage m_connect;
    CTracePage m_testData;

    [[nodiscard]] QTabWidget* Tabs() const { return findChild<QTabWidget*>(); }
    QStringList TakeLog() { return std::exchange(m_log, {}); }
    // Starts the sheet and shows it as the active window, which keyboard shortcuts need; false
    // when it never became active.
    [[nodiscard]] bool ShowActive() {
        Create();
        show();
        activateWindow();
        return QTest::qWaitForWindowActive(this);
    }
    // Shown and active, with the focus in the first page's Machine edit and the log emptied.
    [[nodiscard]] bool ShowActiveAtMachine() {
        if (!ShowActive()) {
            return false;
        }
        m_connect.GetDlgItem(IDC_MACHINE)->setFocus();
        TakeLog();
        return true;
    }
};

// The ids of a template's tab stops, in template order.
QList<int> TabStops(int nTemplateId) {
    QList<int> ids;
    for (const DlgItem& item : FindDialogTemplate(nTemplateId)->items) {
        if ((item.style & Style::TabStop) != 0) {
            ids << item.nId;
        }
    }
    return ids;
}

enum class SwitchBy { MouseClick, CtrlTab, CtrlPageDown, SetActivePage };

// Switches the shown sheet to the other of its two pages, as a user or the program would.
void SwitchToOther(CTwoPageSheet& sheet, SwitchBy by) {
    QTabWidget* pTabs = sheet.Tabs();
    const int nOther = 1 - pTabs->currentIndex();
    QWidget* pFocus = pTabs->currentWidget()->focusWidget();
    if (pFocus == nullptr) {
        pFocus = pTabs->currentWidget();
    }
    switch (by) {
    case SwitchBy::MouseClick:
        QTest::mouseClick(pTabs->tabBar(), Qt::LeftButton, {},
                          pTabs->tabBar()->tabRect(nOther).center());
        break;
    case SwitchBy::CtrlTab:
        QTest::keyClick(pFocus, Qt::Key_Tab, Qt::ControlModifier);
        break;
    case SwitchBy::CtrlPageDown:
        QTest::keyClick(pFocus, nOther == 1 ? Qt::Key_PageDown : Qt::Key_PageUp,
                        Qt::ControlModifier);
        break;
    case SwitchBy::SetActivePage:
        QVERIFY(sheet.SetActivePage(nOther));
        break;
    }
}

} // namespace

class TestPropSheet : public QObject {
    Q_OBJECT

private slots:
    void firstPageShowsFirst();
    void startPageChosen();
    void tabLabelsAreCaptions();
    void pagesArePropertyPagesToAssistiveTechnology();
    void switchingRunsKillAndSet_data();
    void switchingRunsKillAndSet();
    void refusedKillKeepsPage_data();
    void refusedKillKeepsPage();
    void setActivePageBounds();
    void focusMovesIntoShownPage();
    void sheetHoldsLargestPage();
    void enterPressesPageDefault();
    void escapeKeepsSheetOpen();
    void menuBarAbovePages();
    void pagesDestroyedFirst();
    void sheetDestroyedFirst();
};

void TestPropSheet::firstPageShowsFirst() {
    CTwoPageSheet sheet;
    QVERIFY(!sheet.m_connect.GetSafeHwnd());
    QVERIFY(sheet.m_log.isEmpty()); // nothing happens to the pages before the sheet starts

    sheet.Create();
    QCOMPARE(sheet.TakeLog(),
             (QStringList{"push:Connect Settings", "set:Connect Settings"})); // one first push
    QCOMPARE(sheet.Tabs()->currentWidget(), &sheet.m_connect);
    QVERIFY(sheet.m_connect.GetDlgItem(IDC_CONNECT) != nullptr);
    // The other page has no window until it is shown.
    QVERIFY(!sheet.m_testData.GetSafeHwnd());
    QVERIFY(sheet.m_testData.GetDlgItem(IDC_IMPORT_FILE) == nullptr);
}

void TestPropSheet::startPageChosen() {
    CTwoPageSheet sheet(1);
    sheet.Create();
    QCOMPARE(sheet.TakeLog(), (QStringList{"push:Test Data", "set:Test Data"}));
    QCOMPARE(sheet.Tabs()->currentWidget(), &sheet.m_testData);
    QVERIFY(!sheet.m_connect.GetSafeHwnd());
}

void TestPropSheet::tabLabelsAreCaptions() {
    CTwoPageSheet sheet;
    QCOMPARE(sheet.GetPageCount(), 2);
    QCOMPARE(sheet.Tabs()->tabText(0), QStringLiteral("Connect Settings"));
    QCOMPARE(sheet.Tabs()->tabText(1), QStringLiteral("Test Data"));
    QCOMPARE(sheet.m_testData.Caption(), QStringLiteral("Test Data"));
    QCOMPARE(sheet.windowTitle(), QStringLiteral("Vexlin"));
}

void TestPropSheet::pagesArePropertyPagesToAssistiveTechnology() {
    CTwoPageSheet sheet;
    sheet.Create();
    for (CPropertyPage* pPage : {static_cast<CPropertyPage*>(&sheet.m_connect),
                                 static_cast<CPropertyPage*>(&sheet.m_testData)}) {
        QAccessibleInterface* pAccessible = QAccessible::queryAccessibleInterface(pPage);
        QVERIFY(pAccessible != nullptr);
        QCOMPARE(pAccessible->role(), QAccessible::PropertyPage);
        QCOMPARE(pAccessible->text(QAccessible::Name), pPage->Caption());
    }
    QCOMPARE(QAccessible::queryAccessibleInterface(&sheet)->role(), QAccessible::Dialog);
}

void TestPropSheet::switchingRunsKillAndSet_data() {
    QTest::addColumn<SwitchBy>("by");
    QTest::newRow("mouse") << SwitchBy::MouseClick;
    QTest::newRow("Ctrl+Tab") << SwitchBy::CtrlTab;
    QTest::newRow("Ctrl+PgDn / Ctrl+PgUp") << SwitchBy::CtrlPageDown;
    QTest::newRow("SetActivePage") << SwitchBy::SetActivePage;
}

void TestPropSheet::switchingRunsKillAndSet() {
    QFETCH(SwitchBy, by);
    CTwoPageSheet sheet;
    QVERIFY(sheet.ShowActiveAtMachine());

    SwitchToOther(sheet, by);
    QCOMPARE(sheet.TakeLog(), (QStringList{"kill:Connect Settings", "pull:Connect Settings",
                                           "push:Test Data", "set:Test Data"}));
    QCOMPARE(sheet.Tabs()->currentWidget(), &sheet.m_testData);
    QVERIFY(sheet.m_testData.GetDlgItem(IDC_IMPORT_FILE)->isVisible());

    // Coming back and going again: no second push, the page's window is kept.
    QWidget* pImport = sheet.m_testData.GetDlgItem(IDC_IMPORT_FILE);
    SwitchToOther(sheet, by);
    QCOMPARE(sheet.TakeLog(),
             (QStringList{"kill:Test Data", "pull:Test Data", "set:Connect Settings"}));
    QCOMPARE(sheet.Tabs()->currentWidget(), &sheet.m_connect);
    SwitchToOther(sheet, by);
    QCOMPARE(sheet.TakeLog(),
             (QStringList{"kill:Connect Settings", "pull:Connect Settings", "set:Test Data"}));
    QCOMPARE(sheet.m_testData.GetDlgItem(IDC_IMPORT_FILE), pImport);
}

void TestPropSheet::refusedKillKeepsPage_data() {
    switchingRunsKillAndSet_data();
}

void TestPropSheet::refusedKillKeepsPage() {
    QFETCH(SwitchBy, by);
    CTwoPageSheet sheet;
    QVERIFY(sheet.ShowActiveAtMachine());
    sheet.m_connect.m_bAllowLeave = FALSE;

    if (by == SwitchBy::SetActivePage) {
        QVERIFY(!sheet.SetActivePage(1));
    } else {
        SwitchToOther(sheet, by);
    }
    QCOMPARE(sheet.TakeLog(), QStringList{"kill:Connect Settings"});
    QCOMPARE(sheet.Tabs()->currentWidget(), &sheet.m_connect);
    QVERIFY(sheet.m_connect.isVisible());
    QVERIFY(!sheet.m_testData.GetSafeHwnd());

    sheet.m_connect.m_bAllowLeave = TRUE;
    SwitchToOther(sheet, by);
    QCOMPARE(sheet.Tabs()->currentWidget(), &sheet.m_testData);
}

void TestPropSheet::setActivePageBounds() {
    CTwoPageSheet sheet;
    QVERIFY(!sheet.SetActivePage(2));
    QVERIFY(!sheet.SetActivePage(-1));
    QVERIFY(sheet.SetActivePage(1)); // before the start: the page to start with
    QVERIFY(sheet.m_log.isEmpty());
    sheet.Create();
    QCOMPARE(sheet.Tabs()->currentWidget(), &sheet.m_testData);
    sheet.TakeLog();
    QVERIFY(sheet.SetActivePage(1)); // already current: nothing happens
    QVERIFY(sheet.m_log.isEmpty());
}

void TestPropSheet::focusMovesIntoShownPage() {
    CTwoPageSheet sheet;
    QVERIFY(sheet.ShowActive());
    // At the start the page's first tab stop has the focus, so the user can type at once.
    QTRY_COMPARE(QApplication::focusWidget(), sheet.m_connect.GetDlgItem(IDC_MACHINE));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    const QList<int> tabStops = TabStops(IDD_TEST_DATA);
    QVERIFY(tabStops.size() >= 2);
    QTRY_COMPARE(QApplication::focusWidget(), sheet.m_testData.GetDlgItem(tabStops[0]));

    // Tab goes on through the page's tab stops in template order.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), sheet.m_testData.GetDlgItem(tabStops[1]));
}

void TestPropSheet::sheetHoldsLargestPage() {
    CTwoPageSheet sheet;
    sheet.Create();
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    // The Test Data page is the taller one: the Connect Settings page is shown as high.
    const DlgTemplate* pTestData = FindDialogTemplate(IDD_TEST_DATA);
    const QSize pageSize =
        sheet.m_connect.MapDialogRect(QRect(0, 0, pTestData->cx, pTestData->cy)).size();
    QVERIFY(pageSize.height() > sheet.m_connect.MapDialogRect(QRect(0, 0, 300, 200)).height());
    QCOMPARE(sheet.m_testData.minimumSize(), pageSize); // known before its window exists
    QVERIFY(sheet.m_connect.width() >= pageSize.width());
    QVERIFY(sheet.m_connect.height() >= pageSize.height());
    // Each page shows at its own place in the tab, not centred as a window of its own.
    QVERIFY(sheet.Tabs()->geometry().contains(sheet.m_connect.mapTo(&sheet, QPoint(0, 0)) +
                                              QPoint(1, 1)));
}

void TestPropSheet::enterPressesPageDefault() {
    CTwoPageSheet sheet;
    QVERIFY(sheet.ShowActive());
    QWidget* pMachine = sheet.m_connect.GetDlgItem(IDC_MACHINE);
    pMachine->setFocus();
    QTRY_VERIFY(pMachine->hasFocus());
    // Focus on another button of the page first: the default button stays the page's own.
    QWidget* pDisconnect = sheet.m_connect.GetDlgItem(IDC_DISCONNECT);
    pDisconnect->setFocus();
    pMachine->setFocus();
    sheet.TakeLog();

    QTest::keyClick(pMachine, Qt::Key_Return);
    QCOMPARE(sheet.TakeLog(), QStringList{QStringLiteral("click:%1").arg(IDC_CONNECT)});
    QVERIFY(sheet.isVisible());
}

void TestPropSheet::escapeKeepsSheetOpen() {
    CTwoPageSheet sheet;
    bool bOpenAfterEscape = false;
    QTimer::singleShot(0, &sheet, [&sheet, &bOpenAfterEscape] {
        QTest::keyClick(sheet.m_connect.GetDlgItem(IDC_MACHINE), Qt::Key_Escape);
        QTest::keyClick(sheet.Tabs()->tabBar(), Qt::Key_Escape);
        QTest::keyClick(&sheet, Qt::Key_Escape);
        QTest::keyClick(&sheet, Qt::Key_Return);
        bOpenAfterEscape = sheet.isVisible();
        sheet.close(); // the close box ends the run
    });
    QCOMPARE(static_cast<int>(sheet.DoModal()), IDCANCEL);
    QVERIFY(bOpenAfterEscape);
    QVERIFY(!sheet.m_log.contains(QStringLiteral("click:%1").arg(IDC_CONNECT)));
}

void TestPropSheet::menuBarAbovePages() {
    CTwoPageSheet sheet;
    QPointer<QMenuBar> pFirst = CMenu::LoadMenuBar(IDR_MAINMENU, &sheet);
    sheet.SetMenuBar(pFirst);
    QCOMPARE(pFirst->parentWidget(), &sheet);
    sheet.Create();
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    QVERIFY(pFirst->isVisible());
    QVERIFY(pFirst->geometry().bottom() < sheet.Tabs()->geometry().top());

    QMenuBar* pSecond = CMenu::LoadMenuBar(IDR_MAINMENU, &sheet);
    sheet.SetMenuBar(pSecond);
    QVERIFY(pFirst.isNull()); // a replaced bar is deleted
    QCOMPARE(pSecond->parentWidget(), &sheet);
}

void TestPropSheet::pagesDestroyedFirst() {
    // As in the main window: the member pages go before the sheet's own part.
    auto pSheet = std::make_unique<CTwoPageSheet>();
    pSheet->Create();
    pSheet->SetActivePage(1);
    pSheet->show();
    QVERIFY(QTest::qWaitForWindowExposed(pSheet.get()));
    pSheet->TakeLog();
    pSheet.reset(); // sanitizers catch any call into a destroyed page
}

void TestPropSheet::sheetDestroyedFirst() {
    QStringList log;
    auto* pPage = new CTracePage(IDD_TEST_DATA, &log);
    QPointer<CPropertyPage> pWatch = pPage;
    {
        CPropertySheet sheet(QStringLiteral("Vexlin"));
        sheet.AddPage(pPage);
        sheet.Create();
    }
    QVERIFY(pWatch.isNull()); // the sheet owned the page it showed
    QCOMPARE(log, (QStringList{"push:Test Data", "set:Test Data"}));
}

VEXLIN_TEST_MAIN(TestPropSheet)
#include "tst_propsheet.moc"
