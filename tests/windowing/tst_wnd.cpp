/*
 * Tests how windows built on CWnd route commands and how the application object and the main
 * window are registered. A command sent as WM_COMMAND goes to the parent window when there is one
 * and otherwise to the application, where CTestApp records its identifier. The application and the
 * main window are process-wide state, so a test that sets the main window also clears it or
 * destroys the window before it ends, and the next test starts with nothing registered.
 */
#include "support/testmain.h"

#include "common/messages.h"
#include "support/wndspy.h"
#include "windowing/msgbox.h"
#include "windowing/winapp.h"
#include "windowing/wnd.h"

#include <memory>

namespace {

// WM_APP begins the range that Win32 leaves to applications, so this number collides with no
// system message.
constexpr UINT kMsg = WM_APP + 7;

class CTestApp : public CWinApp {
public:
    BOOL InitInstance() override { return FALSE; }
    // Records the identifier first and then lets the base class act, so the real handling of
    // ID_APP_EXIT still runs and its answer is what the caller gets.
    BOOL OnCommand(UINT nId) override {
        m_commands.append(nId);
        return CWinApp::OnCommand(nId);
    }
    QList<UINT> m_commands;
};

// A window that leaves every message to the default handling.
class CPlainWnd : public CWnd {
public:
    using CWnd::CWnd;
};

} // namespace

// What a window does beyond being a message target (tst_msgtarget): commands, the application
// and the main window.
class TstWnd : public QObject {
    Q_OBJECT
private slots:
    void defaultWindowProcAnswersZero();
    void commandsTravelUpToTheParentWindow();
    void parentlessWindowHandsCommandsToTheApp_data();
    void parentlessWindowHandsCommandsToTheApp();
    void appExitClosesTheMainWindow();
    void appAnswersFalseToOtherCommands_data();
    void appAnswersFalseToOtherCommands();
    void onlyTheFirstAppRegisters();
    void getParentWndFindsTheNearestWindow();
    void destroyedMainWindowIsForgotten();
};

void TstWnd::defaultWindowProcAnswersZero() {
    CPlainWnd wnd;
    QCOMPARE(wnd.SendMessage(kMsg, 1, 2), 0);
    QCOMPARE(wnd.SendMessage(WM_COMMAND, MAKEWPARAM(1234, BN_CLICKED), 0), 0);
}

void TstWnd::commandsTravelUpToTheParentWindow() {
    CWndSpy parent;
    parent.m_onMessage = [](UINT, WPARAM, LPARAM) { return LRESULT{TRUE}; };
    // The widget in between is a plain QWidget and no CWnd, so the command has to pass over it to
    // reach the parent window. TRUE coming back from the child's SendMessage shows that the
    // parent's answer is returned to the sender.
    auto* pBetween = new QWidget(&parent);
    auto* pChild = new CPlainWnd(pBetween);
    const WPARAM wParam = MAKEWPARAM(1044, BN_CLICKED);
    QCOMPARE(pChild->SendMessage(WM_COMMAND, wParam, 77), TRUE);
    QCOMPARE(parent.Count(WM_COMMAND), 1);
    QCOMPARE(parent.Messages().at(0).wParam, wParam);
    QCOMPARE(parent.Messages().at(0).lParam, 77);
}

void TstWnd::parentlessWindowHandsCommandsToTheApp_data() {
    QTest::addColumn<WPARAM>("wParam");
    QTest::addColumn<QList<UINT>>("expected");
    QTest::newRow("menu command") << MAKEWPARAM(ID_HELP, 0) << QList<UINT>{ID_HELP};
    QTest::newRow("button click") << MAKEWPARAM(ID_APP_ABOUT, BN_CLICKED)
                                  << QList<UINT>{ID_APP_ABOUT};
    // A menu command and BN_CLICKED both carry 0 in the high word; EN_VSCROLL does not, so this
    // identifier must not reach the application although it is a valid command.
    QTest::newRow("other notification") << MAKEWPARAM(ID_APP_EXIT, EN_VSCROLL) << QList<UINT>{};
}

void TstWnd::parentlessWindowHandsCommandsToTheApp() {
    QFETCH(WPARAM, wParam);
    QFETCH(QList<UINT>, expected);
    CTestApp app;
    CPlainWnd wnd;
    wnd.SendMessage(WM_COMMAND, wParam, 0);
    QCOMPARE(app.m_commands, expected);
}

void TstWnd::appExitClosesTheMainWindow() {
    CTestApp app;
    CPlainWnd child;
    CPlainWnd mainWnd;
    AfxSetMainWnd(&mainWnd);
    mainWnd.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWnd));
    // The sender has no parent, so the command goes to the application, which has to close the
    // registered main window, a different window from the sender.
    child.SendMessage(WM_COMMAND, MAKEWPARAM(ID_APP_EXIT, 0), 0);
    QCOMPARE(app.m_commands, QList<UINT>{ID_APP_EXIT});
    QVERIFY(!mainWnd.isVisible());
    // Exit counts as handled even when the main window is already closed and, below, when none is
    // registered.
    QCOMPARE(app.OnCommand(ID_APP_EXIT), TRUE);
    AfxSetMainWnd(nullptr);
    QCOMPARE(app.OnCommand(ID_APP_EXIT), TRUE);
}

void TstWnd::appAnswersFalseToOtherCommands_data() {
    QTest::addColumn<UINT>("nId");
    QTest::newRow("Help") << ID_HELP;
    QTest::newRow("About") << ID_APP_ABOUT;
    QTest::newRow("unknown") << 4711u;
}

void TstWnd::appAnswersFalseToOtherCommands() {
    QFETCH(UINT, nId);
    CTestApp app;
    CPlainWnd mainWnd;
    AfxSetMainWnd(&mainWnd);
    mainWnd.show();
    QCOMPARE(app.OnCommand(nId), FALSE);
    QVERIFY(mainWnd.isVisible());
    AfxSetMainWnd(nullptr);
}

void TstWnd::onlyTheFirstAppRegisters() {
    QCOMPARE(AfxGetApp(), nullptr);
    {
        CTestApp first;
        QCOMPARE(AfxGetApp(), &first);
        {
            // A second application object neither replaces the first while it lives nor
            // unregisters it when it is destroyed.
            CTestApp second;
            QCOMPARE(AfxGetApp(), &first);
        }
        QCOMPARE(AfxGetApp(), &first);
    }
    QCOMPARE(AfxGetApp(), nullptr);
}

void TstWnd::getParentWndFindsTheNearestWindow() {
    CPlainWnd outer;
    auto* pPlain = new QWidget(&outer);
    auto* pInner = new CPlainWnd(pPlain);
    auto* pLeaf = new QWidget(pInner);
    QCOMPARE(GetParentWnd(nullptr), nullptr);
    // The search begins above the widget it is given, so a window without a parent does not find
    // itself.
    QCOMPARE(GetParentWnd(&outer), nullptr);
    QCOMPARE(GetParentWnd(pPlain), &outer);
    QCOMPARE(GetParentWnd(pInner), &outer);
    QCOMPARE(GetParentWnd(pLeaf), pInner);
    QCOMPARE(pInner->GetParent(), &outer);
}

void TstWnd::destroyedMainWindowIsForgotten() {
    auto pMain = std::make_unique<CPlainWnd>();
    AfxSetMainWnd(pMain.get());
    QCOMPARE(AfxGetMainWnd(), pMain.get());
    QCOMPARE(AfxGetMsgTarget(), static_cast<CMsgTarget*>(pMain.get()));
    { CPlainWnd unrelated; }
    // The end of an unrelated window leaves the registration alone.
    QCOMPARE(AfxGetMainWnd(), pMain.get());
    QCOMPARE(AfxGetMsgTarget(), static_cast<CMsgTarget*>(pMain.get()));
    pMain.reset();
    QCOMPARE(AfxGetMainWnd(), nullptr);
    QCOMPARE(AfxGetMsgTarget(), nullptr);
}

VEXLIN_TEST_MAIN(TstWnd)
#include "tst_wnd.moc"
