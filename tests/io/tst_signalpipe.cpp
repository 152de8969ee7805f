/*
 * Raises real signals in the test process and checks that CSignalPipe hands them to its callback
 * from the event loop, in the order raised, and gives back the earlier handler when destroyed.
 */
#include "support/testmain.h"

#include "io/signalpipe.h"

#include <csignal>

class TstSignalPipe : public QObject {
    Q_OBJECT
private slots:
    void signalsComeThroughTheEventLoopInOrder();
    void endGivesTheSignalsBackWhatTheyDid();
};

namespace {

int g_nEarlierHandlerCalls = 0;

extern "C" void CountEarlierHandler(int /*nSignal*/) {
    ++g_nEarlierHandlerCalls;
}

} // namespace

void TstSignalPipe::signalsComeThroughTheEventLoopInOrder() {
    QList<int> heard;
    const CSignalPipe caught({SIGHUP, SIGUSR1}, [&heard](int nSignal) { heard.append(nSignal); });
    QVERIFY(caught.IsCatching());
    // The raising order is the reverse of the constructor's list, so the final comparison shows
    // arrival order, not list order.
    QVERIFY(::raise(SIGUSR1) == 0);
    QVERIFY(::raise(SIGHUP) == 0);
    // The handler only writes to the pipe; the event loop hands them on.
    QVERIFY(heard.isEmpty());
    QTRY_COMPARE(heard, (QList<int>{SIGUSR1, SIGHUP}));
}

void TstSignalPipe::endGivesTheSignalsBackWhatTheyDid() {
    struct sigaction earlier {};
    earlier.sa_handler = CountEarlierHandler;
    sigemptyset(&earlier.sa_mask);
    QVERIFY(::sigaction(SIGUSR2, &earlier, nullptr) == 0);
    int nHeard = 0;
    {
        const CSignalPipe caught({SIGUSR2}, [&nHeard](int) { ++nHeard; });
        QVERIFY(::raise(SIGUSR2) == 0);
        QTRY_COMPARE(nHeard, 1);
        QCOMPARE(g_nEarlierHandlerCalls, 0);
    }
    // Without the earlier handler back in place, SIGUSR2's default action would end the test
    // process here.
    QVERIFY(::raise(SIGUSR2) == 0);
    QCOMPARE(g_nEarlierHandlerCalls, 1);
    QCOMPARE(nHeard, 1);
    ::signal(SIGUSR2, SIG_DFL);
}

VEXLIN_TEST_MAIN(TstSignalPipe)
#include "tst_signalpipe.moc"
