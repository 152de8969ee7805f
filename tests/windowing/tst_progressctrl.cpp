#include "support/testmain.h"

#include "support/loadlengths.h"
#include "support/progressprobe.h"
#include "windowing/progressctrl.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <cstdint>

namespace {

// The steps a pane's rendering of nLength bytes makes: 100 for every 100 bytes past the first
// hundred, then the whole length.
void RenderSteps(CProgressCtrl& bar, std::uint32_t nLength) {
    for (std::uint32_t k = 100; k < nLength; k += 100) {
        bar.DeltaPos(100);
    }
    bar.DeltaPos(nLength);
}

// Counts the paints a widget receives.
class CPaintCounter : public QObject {
public:
    explicit CPaintCounter(QWidget* pWidget) { pWidget->installEventFilter(this); }
    int m_nPaints = 0;

protected:
    bool eventFilter(QObject* /*pWatched*/, QEvent* pEvent) override {
        m_nPaints += pEvent->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

} // namespace

class TestProgressCtrl : public QObject {
    Q_OBJECT

private slots:
    void endsAtMaximum_data();
    void endsAtMaximum();
    void deltaPosClamps_data();
    void deltaPosClamps();
    void setPosClampsAndShows_data();
    void setPosClampsAndShows();
    void emptyRangeIsNotBusy();
    void heldBackValueShownLater();
    void barTouchedAtMostAboutThirtyTimesASecond();
    void paintsWithoutEventLoop();
};

void TestProgressCtrl::endsAtMaximum_data() {
    AddLoadLengthRows();
    QTest::newRow("100 bytes") << 100u;
    QTest::newRow("131,071 bytes") << 131071u;
    QTest::newRow("4,000,000,000 bytes") << 4000000000u;
}

void TestProgressCtrl::endsAtMaximum() {
    QFETCH(std::uint32_t, length);
    CProgressCtrl bar;
    bar.SetRange(0, length);
    QCOMPARE(bar.value(), bar.minimum());
    QVERIFY(bar.maximum() > bar.minimum());

    RenderSteps(bar, length);
    QCOMPARE(CProgressProbe::Pos(bar), length);
    QCOMPARE(CProgressProbe::Upper(bar), length);
    QCOMPARE(bar.value(), bar.maximum()); // drawn full, without waiting for the event loop

    bar.SetPos(0);
    QCOMPARE(CProgressProbe::Pos(bar), 0u);
    QCOMPARE(bar.value(), bar.minimum());
}

void TestProgressCtrl::deltaPosClamps_data() {
    QTest::addColumn<std::uint32_t>("lower");
    QTest::addColumn<std::uint32_t>("upper");
    QTest::addColumn<std::uint32_t>("start");
    QTest::addColumn<std::uint32_t>("step");
    QTest::addColumn<std::uint32_t>("expected");
    QTest::newRow("inside") << 0u << 2500u << 100u << 100u << 200u;
    QTest::newRow("to the end") << 0u << 2500u << 2400u << 100u << 2500u;
    QTest::newRow("past the end") << 0u << 2500u << 2400u << 2500u << 2500u;
    QTest::newRow("at the end") << 0u << 2500u << 2500u << 1u << 2500u;
    QTest::newRow("zero step") << 0u << 2500u << 700u << 0u << 700u;
    QTest::newRow("32-bit wrap") << 0u << 0xFFFFFFFFu << 0xFFFFFF00u << 0xFFFFFFFFu << 0xFFFFFFFFu;
    QTest::newRow("lower bound") << 1000u << 2000u << 1000u << 500u << 1500u;
}

void TestProgressCtrl::deltaPosClamps() {
    QFETCH(std::uint32_t, lower);
    QFETCH(std::uint32_t, upper);
    QFETCH(std::uint32_t, start);
    QFETCH(std::uint32_t, step);
    QFETCH(std::uint32_t, expected);
    CProgressCtrl bar;
    bar.SetRange(lower, upper);
    bar.SetPos(start);
    bar.DeltaPos(step);
    QCOMPARE(CProgressProbe::Pos(bar), expected);
    if (expected == upper) {
        QCOMPARE(bar.value(), bar.maximum());
    }
}

void TestProgressCtrl::setPosClampsAndShows_data() {
    QTest::addColumn<std::uint32_t>("lower");
    QTest::addColumn<std::uint32_t>("upper");
    QTest::addColumn<std::uint32_t>("pos");
    QTest::addColumn<std::uint32_t>("expected");
    QTest::addColumn<double>("fraction");
    QTest::newRow("middle") << 0u << 1000u << 500u << 500u << 0.5;
    QTest::newRow("above") << 0u << 1000u << 5000u << 1000u << 1.0;
    QTest::newRow("below") << 100u << 1000u << 5u << 100u << 0.0;
    QTest::newRow("scaled range") << 0u << 4000000000u << 1000000000u << 1000000000u << 0.25;
}

void TestProgressCtrl::setPosClampsAndShows() {
    QFETCH(std::uint32_t, lower);
    QFETCH(std::uint32_t, upper);
    QFETCH(std::uint32_t, pos);
    QFETCH(std::uint32_t, expected);
    QFETCH(double, fraction);
    CProgressCtrl bar;
    bar.SetRange(lower, upper);
    bar.DeltaPos(1); // a recent update, so that a rate limit would hold the next one back
    bar.SetPos(pos);
    QCOMPARE(CProgressProbe::Pos(bar), expected);
    // Shown at once, exact to one step of the bar (a range too long for it is scaled).
    const double steps = bar.maximum() - bar.minimum();
    const double shown = (bar.value() - bar.minimum()) / steps;
    QVERIFY2(qAbs(shown - fraction) <= 1 / steps, qPrintable(QString::number(shown)));
}

void TestProgressCtrl::emptyRangeIsNotBusy() {
    // An empty file sets the range 0..0 and steps by 0: the bar must not turn into Qt's busy
    // indicator (a range of 0..0); it stays empty.
    CProgressCtrl bar;
    bar.SetRange(0, 0);
    RenderSteps(bar, 0);
    QCOMPARE(CProgressProbe::Pos(bar), 0u);
    QCOMPARE(CProgressProbe::Upper(bar), 0u);
    QVERIFY(bar.maximum() > bar.minimum());
    QCOMPARE(bar.value(), bar.minimum());

    bar.SetRange(500, 100); // upper below lower: empty at the lower end
    QCOMPARE(CProgressProbe::Upper(bar), 500u);
    QCOMPARE(CProgressProbe::Pos(bar), 500u);
    QVERIFY(bar.maximum() > bar.minimum());
}

void TestProgressCtrl::heldBackValueShownLater() {
    CProgressCtrl bar;
    bar.SetRange(0, 60000);
    bar.SetPos(0);
    // Steps in quick succession: the bar may lag behind, but once the user-interface thread is
    // free again it shows where the work stopped.
    for (int i = 0; i < 1000; ++i) {
        bar.DeltaPos(7);
    }
    QTRY_COMPARE(bar.value(), 7000);
    QCOMPARE(CProgressProbe::Pos(bar), 7000u);
}

void TestProgressCtrl::barTouchedAtMostAboutThirtyTimesASecond() {
    CProgressCtrl bar;
    QSignalSpy changes(&bar, &QProgressBar::valueChanged);
    QElapsedTimer clock;
    clock.start();
    bar.SetRange(0, 400000000u);
    RenderSteps(bar, 400000000u); // four million steps
    const qint64 nElapsedMs = clock.elapsed();

    QCOMPARE(bar.value(), bar.maximum());
    // The range's own update, the first step, then one update every 33 ms at most, and the
    // forced one at the end.
    QVERIFY2(
        changes.count() <= nElapsedMs / 33 + 3,
        qPrintable(QStringLiteral("%1 updates in %2 ms").arg(changes.count()).arg(nElapsedMs)));
}

void TestProgressCtrl::paintsWithoutEventLoop() {
    CProgressCtrl bar;
    bar.resize(200, 12);
    bar.SetRange(0, 100);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    CPaintCounter counter(&bar);
    bar.SetPos(50); // no event loop runs from here on
    QVERIFY(counter.m_nPaints > 0);
    const int nPaints = counter.m_nPaints;
    bar.DeltaPos(50);
    QVERIFY(counter.m_nPaints > nPaints); // reaching the end is always drawn at once
}

VEXLIN_TEST_MAIN(TestProgressCtrl)
#include "tst_progressctrl.moc"
