#include "support/testmain.h"

#include "support/threadstate.h"

#include "common/messages.h"
#include "io/msgtarget.h"
#include "support/msgboxanswerer.h"
#include "support/wndspy.h"
#include "windowing/msgbox.h"
#include "windowing/wnd.h"

#include <QDeadlineTimer>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include <unistd.h>

namespace {

constexpr UINT kMsg = WM_APP + 7;
constexpr UINT kOtherMsg = WM_APP + 8;

// The two kinds of message target: one without a widget (what the check run listens with) and a
// window (the main window).
enum class ETarget { Plain, Window };

// A spy target of the kind the test's row names.
class CSpy {
public:
    explicit CSpy(ETarget kind) {
        if (kind == ETarget::Window) {
            auto pWnd = std::make_unique<CWndSpy>();
            m_pRecord = pWnd.get();
            m_pTarget = std::move(pWnd);
        } else {
            auto pTarget = std::make_unique<CTargetSpy>();
            m_pRecord = pTarget.get();
            m_pTarget = std::move(pTarget);
        }
    }

    [[nodiscard]] CMsgTarget& Target() const { return *m_pTarget; }
    CMsgRecord* operator->() const { return m_pRecord; }
    // The window, or none for a plain target.
    [[nodiscard]] CWnd* Window() const { return dynamic_cast<CWnd*>(m_pTarget.get()); }
    void Destroy() {
        m_pTarget.reset();
        m_pRecord = nullptr;
    }
    [[nodiscard]] bool Exists() const { return m_pTarget != nullptr; }

private:
    std::unique_ptr<CMsgTarget> m_pTarget;
    CMsgRecord* m_pRecord = nullptr;
};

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
              m_nThread = static_cast<pid_t>(::gettid());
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

    // Whether the send waits for its answer: it sleeps on the lock of its reply.
    [[nodiscard]] bool Waits() const { return m_nThread != 0 && SleepsOnALock(m_nThread); }

    std::atomic<pid_t> m_nThread{0};
    std::atomic<bool> m_bHandled{false};
    std::atomic<bool> m_bDone{false};
    LRESULT m_result = 0; // read after m_bDone or Join()

private:
    CSendGate* m_pGate;
    std::thread m_thread; // last, so that it starts once the members above exist
};

std::unique_ptr<CSender> SendThroughGate(CMsgTarget& target, CSendGate& gate) {
    return std::make_unique<CSender>(
        [&target, &gate](LRESULT* pResult) {
            return target.SendMessageFromThread(kMsg, 3, 4, gate, pResult);
        },
        &gate);
}

bool OnUiThread() {
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

enum class CancelMoment { BeforeSend, WhileQueued, TargetDestroyed };

} // namespace

Q_DECLARE_METATYPE(ETarget)
Q_DECLARE_METATYPE(CancelMoment)

namespace {

// The kind of target of the row that runs.
ETarget RowTarget() {
    QFETCH_GLOBAL(ETarget, target);
    return target;
}

} // namespace

// How messages travel to a target, the same for a plain target and a window: every test runs
// once for each.
class TstMsgTarget : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data();
    void sendOnOwnThreadCallsTheHandlerDirectly_data();
    void sendOnOwnThreadCallsTheHandlerDirectly();
    void postsAreHandledInOrderAfterTheCurrentHandler();
    void postsAreHandledWhileAMessageBoxIsOpen();
    void sendFromAnotherThreadWaitsForTheUiThread();
    void sendMessageFromAnotherThreadIsRefused();
    void cancelledSendReturnsFalseUnhandled_data();
    void cancelledSendReturnsFalseUnhandled();
    void handlerThatCancelsCanJoinItsSender();
    void destroyedTargetIsForgotten();
};

void TstMsgTarget::initTestCase_data() {
    QTest::addColumn<ETarget>("target");
    QTest::newRow("plain target") << ETarget::Plain;
    QTest::newRow("window") << ETarget::Window;
}

void TstMsgTarget::sendOnOwnThreadCallsTheHandlerDirectly_data() {
    QTest::addColumn<bool>("bThroughGate");
    QTest::newRow("SendMessage") << false;
    QTest::newRow("SendMessageFromThread") << true;
}

void TstMsgTarget::sendOnOwnThreadCallsTheHandlerDirectly() {
    QFETCH(bool, bThroughGate);
    const CSpy spy(RowTarget());
    spy->m_onMessage = [](UINT, WPARAM wParam, LPARAM lParam) {
        return static_cast<LRESULT>(wParam) * 10 + lParam;
    };
    LRESULT result = 0;
    if (bThroughGate) {
        CSendGate gate;
        QVERIFY(spy.Target().SendMessageFromThread(kMsg, 4, 2, gate, &result));
    } else {
        result = spy.Target().SendMessage(kMsg, 4, 2);
    }
    // Handled before the call returned, without the event loop running.
    QCOMPARE(result, 42);
    QCOMPARE(spy->Count(kMsg), 1);
}

void TstMsgTarget::postsAreHandledInOrderAfterTheCurrentHandler() {
    constexpr int kCount = 50;
    const CSpy spy(RowTarget());
    int nHandledDuringFirst = -1;
    bool bAllOnUiThread = true;
    spy->m_onMessage = [&](UINT nMsg, WPARAM, LPARAM) {
        bAllOnUiThread = bAllOnUiThread && OnUiThread();
        if (nMsg == kOtherMsg) {
            for (int i = 0; i < kCount; ++i) {
                spy.Target().PostMessage(kMsg, static_cast<WPARAM>(i), -i);
            }
            nHandledDuringFirst = spy->Count(kMsg);
        }
        return LRESULT{0};
    };
    spy.Target().PostMessage(kOtherMsg);
    QCOMPARE(spy->Messages().size(), 0);
    QTRY_COMPARE(spy->Count(kMsg), kCount);
    QCOMPARE(nHandledDuringFirst, 0);
    QVERIFY(bAllOnUiThread);
    for (int i = 0; i < kCount; ++i) {
        const CMsgRecord::Message& message = spy->Messages().at(i + 1);
        QCOMPARE(message.wParam, static_cast<WPARAM>(i));
        QCOMPARE(message.lParam, -i);
    }
}

void TstMsgTarget::postsAreHandledWhileAMessageBoxIsOpen() {
    const CSpy spy(RowTarget());
    CMessageBoxAnswerer answerer;
    answerer.Hold();
    QList<bool> boxOpen;
    spy->m_onMessage = [&](UINT nMsg, WPARAM, LPARAM) {
        boxOpen.append(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr);
        if (nMsg == kMsg) {
            spy.Target().PostMessage(kOtherMsg);
        } else {
            answerer.Release();
        }
        return LRESULT{0};
    };
    // Should the messages never arrive, the box must still close for the test to report it.
    QTimer::singleShot(10000, &answerer, [&answerer] { answerer.Release(); });
    spy.Target().PostMessage(kMsg);
    AfxMessageBoxEx(spy.Window(), QStringLiteral("open"), QStringLiteral("box"),
                    MB_ICONINFORMATION);
    QCOMPARE(boxOpen, (QList<bool>{true, true}));
    QCOMPARE(answerer.Count(), 1);
}

void TstMsgTarget::sendFromAnotherThreadWaitsForTheUiThread() {
    const CSpy spy(RowTarget());
    CSendGate gate;
    std::unique_ptr<CSender> pSender;
    bool bOnUiThread = false;
    bool bSenderWaited = false;
    spy->m_onMessage = [&](UINT, WPARAM wParam, LPARAM lParam) {
        bOnUiThread = OnUiThread();
        bSenderWaited = !pSender->m_bDone;
        return static_cast<LRESULT>(wParam + 100 * lParam);
    };
    pSender = SendThroughGate(spy.Target(), gate);
    QTRY_VERIFY(pSender->m_bDone);
    pSender->Join();
    QVERIFY(pSender->m_bHandled);
    QCOMPARE(pSender->m_result, 403);
    QCOMPARE(spy->Count(kMsg), 1);
    QVERIFY(bOnUiThread);
    QVERIFY(bSenderWaited);
}

void TstMsgTarget::sendMessageFromAnotherThreadIsRefused() {
#ifndef QT_NO_DEBUG
    QSKIP("a debug build asserts on this call instead");
#else
    const CSpy spy(RowTarget());
    LRESULT result = -1;
    std::thread([&spy, &result] { result = spy.Target().SendMessage(kMsg, 3, 4); }).join();
    QCOMPARE(result, 0);
    // Had the call queued its message, that would be handled before this marker.
    spy.Target().PostMessage(kOtherMsg);
    QTRY_COMPARE(spy->Count(kOtherMsg), 1);
    QCOMPARE(spy->Count(kMsg), 0);
#endif
}

void TstMsgTarget::cancelledSendReturnsFalseUnhandled_data() {
    QTest::addColumn<CancelMoment>("moment");
    QTest::newRow("gate cancelled before the send") << CancelMoment::BeforeSend;
    QTest::newRow("gate cancelled while queued") << CancelMoment::WhileQueued;
    QTest::newRow("target destroyed while queued") << CancelMoment::TargetDestroyed;
}

void TstMsgTarget::cancelledSendReturnsFalseUnhandled() {
    QFETCH(CancelMoment, moment);
    CSpy spy(RowTarget());
    CSendGate gate;
    if (moment == CancelMoment::BeforeSend) {
        gate.Cancel();
    }
    const std::unique_ptr<CSender> pSender = SendThroughGate(spy.Target(), gate);
    if (moment != CancelMoment::BeforeSend) {
        QVERIFY(WaitWithoutEvents([&pSender] { return pSender->Waits(); }));
        if (moment == CancelMoment::WhileQueued) {
            gate.Cancel();
        } else {
            spy.Destroy();
        }
    }
    // The sender comes back without the UI thread running its event loop.
    QVERIFY(WaitWithoutEvents([&pSender] { return pSender->m_bDone.load(); }));
    pSender->Join();
    QVERIFY(!pSender->m_bHandled);
    // What stayed queued is not handled later either.
    QCoreApplication::sendPostedEvents();
    if (spy.Exists()) {
        QCOMPARE(spy->Count(kMsg), 0);
        QVERIFY(gate.IsCancelled());
    }
}

void TstMsgTarget::handlerThatCancelsCanJoinItsSender() {
    const CSpy spy(RowTarget());
    CSendGate gate;
    std::unique_ptr<CSender> pSender;
    bool bSenderReleased = false;
    spy->m_onMessage = [&](UINT, WPARAM, LPARAM) {
        // What closing a serial channel does from its notification's handler.
        gate.Cancel();
        pSender->Join();
        bSenderReleased = pSender->m_bDone;
        return LRESULT{1};
    };
    pSender = SendThroughGate(spy.Target(), gate);
    QTRY_COMPARE(spy->Count(kMsg), 1);
    QVERIFY(bSenderReleased);
    QVERIFY(!pSender->m_bHandled);
    // The gate stays shut: the next send is refused and never handled.
    const std::unique_ptr<CSender> pNext = SendThroughGate(spy.Target(), gate);
    pNext->Join();
    QVERIFY(!pNext->m_bHandled);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(spy->Count(kMsg), 1);
}

void TstMsgTarget::destroyedTargetIsForgotten() {
    CSpy spy(RowTarget());
    AfxSetMsgTarget(&spy.Target());
    QCOMPARE(AfxGetMsgTarget(), &spy.Target());
    { const CSpy unrelated(RowTarget()); }
    QCOMPARE(AfxGetMsgTarget(), &spy.Target());
    spy.Destroy();
    QCOMPARE(AfxGetMsgTarget(), nullptr);
}

VEXLIN_TEST_MAIN(TstMsgTarget)
#include "tst_msgtarget.moc"
