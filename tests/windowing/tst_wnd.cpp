#include "support/testmain.h"

#include "common/messages.h"
#include "support/msgboxanswerer.h"
#include "support/wndspy.h"
#include "windowing/msgbox.h"
#include "windowing/winapp.h"
#include "windowing/wnd.h"

#include <QDeadlineTimer>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace {

constexpr UINT kMsg = WM_APP + 7;
constexpr UINT kOtherMsg = WM_APP + 8;

// Waits for a condition without running the event loop, so that queued messages stay queued.
template <typename Condition> bool WaitWithoutEvents(Condition condition) {
    const QDeadlineTimer deadline(10000);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// Runs one send on a thread of its own and records how it came back. Its end cancels the gate
// the send goes through, so that a failing test still ends instead of waiting for ever.
class CSender {
public:
    using Send = std::function<bool(LRESULT*)>;
    CSender(Send send, CSendGate* pGate)
        : m_pGate(pGate), m_thread([this, send = std::move(send)] {
              m_bHandled = send(&m_result);
              m_bDone = true;
          }) {}
    ~CSender() {
        if (m_pGate != nullptr) {
            m_pGate->Cancel();
        }
        Join();
    }
    CSender(const CSender&) = delete;
    CSender& operator=(const CSender&) = delete;

    void Join() {
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    std::atomic<bool> m_bHandled{false};
    std::atomic<bool> m_bDone{false};
    LRESULT m_result = 0; // read after m_bDone or Join()

private:
    CSendGate* m_pGate;
    std::thread m_thread; // last, so that it starts once the members above exist
};

std::unique_ptr<CSender> SendThroughGate(CWnd& wnd, CSendGate& gate) {
    return std::make_unique<CSender>(
        [&wnd, &gate](LRESULT* pResult) {
            return wnd.SendMessageFromThread(kMsg, 3, 4, gate, pResult);
        },
        &gate);
}

bool OnUiThread() {
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

class CTestApp : public CWinApp {
public:
    BOOL InitInstance() override { return FALSE; }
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

enum class CancelMoment { BeforeSend, WhileQueued, WindowDestroyed };

} // namespace

Q_DECLARE_METATYPE(CancelMoment)

class TstWnd : public QObject {
    Q_OBJECT
private slots:
    void sendOnOwnThreadCallsTheHandlerDirectly_data();
    void sendOnOwnThreadCallsTheHandlerDirectly();
    void postsAreHandledInOrderAfterTheCurrentHandler();
    void postsAreHandledWhileAMessageBoxIsOpen();
    void sendFromAnotherThreadWaitsForTheUiThread();
    void sendMessageFromAnotherThreadIsRefused();
    void sendIsPendingWhileItIsHandled();
    void cancelledSendReturnsFalseUnhandled_data();
    void cancelledSendReturnsFalseUnhandled();
    void handlerThatCancelsCanJoinItsSender();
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

void TstWnd::sendOnOwnThreadCallsTheHandlerDirectly_data() {
    QTest::addColumn<bool>("bThroughGate");
    QTest::newRow("SendMessage") << false;
    QTest::newRow("SendMessageFromThread") << true;
}

void TstWnd::sendOnOwnThreadCallsTheHandlerDirectly() {
    QFETCH(bool, bThroughGate);
    CWndSpy spy;
    spy.m_onMessage = [](UINT, WPARAM wParam, LPARAM lParam) {
        return static_cast<LRESULT>(wParam) * 10 + lParam;
    };
    LRESULT result = 0;
    if (bThroughGate) {
        CSendGate gate;
        QVERIFY(spy.SendMessageFromThread(kMsg, 4, 2, gate, &result));
    } else {
        result = spy.SendMessage(kMsg, 4, 2);
    }
    // Handled before the call returned, without the event loop running.
    QCOMPARE(result, 42);
    QCOMPARE(spy.Count(kMsg), 1);
}

void TstWnd::postsAreHandledInOrderAfterTheCurrentHandler() {
    constexpr int kCount = 50;
    CWndSpy spy;
    int nHandledDuringFirst = -1;
    spy.m_onMessage = [&](UINT nMsg, WPARAM, LPARAM) {
        if (nMsg == kOtherMsg) {
            for (int i = 0; i < kCount; ++i) {
                spy.PostMessage(kMsg, static_cast<WPARAM>(i), -i);
            }
            nHandledDuringFirst = spy.Count(kMsg);
        }
        return LRESULT{0};
    };
    spy.PostMessage(kOtherMsg);
    QCOMPARE(spy.Messages().size(), 0);
    QTRY_COMPARE(spy.Count(kMsg), kCount);
    QCOMPARE(nHandledDuringFirst, 0);
    for (int i = 0; i < kCount; ++i) {
        const CWndSpy::Message& message = spy.Messages().at(i + 1);
        QCOMPARE(message.wParam, static_cast<WPARAM>(i));
        QCOMPARE(message.lParam, -i);
    }
}

void TstWnd::postsAreHandledWhileAMessageBoxIsOpen() {
    CWndSpy spy;
    CMessageBoxAnswerer answerer;
    answerer.Hold();
    QList<bool> boxOpen;
    spy.m_onMessage = [&](UINT nMsg, WPARAM, LPARAM) {
        boxOpen.append(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr);
        if (nMsg == kMsg) {
            spy.PostMessage(kOtherMsg);
        } else {
            answerer.Release();
        }
        return LRESULT{0};
    };
    // Should the messages never arrive, the box must still close for the test to report it.
    QTimer::singleShot(10000, &answerer, [&answerer] { answerer.Release(); });
    spy.PostMessage(kMsg);
    AfxMessageBoxEx(&spy, QStringLiteral("open"), QStringLiteral("box"), MB_ICONINFORMATION);
    QCOMPARE(boxOpen, (QList<bool>{true, true}));
    QCOMPARE(answerer.Count(), 1);
}

void TstWnd::sendFromAnotherThreadWaitsForTheUiThread() {
    CWndSpy spy;
    CSendGate gate;
    std::unique_ptr<CSender> pSender;
    bool bOnUiThread = false;
    bool bSenderWaited = false;
    spy.m_onMessage = [&](UINT, WPARAM wParam, LPARAM lParam) {
        bOnUiThread = OnUiThread();
        bSenderWaited = !pSender->m_bDone;
        return static_cast<LRESULT>(wParam + 100 * lParam);
    };
    pSender = SendThroughGate(spy, gate);
    QTRY_VERIFY(pSender->m_bDone);
    pSender->Join();
    QVERIFY(pSender->m_bHandled);
    QCOMPARE(pSender->m_result, 403);
    QCOMPARE(spy.Count(kMsg), 1);
    QVERIFY(bOnUiThread);
    QVERIFY(bSenderWaited);
    QVERIFY(!gate.HasPendingSend());
}

void TstWnd::sendMessageFromAnotherThreadIsRefused() {
#ifndef QT_NO_DEBUG
    QSKIP("a debug build asserts on this call instead");
#else
    CWndSpy spy;
    LRESULT result = -1;
    std::thread([&spy, &result] { result = spy.SendMessage(kMsg, 3, 4); }).join();
    QCOMPARE(result, 0);
    // Had the call queued its message, that would be handled before this marker.
    spy.PostMessage(kOtherMsg);
    QTRY_COMPARE(spy.Count(kOtherMsg), 1);
    QCOMPARE(spy.Count(kMsg), 0);
#endif
}

void TstWnd::sendIsPendingWhileItIsHandled() {
    CWndSpy spy;
    QList<bool> pending;
    CSendGate* pGate = nullptr;
    spy.m_onMessage = [&](UINT, WPARAM, LPARAM) {
        pending.append(pGate->HasPendingSend());
        return LRESULT{1};
    };
    for (int i = 0; i < 5; ++i) {
        CSendGate gate;
        pGate = &gate;
        const std::unique_ptr<CSender> pSender = SendThroughGate(spy, gate);
        QTRY_VERIFY(pSender->m_bDone);
        pSender->Join();
        QVERIFY(pSender->m_bHandled);
        QVERIFY(!gate.HasPendingSend());
    }
    QCOMPARE(pending, QList<bool>(5, true));
}

void TstWnd::cancelledSendReturnsFalseUnhandled_data() {
    QTest::addColumn<CancelMoment>("moment");
    QTest::newRow("gate cancelled before the send") << CancelMoment::BeforeSend;
    QTest::newRow("gate cancelled while queued") << CancelMoment::WhileQueued;
    QTest::newRow("window destroyed while queued") << CancelMoment::WindowDestroyed;
}

void TstWnd::cancelledSendReturnsFalseUnhandled() {
    QFETCH(CancelMoment, moment);
    auto pSpy = std::make_unique<CWndSpy>();
    CSendGate gate;
    if (moment == CancelMoment::BeforeSend) {
        gate.Cancel();
    }
    const std::unique_ptr<CSender> pSender = SendThroughGate(*pSpy, gate);
    if (moment != CancelMoment::BeforeSend) {
        QVERIFY(WaitWithoutEvents([&gate] { return gate.HasPendingSend(); }));
        if (moment == CancelMoment::WhileQueued) {
            gate.Cancel();
        } else {
            pSpy.reset();
        }
    }
    // The sender comes back without the UI thread running its event loop.
    QVERIFY(WaitWithoutEvents([&pSender] { return pSender->m_bDone.load(); }));
    pSender->Join();
    QVERIFY(!pSender->m_bHandled);
    QCoreApplication::sendPostedEvents();
    if (pSpy) {
        QCOMPARE(pSpy->Count(kMsg), 0);
        QVERIFY(gate.IsCancelled());
    }
}

void TstWnd::handlerThatCancelsCanJoinItsSender() {
    CWndSpy spy;
    CSendGate gate;
    std::unique_ptr<CSender> pSender;
    bool bSenderReleased = false;
    spy.m_onMessage = [&](UINT, WPARAM, LPARAM) {
        // What closing a serial channel does from its notification's handler.
        gate.Cancel();
        pSender->Join();
        bSenderReleased = pSender->m_bDone;
        return LRESULT{1};
    };
    pSender = SendThroughGate(spy, gate);
    QTRY_COMPARE(spy.Count(kMsg), 1);
    QVERIFY(bSenderReleased);
    QVERIFY(!pSender->m_bHandled);
    // The gate stays shut: the next send is refused and never handled.
    const std::unique_ptr<CSender> pNext = SendThroughGate(spy, gate);
    pNext->Join();
    QVERIFY(!pNext->m_bHandled);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(spy.Count(kMsg), 1);
}

void TstWnd::defaultWindowProcAnswersZero() {
    CPlainWnd wnd;
    QCOMPARE(wnd.SendMessage(kMsg, 1, 2), 0);
    QCOMPARE(wnd.SendMessage(WM_COMMAND, MAKEWPARAM(1234, BN_CLICKED), 0), 0);
}

void TstWnd::commandsTravelUpToTheParentWindow() {
    CWndSpy parent;
    parent.m_onMessage = [](UINT, WPARAM, LPARAM) { return LRESULT{TRUE}; };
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
    child.SendMessage(WM_COMMAND, MAKEWPARAM(ID_APP_EXIT, 0), 0);
    QCOMPARE(app.m_commands, QList<UINT>{ID_APP_EXIT});
    QVERIFY(!mainWnd.isVisible());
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
    QCOMPARE(AfxGetMainWnd(), pMain.get());
    QCOMPARE(AfxGetMsgTarget(), static_cast<CMsgTarget*>(pMain.get()));
    pMain.reset();
    QCOMPARE(AfxGetMainWnd(), nullptr);
    QCOMPARE(AfxGetMsgTarget(), nullptr);
}

VEXLIN_TEST_MAIN(TstWnd)
#include "tst_wnd.moc"
