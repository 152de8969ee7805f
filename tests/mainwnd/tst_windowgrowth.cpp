/*
 * Checks where the controls of the window's two pages end up when it is resized, by comparing
 * their rectangles with ones worked out from those before. The id lists group the controls by how
 * they should move, Places records them, and Overlaps finds controls that collide. Sizes settle
 * through the event loop after a resize, so the tests wait for the sheet or page to reach its size
 * before they compare. The Test Data page is built when it is first shown, which is why init
 * activates it before anything is measured.
 */
#include "support/testmain.h"

#include "mainwnd/sheetfixture.h"

#include "resources/resource.h"

#include <QAbstractButton>
#include <QScopeGuard>

namespace {

// Where the controls of both pages are, relative to their page.
QMap<int, QRect> Places(CObservedSheet& sheet, const QList<int>& testDataIds,
                        const QList<int>& connectIds) {
    QMap<int, QRect> places;
    for (int nId : testDataIds) {
        places.insert(nId, sheet.TestDataPage().GetDlgItem(nId)->geometry());
    }
    for (int nId : connectIds) {
        // Ids of the Connect Settings page are stored negated, so both pages fit in one map
        // without one overwriting the other; they are looked up as before[-nId].
        places.insert(-nId, sheet.ConnectSettingsPage().GetDlgItem(nId)->geometry());
    }
    return places;
}

// These keep their top edge and get taller by the transmit pane's share.
const QList<int> kTxPane{IDC_TX_HEX, IDC_TX_ASCII};
// These keep their size and move down by the transmit pane's growth.
const QList<int> kUnderTx{IDC_TX_POSITION, IDC_IMPORT_FILE, IDC_SEND_SELECTION, IDC_SEND_ALL,
                          IDC_PROGRESS};
// These do both: they move down by the transmit pane's growth and get taller by their own share.
const QList<int> kRxPane{IDC_RX_HEX, IDC_RX_ASCII};
const QList<int> kUnderRx{IDC_RX_POSITION, IDC_CLEAR_RX, IDC_RX_SELECTION, IDC_RX_ALL,
                          IDC_EXPECTED_DATA};
// Controls of the other page, which must stay exactly where they were.
const QList<int> kConnect{IDC_MACHINE, IDC_PORT, IDC_CONNECT, IDC_CONNECT_TYPE, IDC_RX_LOG_PATH};

// What a control is called in a message: its accessible name, else its text.
QString Name(const QWidget* pControl) {
    if (!pControl->accessibleName().isEmpty()) {
        return pControl->accessibleName();
    }
    const auto* pButton = qobject_cast<const QAbstractButton*>(pControl);
    // A control with neither an accessible name nor a button's text is reported by its class name.
    return pButton != nullptr ? pButton->text()
                              : QString::fromLatin1(pControl->metaObject()->className());
}

// The pairs of the page's controls that cover part of each other, a group box and a control
// inside it apart.
QStringList Overlaps(const QWidget& page) {
    // Direct children share one parent, so their geometries are in the same coordinates. Parts
    // inside a control are left out, as they lie on top of it by design.
    const QList<QWidget*> controls = page.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    QStringList overlaps;
    for (qsizetype i = 0; i < controls.size(); ++i) {
        // Starting at i + 1 takes each pair once and compares no control with itself.
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            const QRect a = controls[i]->geometry();
            const QRect b = controls[j]->geometry();
            const bool bNested = a.contains(b) || b.contains(a);
            // Controls that merely touch do not count: one 10 pixels wide at x 0 and another at x
            // 10 share no pixel. Invisible ones are skipped, so the page has to be the active one
            // when this is called.
            if (controls[i]->isVisible() && controls[j]->isVisible() && a.intersects(b) &&
                !bNested) {
                overlaps << QStringLiteral("%1 and %2").arg(Name(controls[i]), Name(controls[j]));
            }
        }
    }
    return overlaps;
}

} // namespace

// The main window grows: the panes share the extra height, the controls under each pane follow
// it, the traffic line under them takes the extra width too, everything else keeps its place
// from the top-left; it never gets smaller than it starts.
class TestWindowGrowth : public QObject, public CSheetTest {
    Q_OBJECT

private slots:
    void init() {
        ShowSheet();
        QVERIFY(Sheet().SetActivePage(1));
        QVERIFY(QTest::qWaitForWindowExposed(&Sheet()));
    }
    void cleanup() { CloseSheet(); }

    void panesShareTheExtraHeight_data() {
        QTest::addColumn<int>("extraWidth");
        QTest::addColumn<int>("extraHeight");
        QTest::newRow("as started") << 0 << 0;
        QTest::newRow("taller by 200") << 0 << 200;
        QTest::newRow("taller by an odd 101") << 0 << 101;
        QTest::newRow("wider only") << 300 << 0;
        QTest::newRow("both") << 250 << 400;
        QTest::newRow("smaller is refused") << -100 << -100;
    }
    void panesShareTheExtraHeight() {
        QFETCH(int, extraWidth);
        QFETCH(int, extraHeight);
        CPropPg4& page = Sheet().TestDataPage();
        const QSize start = Sheet().size();
        // The page may already be taller than its minimum at the start, so growth is measured as
        // the difference between two extras and not from zero.
        const int nStartExtra = page.height() - page.minimumHeight();
        const int nStartWidth = page.width();
        const QMap<int, QRect> before =
            Places(Sheet(), kTxPane + kUnderTx + kRxPane + kUnderRx + QList{IDC_TRAFFIC}, kConnect);

        Sheet().resize(start + QSize(extraWidth, extraHeight));
        // Negative extras fall back to the starting size, which is how the refused shrink of -100
        // by -100 is expected to end.
        const QSize expected(std::max(start.width(), start.width() + extraWidth),
                             std::max(start.height(), start.height() + extraHeight));
        QTRY_COMPARE(Sheet().size(), expected);
        // The sheet can have its new size before the page inside it does, so the page is waited
        // for separately.
        QTRY_VERIFY(page.height() - page.minimumHeight() >= nStartExtra + std::max(extraHeight, 0));
        // The page's extra height is split in halves, the odd pixel to the received data.
        const int nExtra = page.height() - page.minimumHeight();
        // Each share is the new half less the half already there at the start. With a starting
        // extra of 0 and 101 more, the panes grow by 50 and 51. With a starting extra of 3, the
        // total is 104 and they grow by 52 - 1 = 51 and 52 - 2 = 50, so either pane may get the
        // odd pixel of growth.
        const int txGrowth = nExtra / 2 - nStartExtra / 2;
        const int rxGrowth = (nExtra - nExtra / 2) - (nStartExtra - nStartExtra / 2);
        QVERIFY(std::abs(txGrowth - rxGrowth) <= 1);

        for (int nId : kTxPane) {
            QCOMPARE(Sheet().TestDataPage().GetDlgItem(nId)->geometry(),
                     before[nId].adjusted(0, 0, 0, txGrowth));
        }
        for (int nId : kUnderTx) {
            QCOMPARE(Sheet().TestDataPage().GetDlgItem(nId)->geometry(),
                     before[nId].translated(0, txGrowth));
        }
        for (int nId : kRxPane) {
            QCOMPARE(Sheet().TestDataPage().GetDlgItem(nId)->geometry(),
                     before[nId].translated(0, txGrowth).adjusted(0, 0, 0, rxGrowth));
        }
        for (int nId : kUnderRx) {
            QCOMPARE(Sheet().TestDataPage().GetDlgItem(nId)->geometry(),
                     before[nId].translated(0, txGrowth + rxGrowth));
        }
        const int nWider = page.width() - nStartWidth;
        // Holds for the refused shrink too: the page is then no wider and extraWidth is negative,
        // so both sides are false.
        QCOMPARE(nWider > 0, extraWidth > 0);
        QCOMPARE(page.GetDlgItem(IDC_TRAFFIC)->geometry(),
                 before[IDC_TRAFFIC].translated(0, txGrowth + rxGrowth).adjusted(0, 0, nWider, 0));
        QVERIFY(page.GetDlgItem(IDC_TRAFFIC)->geometry().right() < page.width());
        QVERIFY(Sheet().SetActivePage(0));
        for (int nId : kConnect) {
            QCOMPARE(Sheet().ConnectSettingsPage().GetDlgItem(nId)->geometry(), before[-nId]);
        }
    }

    // A window made larger before the Test Data page was ever shown: the page, built on its
    // first showing, fills the room and grows its panes as if it had been there all along.
    void growingBeforeTheFirstShowingCounts_data() {
        QTest::addColumn<bool>("byKeyboard");
        QTest::newRow("Ctrl+Tab") << true;
        QTest::newRow("the program") << false;
    }
    void growingBeforeTheFirstShowingCounts() {
        QFETCH(bool, byKeyboard);
        // The first sheet, whose page init has shown, supplies the reference measures; the sheet
        // shown after it must arrive at the same layout by the other route.
        const QSize pageSize = Sheet().TestDataPage().size();
        const int nStartExtra = pageSize.height() - Sheet().TestDataPage().minimumHeight();
        // The edit's rectangle with the page at its minimum height. Division rounds toward zero,
        // so a starting extra of 3 takes off 1, the same half the layout would have added.
        const QRect txBase = Sheet()
                                 .TestDataPage()
                                 .GetDlgItem(IDC_TX_HEX)
                                 ->geometry()
                                 .adjusted(0, 0, 0, -nStartExtra / 2);
        const int nTrafficGap =
            pageSize.width() - Sheet().TestDataPage().GetDlgItem(IDC_TRAFFIC)->geometry().right();
        CloseSheet();
        ShowSheet();
        QVERIFY(QTest::qWaitForWindowExposed(&Sheet()));
        // Makes sure the case is the intended one: the new sheet's page is not built yet when the
        // window grows.
        QVERIFY(!Sheet().TestDataPage().GetSafeHwnd());
        Sheet().resize(Sheet().size() + QSize(200, 300));
        QTRY_VERIFY(Sheet().ConnectSettingsPage().height() >= pageSize.height() + 300);

        if (byKeyboard) {
            // The key goes to the widget that has the focus, and there is one only while the
            // window is active.
            Sheet().activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&Sheet()));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
            QTRY_COMPARE(Sheet().Tabs()->currentWidget(), &Sheet().TestDataPage());
        } else {
            QVERIFY(Sheet().SetActivePage(1));
        }
        CPropPg4& page = Sheet().TestDataPage();
        // Both pages fill the same tab area, so the page that was resized while showing gives the
        // size expected of the late one.
        QTRY_COMPARE(page.size(), Sheet().ConnectSettingsPage().size());
        const int nTxGrowth = (page.height() - page.minimumHeight()) / 2;
        // The window grew by 300, and half of that belongs to the transmit pane.
        QVERIFY(nTxGrowth >= 150);
        QTRY_COMPARE(page.GetDlgItem(IDC_TX_HEX)->geometry(), txBase.adjusted(0, 0, 0, nTxGrowth));
        QCOMPARE(page.width() - page.GetDlgItem(IDC_TRAFFIC)->geometry().right(), nTrafficGap);
    }

    // The panes' edits show more lines when taller.
    void tallerPaneShowsMoreLines() {
        CByteBuffer bytes = ToBuffer(SteppedBytes(4000));
        Sheet().TestDataPage().ReplaceTxData(bytes);
        QWidget* pEdit = Sheet().TestDataPage().GetDlgItem(IDC_TX_ASCII);
        const int nBefore = pEdit->height();
        Sheet().resize(Sheet().size() + QSize(0, 300));
        QTRY_VERIFY(pEdit->height() >= nBefore + 150);
        // Half of 300 is 150 whatever extra the page started with; two pixels above that are
        // allowed.
        QVERIFY(pEdit->height() <= nBefore + 152);
        QVERIFY(pEdit->isVisible());
    }

    // At any font, as started and grown, no control of either page covers another.
    void noControlCoversAnother_data() {
        QTest::addColumn<int>("pointSize");
        QTest::addColumn<int>("extraHeight");
        QTest::newRow("9 pt") << 9 << 0;
        QTest::newRow("12 pt") << 12 << 0;
        // An odd extra height, so the two panes get unequal shares at the largest font.
        QTest::newRow("18 pt, grown") << 18 << 301;
    }
    void noControlCoversAnother() {
        QFETCH(int, pointSize);
        QFETCH(int, extraHeight);
        const QFont appFont = QApplication::font();
        // The font belongs to the whole application. The guard puts it back even when a failed
        // check leaves the test early, so later tests start from the usual font.
        const auto restoreFont = qScopeGuard([&] { QApplication::setFont(appFont); });
        // The sheet from init was laid out in the old font, so it is closed and a new one is shown
        // once the font is set.
        CloseSheet();
        QFont font = appFont;
        font.setPointSize(pointSize);
        QApplication::setFont(font);
        ShowSheet();
        QVERIFY(Sheet().SetActivePage(1));
        QVERIFY(QTest::qWaitForWindowExposed(&Sheet()));
        CPropPg4& page = Sheet().TestDataPage();
        const int nHeight = page.height();
        Sheet().resize(Sheet().size() + QSize(0, extraHeight));
        QTRY_VERIFY(page.height() >= nHeight + extraHeight);
        // Looked at while this page is the active one, since Overlaps skips controls that are not
        // visible; the other page is activated before its turn.
        QStringList overlaps = Overlaps(page);
        QVERIFY(Sheet().SetActivePage(0));
        overlaps += Overlaps(Sheet().ConnectSettingsPage());
        QVERIFY2(overlaps.isEmpty(), qPrintable(overlaps.join(QStringLiteral("; "))));
    }

    void canBeMaximised() {
        QVERIFY((Sheet().windowFlags() & Qt::WindowMaximizeButtonHint) != 0);
        QVERIFY((Sheet().windowFlags() & Qt::WindowMinimizeButtonHint) != 0);
        const QSize start = Sheet().size();
        Sheet().showMaximized();
        QTRY_VERIFY(Sheet().isMaximized());
        QVERIFY(Sheet().height() >= start.height());
        QWidget* pRx = Sheet().TestDataPage().GetDlgItem(IDC_RX_HEX);
        // A rectangle's bottom is its last row of pixels, so the strict comparison means that the
        // pane ends above the button without sharing a row. It is waited for, because the layout
        // may follow the maximised state.
        QTRY_VERIFY(pRx->geometry().bottom() <
                    Sheet().TestDataPage().GetDlgItem(IDC_CLEAR_RX)->geometry().top());
        QVERIFY(Sheet().TestDataPage().GetDlgItem(IDC_TRAFFIC)->geometry().bottom() <
                Sheet().TestDataPage().height());
    }
};

VEXLIN_TEST_MAIN(TestWindowGrowth)
#include "tst_windowgrowth.moc"
