#include "support/testmain.h"

#include "io/writewait.h"
#include "support/waitwindowanswerer.h"
#include "windowing/waitwindow.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QWindow>

namespace {

// Counts how often a widget was shown.
class CShowCounter : public QObject {
public:
    explicit CShowCounter(QWidget* pWidget) { pWidget->installEventFilter(this); }
    int nShown = 0;

protected:
    bool eventFilter(QObject* /*pWatched*/, QEvent* pEvent) override {
        if (pEvent->type() == QEvent::Show) {
            ++nShown;
        }
        return false;
    }
};

} // namespace

class TstWaitWindow : public QObject {
    Q_OBJECT
private slots:
    void appearsAfterTheDelayAndCancels();
    void shortWaitHidesItLaterWaitShowsIt();
    void everyWayOutCancels_data();
    void everyWayOutCancels();
    void onlyTheWindowTakesInput();
    void closingTheOwnerCancels();
    void progressWordsTheCounts_data();
    void progressWordsTheCounts();
};

// A wait with nothing to wait for lasts until the user cancels through the real window, which
// shows its caption and text, owned by the main window and modal.
void TstWaitWindow::appearsAfterTheDelayAndCancels() {
    QWidget owner;
    owner.show();
    CWaitWindow window(&owner, QStringLiteral("Sending"), QStringLiteral("Sent 0 of 10 bytes"));
    CWriteWait wait;
    CWaitWindowAnswerer answerer;

    QCOMPARE(wait.Wait(-1, &window), EWriteWait::Cancelled);

    QVERIFY(answerer.Clicked());
    QVERIFY(window.IsCancelled());
    QVERIFY(answerer.ShownAfterMs() >= CWaitWindow::kDelayMs);
    QCOMPARE(answerer.Caption(), QStringLiteral("Sending"));
    QCOMPARE(answerer.Texts(), QStringList{QStringLiteral("Sent 0 of 10 bytes")});
    QCOMPARE(answerer.Owner(), &owner);
    QVERIFY(answerer.WasModal());
    QVERIFY(!wait.IsWaiting());
}

// A wait that ends before the delay never shows the window. The delay counts from the first wait,
// though: a wait that begins after it ran out starts with the window up (one operation waits many
// times).
void TstWaitWindow::shortWaitHidesItLaterWaitShowsIt() {
    CWaitWindow window(nullptr, QStringLiteral("Sending"));
    const CShowCounter shows(&window);
    CWriteWait wait;
    QTimer::singleShot(0, [&wait] { wait.Finish(); });
    QCOMPARE(wait.Wait(-1, &window), EWriteWait::Ready);
    QCOMPARE(shows.nShown, 0);
    QVERIFY(!window.IsCancelled());
    // The delay's own timer runs out outside any wait.
    QSignalSpy delayOver(window.findChild<QTimer*>(), &QTimer::timeout);
    QVERIFY(delayOver.wait(5 * CWaitWindow::kDelayMs));
    QCOMPARE(shows.nShown, 0);

    CWaitWindowAnswerer answerer;
    QCOMPARE(wait.Wait(-1, &window), EWriteWait::Cancelled);
    QCOMPARE(shows.nShown, 1);
    QVERIFY(answerer.Clicked());
}

void TstWaitWindow::everyWayOutCancels_data() {
    QTest::addColumn<int>("way");
    QTest::newRow("Cancel button") << 0;
    QTest::newRow("Escape") << 1;
    QTest::newRow("close box") << 2;
}

void TstWaitWindow::everyWayOutCancels() {
    QFETCH(int, way);
    CWaitWindow window(nullptr, QStringLiteral("Connecting"));
    CWriteWait wait;
    CWaitWindowAnswerer watcher([way](const CWaitWindow& shown) {
        auto& rWindow = const_cast<CWaitWindow&>(shown);
        if (way == 1) {
            QTest::keyClick(&rWindow, Qt::Key_Escape);
        } else if (way == 2) {
            rWindow.close();
        }
        // The button itself is the watcher's own way.
        return way == 0;
    });

    QCOMPARE(wait.Wait(-1, &window), EWriteWait::Cancelled);
    QVERIFY(window.IsCancelled());
    QCOMPARE(watcher.Clicked(), way == 0);
}

// While the window shows, a click on the owner's button is blocked; the click on Cancel, made
// after it, is the marker that the first one was delivered if it was going to be.
void TstWaitWindow::onlyTheWindowTakesInput() {
    QWidget owner;
    auto* pButton = new QPushButton(QStringLiteral("Connect"), &owner);
    owner.show();
    QSignalSpy clicks(pButton, &QPushButton::clicked);
    {
        CWaitWindow window(&owner, QStringLiteral("Sending"));
        CWriteWait wait;
        CWaitWindowAnswerer answerer([pButton](const CWaitWindow&) {
            ClickThroughWindow(pButton);
            return true;
        });

        QCOMPARE(wait.Wait(-1, &window), EWriteWait::Cancelled);

        QVERIFY(answerer.Clicked());
        QCOMPARE(clicks.count(), 0);
    }
    // Once the window is gone the same click goes through.
    ClickThroughWindow(pButton);
    QCOMPARE(clicks.count(), 1);
}

// A close of the owner while its wait window is there (the window's own close request, which Qt
// lets through to the blocked owner) is refused, cancels, and is remembered for the owner; once
// the wait window is gone the owner closes as ever.
void TstWaitWindow::closingTheOwnerCancels() {
    QWidget owner;
    owner.show();
    {
        CWaitWindow window(&owner, QStringLiteral("Sending"));
        CWriteWait wait;
        bool bAsked = false;
        bool bClosed = true;
        // A request that left the wait running is cancelled at the next look, and fails below.
        CWaitWindowAnswerer answerer([&](const CWaitWindow&) {
            if (bAsked) {
                return true;
            }
            bAsked = true;
            bClosed = owner.windowHandle()->close();
            return false;
        });

        QCOMPARE(wait.Wait(-1, &window), EWriteWait::Cancelled);

        QVERIFY(!bClosed);
        QVERIFY(owner.isVisible());
        QVERIFY(!answerer.Clicked());
        QVERIFY(window.IsCancelled());
        QVERIFY(window.OwnerCloseRequested());
    }
    QVERIFY(owner.close());
    QVERIFY(!owner.isVisible());
}

void TstWaitWindow::progressWordsTheCounts_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<qint64>("nDone");
    QTest::addColumn<qint64>("nTotal");
    QTest::addColumn<QString>("text");
    QTest::newRow("start") << "Sent %1 of %2 bytes" << qint64(0) << qint64(10)
                           << "Sent 0 of 10 bytes";
    QTest::newRow("plain digits, no grouping")
        << "Sent %1 of %2 bytes" << qint64(1234567) << qint64(104857600)
        << "Sent 1234567 of 104857600 bytes";
    QTest::newRow("no format keeps the text") << "" << qint64(1) << qint64(2) << "Connecting";
}

void TstWaitWindow::progressWordsTheCounts() {
    QFETCH(QString, format);
    QFETCH(qint64, nDone);
    QFETCH(qint64, nTotal);
    QFETCH(QString, text);
    CWaitWindow window(nullptr, QStringLiteral("Sending"), QStringLiteral("Connecting"));
    window.SetProgressFormat(format);
    window.show();
    window.Progress(nDone, nTotal);
    const auto* pLabel = window.findChild<QLabel*>();
    QVERIFY(pLabel != nullptr);
    QCOMPARE(pLabel->text(), text);
}

VEXLIN_TEST_MAIN(TstWaitWindow)
#include "tst_waitwindow.moc"
