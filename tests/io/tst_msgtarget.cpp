/*
 * Checks the ways a message reaches a CMsgTarget: at once through SendMessage, later through the
 * event loop for PostMessage, and from another thread through SendMessageFromThread with a
 * CSendGate. CRecordingTarget notes what it handled and on which thread, and the tests compare
 * that record. Queued messages are handled while a QTRY macro runs the event loop, so where those
 * macros stand decides what is still waiting.
 */
#include "support/testmain.h"

#include "common/messages.h"
#include "io/msgtarget.h"

#include <QCoreApplication>
#include <QList>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>

namespace {

constexpr UINT kMsg = WM_APP + 1;
constexpr UINT kMarker = WM_APP + 2;

// A target with no widget behind it, which records what it handles and on which thread.
class CRecordingTarget : public CMsgTarget {
public:
    struct Handled {
        UINT nMsg;
        WPARAM wParam;
        bool bOnOwnThread;
    };
    // Has no lock: it counts on WindowProc running on the thread that reads it, which bOnOwnThread
    // lets the tests confirm.
    QList<Handled> m_handled;

    [[nodiscard]] int Count(UINT nMsg) const {
        int nCount = 0;
        for (const Handled& handled : m_handled) {
            nCount += handled.nMsg == nMsg ? 1 : 0;
        }
        return nCount;
    }

protected:
    LRESULT WindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam) override {
        m_handled.append(
            {nMsg, wParam, QThread::currentThread() == QCoreApplication::instance()->thread()});
        // The sum shows that both parameters arrived and that the result came back: 40 and 2 give
        // 42, 7 and 1 give 8.
        return static_cast<LRESULT>(wParam) + lParam;
    }
};

} // namespace

// Runs under a core application only: a widget made anywhere on these paths would abort the test.
class TstMsgTarget : public QObject {
    Q_OBJECT
private slots:
    void sendCallsTheHandlerDirectly();
    void postsArriveInOrder();
    void sendFromAnotherThreadIsHandledOnTheTargetsThread();
    void destroyedTargetReleasesItsQueuedSender();
    void destroyedTargetIsForgotten();
};

void TstMsgTarget::sendCallsTheHandlerDirectly() {
    CRecordingTarget target;
    QCOMPARE(target.SendMessage(kMsg, 40, 2), 42);
    QCOMPARE(target.Count(kMsg), 1);
}

void TstMsgTarget::postsArriveInOrder() {
    CRecordingTarget target;
    for (WPARAM n = 0; n < 5; ++n) {
        target.PostMessage(kMsg, n);
    }
    QCOMPARE(target.m_handled.size(), 0);
    QTRY_COMPARE(target.m_handled.size(), 5);
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(target.m_handled.at(i).wParam, static_cast<WPARAM>(i));
        QVERIFY(target.m_handled.at(i).bOnOwnThread);
    }
}

void TstMsgTarget::sendFromAnotherThreadIsHandledOnTheTargetsThread() {
    CRecordingTarget target;
    CSendGate gate;
    std::atomic<bool> bDone{false};
    bool bHandled = false;
    LRESULT result = 0;
    std::thread sender([&] {
        bHandled = target.SendMessageFromThread(kMsg, 7, 1, gate, &result);
        bDone = true;
    });
    // The wait must come before the join. It runs the event loop that handles the message, while a
    // join first would block this thread with the sender still waiting for it.
    QTRY_VERIFY(bDone.load());
    sender.join();
    QVERIFY(bHandled);
    QCOMPARE(result, 8);
    QCOMPARE(target.Count(kMsg), 1);
    QVERIFY(target.m_handled.at(0).bOnOwnThread);
}

void TstMsgTarget::destroyedTargetReleasesItsQueuedSender() {
    auto pTarget = std::make_unique<CRecordingTarget>();
    CSendGate gate;
    std::atomic<bool> bDone{false};
    // Starts as true so that the false expected below can only come from the send itself.
    bool bHandled = true;
    std::thread sender([&] {
        bHandled = pTarget->SendMessageFromThread(kMsg, 1, 0, gate);
        bDone = true;
    });
    // The event loop does not run here, so the message stays queued until the target goes.
    while (!gate.HasPendingSend() && !bDone.load()) {
        std::this_thread::yield();
    }
    // Destroying the target has to wake the sender, or the join below would never return.
    pTarget.reset();
    sender.join();
    QVERIFY(bDone.load());
    QVERIFY(!bHandled);
    QVERIFY(!gate.HasPendingSend());
}

void TstMsgTarget::destroyedTargetIsForgotten() {
    auto pTarget = std::make_unique<CRecordingTarget>();
    AfxSetMsgTarget(pTarget.get());
    QCOMPARE(AfxGetMsgTarget(), pTarget.get());
    { CRecordingTarget unrelated; }
    // The end of some other target must leave the registered one in place.
    QCOMPARE(AfxGetMsgTarget(), pTarget.get());
    pTarget.reset();
    QCOMPARE(AfxGetMsgTarget(), nullptr);
}

int main(int argc, char** argv) {
    IsolateTestEnvironment();
    QCoreApplication app(argc, argv);
    TstMsgTarget test;
    return RunTests(test, argc, argv);
}
#include "tst_msgtarget.moc"
