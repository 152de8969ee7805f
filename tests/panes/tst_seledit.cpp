/*
 * Drives CSelEdit with key, mouse, wheel and accessibility input, alone and paired with a second
 * edit through CDataPane. A CPaneWindow shows the same bytes in a hex and an ASCII edit: a
 * selection report travels from the focused edit through the window to the pane, which selects the
 * matching bytes in the other edit, and an ASCII scroll travels the same way to SyncScroll. Scroll
 * notices take effect at once, while selection reports arrive later, so their effects are waited
 * for with QTRY. Expected positions follow from the layout of a 16-byte line: 18 characters in
 * ASCII, 54 in hex, CR LF included.
 */
#include "support/testmain.h"

#include "common/messages.h"
#include "panes/datapane.h"
#include "panes/panelayout.h"
#include "panes/seledit.h"
#include "panes/viewtext.h"
#include "support/wndspy.h"

#include <QAccessible>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

namespace {

// A window with one pane, routed as the Test Data page routes it: every selection report goes
// to the pane, and vertical scrolling of the ASCII edit to SyncScroll.
class CPaneWindow {
public:
    // Builds the pane around two edits and a button, which the window owns as their parent. The
    // routing is installed after the data is shown, so it handles only what happens after the
    // setup. Its lambda holds this, so the object must stay where it was built.
    explicit CPaneWindow(std::uint32_t nBytes) {
        m_window.resize(640, 220);
        m_pHex = new CSelEdit(&m_window);
        m_pAscii = new CSelEdit(&m_window);
        m_pButton = new QPushButton(QStringLiteral("Elsewhere"), &m_window);
        m_pHex->setGeometry(0, 0, 420, 130);
        m_pHex->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_pAscii->setGeometry(420, 0, 180, 130);
        m_pAscii->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_pButton->setGeometry(0, 150, 100, 30);
        m_pane.m_editHex = m_pHex;
        m_pane.m_editAscii = m_pAscii;
        m_pane.InitFont();
        CByteBuffer bytes;
        for (std::uint32_t n = 0; n < nBytes; ++n) {
            // The values run through 0x30..0x6F and start over. All of them are printable, so the
            // ASCII edit shows each as itself and the tests can name them: byte 5 is 0x35, '5' in
            // ASCII and "35" in hex.
            const auto nByte = static_cast<std::uint8_t>(0x30 + n % 64);
            bytes.Append(&nByte, 1);
        }
        m_pane.AddData(&bytes, nullptr);
        m_pane.Show();
        m_window.m_onMessage = [this](UINT nMsg, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (nMsg == WM_SEL_REPORT) {
                m_pane.OnSelReport(wParam, lParam);
            } else if (nMsg == WM_COMMAND && HIWORD(wParam) == EN_VSCROLL &&
                       lParam == reinterpret_cast<LPARAM>(m_pAscii)) {
                m_pane.SyncScroll();
            }
            return 1;
        };
        m_window.show();
        m_window.activateWindow();
    }

    // Tests that press keys or expect selection reports call this first, because setFocus gives an
    // edit the keyboard focus only in an active window.
    [[nodiscard]] bool Activate() { return QTest::qWaitForWindowActive(&m_window); }
    // Makes bytes the pane's whole data and shows them anew, as an import does.
    void ShowBytes(const QByteArray& bytes) {
        auto pBytes = std::make_unique<CByteBuffer>();
        pBytes->Append(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                       static_cast<std::uint32_t>(bytes.size()));
        m_pane.Adopt(std::move(pBytes));
        m_pane.Show();
    }

    // Counts the selection reports that came from pEdit, whose pointer is in wParam. Each
    // comparison adds 0 or 1.
    [[nodiscard]] int Reports(const CSelEdit* pEdit) const {
        int nCount = 0;
        for (const CWndSpy::Message& msg : m_window.Messages()) {
            nCount += msg.nMsg == WM_SEL_REPORT && msg.wParam == reinterpret_cast<WPARAM>(pEdit);
        }
        return nCount;
    }
    // Counts the scroll notices from pEdit. Here the edit's pointer is in lParam, not in wParam as
    // with a selection report, and the high word of wParam holds the notification code.
    [[nodiscard]] int VScrolls(const CSelEdit* pEdit) const {
        int nCount = 0;
        for (const CWndSpy::Message& msg : m_window.Messages()) {
            nCount += msg.nMsg == WM_COMMAND && HIWORD(msg.wParam) == EN_VSCROLL &&
                      msg.lParam == reinterpret_cast<LPARAM>(pEdit);
        }
        return nCount;
    }

    // Members are destroyed in reverse order, so the pane goes first, while the edits it points
    // to, children of m_window, still exist.
    CWndSpy m_window;
    CDataPane m_pane;
    CSelEdit* m_pHex = nullptr;
    CSelEdit* m_pAscii = nullptr;
    QPushButton* m_pButton = nullptr;
};

// The selection as character positions, the end exclusive. The 64-bit values narrow to int, which
// is enough for the longest text here, about 67.5 million characters. A -1 in a failed comparison
// means that GetSel wrote nothing.
QPair<int, int> Sel(const CSelEdit* pEdit) {
    std::int64_t nStart = -1;
    std::int64_t nEnd = -1;
    pEdit->GetSel(nStart, nEnd);
    return {nStart, nEnd};
}

// Null if the edit has no accessible interface or one without text. The tests also use it to find
// where a character is on the screen.
QAccessibleTextInterface* TextOf(CSelEdit* pEdit) {
    QAccessibleInterface* pInterface = QAccessible::queryAccessibleInterface(pEdit);
    return pInterface != nullptr ? pInterface->textInterface() : nullptr;
}

// The middle of the character at nPos, in the edit's viewport.
QPoint PointOf(CSelEdit* pEdit, int nPos) {
    // characterRect answers in screen coordinates, so the point is mapped back to the viewport.
    // One pixel in from the left edge is in the left half of the cell, so a click there puts the
    // caret before the character at nPos and not behind it.
    const QRect global = TextOf(pEdit)->characterRect(nPos);
    return pEdit->viewport()->mapFromGlobal(global.topLeft()) + QPoint(1, global.height() / 2);
}

// The update handler is a plain function without state of its own, so it records into these
// globals. accessibleEvents clears them between its steps.
QList<QAccessible::Event> g_events;
QList<QPair<QString, QString>> g_toldTexts; // removed and inserted text of each text update

// Logs the type of each event in order of arrival. The cast relies on Qt sending TextUpdated as a
// QAccessibleTextUpdateEvent.
void RecordEvent(QAccessibleEvent* pEvent) {
    g_events.append(pEvent->type());
    if (pEvent->type() == QAccessible::TextUpdated) {
        const auto* pUpdate = static_cast<QAccessibleTextUpdateEvent*>(pEvent);
        g_toldTexts.append({pUpdate->textRemoved(), pUpdate->textInserted()});
    }
}

// Records the text an edit shows each time its viewport paints.
class CPaintRecorder : public QObject {
public:
    explicit CPaintRecorder(CSelEdit* pEdit) : m_pEdit(pEdit) {
        pEdit->viewport()->installEventFilter(this);
    }
    [[nodiscard]] const QList<QByteArray>& Painted() const { return m_painted; }

protected:
    // An event filter runs before the viewport handles the event, so the text recorded is the one
    // about to be drawn. Returning false lets the paint go ahead.
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override {
        if (pWatched == m_pEdit->viewport() && pEvent->type() == QEvent::Paint) {
            m_painted.append(Text(m_pEdit->Source()));
        }
        return false;
    }

private:
    CSelEdit* m_pEdit;
    QList<QByteArray> m_painted;
};

// Whether the viewport shows anything but the background inside cell rect (global), one pixel
// in from either side so that a neighbour's edge does not count.
bool HasInk(CSelEdit* pEdit, const QImage& image, const QRect& global) {
    const QColor background = pEdit->viewport()->palette().color(QPalette::Base);
    const QRect cell(pEdit->viewport()->mapFromGlobal(global.topLeft()), global.size());
    // QRect::right() is left + width - 1, so in a cell 8 pixels wide from x = 0 the loop looks at
    // columns 1 to 6. All rows count.
    for (int x = cell.left() + 1; x < cell.right(); ++x) {
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
            if (image.pixelColor(x, y) != background) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

class TestSelEdit : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init before each test function and each data row. The global line would
    // otherwise carry over from an earlier test into scrollingTheAsciiEditScrollsTheHexEdit, which
    // expects it to be 2.
    void init() { g_nScrollLine = 0; }

    void newTextResetsSelectionKeepsTheFirstLine();
    void lineCountAndLineScrollEnds();
    void viewAtTheEndFollowsNewText();
    void shiftArrowsSelectInBothEdits();
    void ctrlASelectsAllBytes();
    void mouseDragSelectsInBothEdits();
    void shiftClickExtends();
    void dragBelowTheViewScrollsBothEdits();
    void doubleClickSelectsAHexByte();
    void navigationKeys();
    void wordMovesStopAtBytes();
    void ctrlCCopiesTheTextAsShown();
    void largeCopyAsksFirst_data();
    void largeCopyAsksFirst();
    void typingChangesNothing();
    void scrollingTheAsciiEditScrollsTheHexEdit();
    void wheelOverTheAsciiEditScrollsBoth();
    void pageDownMovesCaretAndView();
    void editWithoutFocusNeverReports();
    void lineScrollSendsNoScrollNotification();
    void selectionShowsWithoutFocus();
    void accessibleTextInterface();
    void accessibleEvents();
    void textChangesPaintAtMostOnceAFrame();
    void eachCharacterPaintsInItsOwnCell();
    void controlBytesShowWhichTheyAre();
};

// A new text empties the selection and keeps the first visible line as far as the new text
// reaches; no source at all shows one empty line.
void TestSelEdit::newTextResetsSelectionKeepsTheFirstLine() {
    CPaneWindow window(800);
    window.m_pAscii->SetSel(5, 40);
    window.m_pAscii->LineScroll(20);
    window.ShowBytes(QByteArray(801, 'x'));
    QCOMPARE(Sel(window.m_pAscii), qMakePair(0, 0));
    QCOMPARE(window.m_pAscii->GetFirstVisibleLine(), 20);
    window.ShowBytes(QByteArray(20, 'y'));
    QCOMPARE(window.m_pAscii->GetFirstVisibleLine(), 0);
    QCOMPARE(window.m_pAscii->GetLineCount(), 2);
    window.m_pAscii->ShowSource(nullptr);
    QCOMPARE(window.m_pAscii->GetLineCount(), 1);
    QCOMPARE(window.m_pAscii->Source().Length(), 0);
}

void TestSelEdit::lineCountAndLineScrollEnds() {
    CPaneWindow window(800); // 50 full lines and an empty last one
    QCOMPARE(window.m_pHex->GetLineCount(), 51);
    QCOMPARE(window.m_pAscii->GetLineCount(), 51);
    window.m_pAscii->LineScroll(-5);
    QCOMPARE(window.m_pAscii->GetFirstVisibleLine(), 0);
    window.m_pAscii->LineScroll(7);
    QCOMPARE(window.m_pAscii->GetFirstVisibleLine(), 7);
    window.m_pAscii->LineScroll(100000);
    // How many lines fit depends on the font, so the last position is only bounded here and then
    // compared with itself: one more line down must not change it.
    const int nLast = window.m_pAscii->GetFirstVisibleLine();
    QVERIFY(nLast > 7 && nLast < 51);
    window.m_pAscii->LineScroll(1);
    QCOMPARE(window.m_pAscii->GetFirstVisibleLine(), nLast);
    // The last line is shown at the bottom: scrolling up by one shows one line less below.
    window.m_pAscii->ScrollCaret();
    window.m_pAscii->SetSel(-1, -1);
    window.m_pAscii->ScrollCaret();
    QCOMPARE(window.m_pAscii->GetFirstVisibleLine(), nLast);
}

// Received data comes into view while the view shows the end; a view the user scrolled up, and
// a new text in an empty edit, stay where they are.
void TestSelEdit::viewAtTheEndFollowsNewText() {
    CPaneWindow window(64);
    CSelEdit* pEdit = window.m_pAscii;
    QCOMPARE(pEdit->GetFirstVisibleLine(), 0);
    // Appends nBytes letters to the pane's bytes and hands the longer ASCII text to the edit
    // again. The hex edit is not told.
    const auto grow = [&window, pEdit](std::uint32_t nBytes) {
        CByteBuffer more;
        for (std::uint32_t n = 0; n < nBytes; ++n) {
            const auto nByte = static_cast<std::uint8_t>(0x41 + n % 26);
            more.Append(&nByte, 1);
        }
        window.m_pane.AddData(&more, nullptr);
        pEdit->ShowSource(&window.m_pane.m_strAscii);
    };
    // The 64 bytes make five lines, all in view, so the view counts as showing the end. With 864
    // bytes there are 55 lines, and the view has to move on to the scroll bar's maximum.
    grow(800);
    const int nEnd = pEdit->GetFirstVisibleLine();
    QVERIFY(nEnd > 0);
    QCOMPARE(nEnd, pEdit->verticalScrollBar()->maximum());
    // Three lines up, the end is out of view, so ten more lines (160 bytes) must leave the first
    // visible line alone.
    pEdit->LineScroll(-3);
    grow(160);
    QCOMPARE(pEdit->GetFirstVisibleLine(), nEnd - 3);

    // An edit without text shows its end as well, yet its first text has to open at the top.
    // Declared after the window, this edit is destroyed before its parent, which therefore never
    // deletes it.
    CSelEdit empty(&window.m_window);
    empty.setGeometry(pEdit->geometry());
    empty.ShowSource(&window.m_pane.m_strAscii);
    QCOMPARE(empty.GetFirstVisibleLine(), 0);
}

// A byte's hex position is 54 for each full line, 3 for each byte before it in the line and 1 for
// each full group of four. Byte 4 is thus at 12 + 1 = 13, and byte 20 at 54 + 13 = 67.
void TestSelEdit::shiftArrowsSelectInBothEdits() {
    CPaneWindow window(64);
    QVERIFY(window.Activate());
    QTest::mouseClick(window.m_pAscii->viewport(), Qt::LeftButton, {}, PointOf(window.m_pAscii, 0));
    QVERIFY(window.m_pAscii->hasFocus());
    for (int n = 0; n < 4; ++n) {
        QTest::keyClick(window.m_pAscii, Qt::Key_Right, Qt::ShiftModifier);
    }
    QCOMPARE(Sel(window.m_pAscii), qMakePair(0, 4));
    QTRY_COMPARE(Sel(window.m_pHex), qMakePair(0, 13));
    QCOMPARE(window.m_pane.m_nSelStart, 0u);
    QCOMPARE(window.m_pane.m_nSelEnd, 4u);

    // Down keeps column 4, so the caret goes from 4 to 18 + 4 = 22. One CR LF lies before it,
    // which makes it byte 20.
    QTest::keyClick(window.m_pAscii, Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(Sel(window.m_pAscii), qMakePair(0, 22));
    QTRY_COMPARE(Sel(window.m_pHex), qMakePair(0, 67));
    QCOMPARE(window.m_pane.m_nSelEnd, 20u);

    // Right over the line end steps over CR LF as one.
    QTest::keyClick(window.m_pAscii, Qt::Key_End);
    QCOMPARE(Sel(window.m_pAscii), qMakePair(34, 34));
    QTest::keyClick(window.m_pAscii, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(Sel(window.m_pAscii), qMakePair(34, 36));
    QTest::keyClick(window.m_pAscii, Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(Sel(window.m_pAscii), qMakePair(34, 34));
    QTRY_COMPARE(window.m_pane.m_nSelStart, 32u);
    QCOMPARE(window.m_pane.m_nSelEnd, 32u);

    // In the hex edit too: the selection maps onto the ASCII edit.
    QTest::mouseClick(window.m_pHex->viewport(), Qt::LeftButton, {}, PointOf(window.m_pHex, 1));
    for (int n = 0; n < 5; ++n) {
        QTest::keyClick(window.m_pHex, Qt::Key_Right, Qt::ShiftModifier);
    }
    // Positions 1 to 5 hold "30 31", which covers bytes 0 and 1.
    QCOMPARE(Sel(window.m_pHex), qMakePair(1, 6));
    QTRY_COMPARE(Sel(window.m_pAscii), qMakePair(0, 2));
    QCOMPARE(window.m_pane.m_nSelStart, 0u);
    QCOMPARE(window.m_pane.m_nSelEnd, 2u);
}

// The two texts differ in length, 44 characters in ASCII for 40 bytes and two line breaks, yet the
// end of either one has to map to byte 40. The data the pane then hands out has all 40 bytes.
void TestSelEdit::ctrlASelectsAllBytes() {
    CPaneWindow window(40);
    QVERIFY(window.Activate());
    window.m_pHex->setFocus();
    QTest::keyClick(window.m_pHex, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(Sel(window.m_pHex), qMakePair(0, int(Text(window.m_pane.m_strHex).size())));
    QTRY_COMPARE(Sel(window.m_pAscii), qMakePair(0, int(Text(window.m_pane.m_strAscii).size())));
    QCOMPARE(window.m_pane.m_nSelStart, 0u);
    QCOMPARE(window.m_pane.m_nSelEnd, 40u);
    QCOMPARE(window.m_pane.GetData(true)->GetLength(), 40u);
}

void TestSelEdit::mouseDragSelectsInBothEdits() {
    CPaneWindow window(64);
    QVERIFY(window.Activate());
    QWidget* pView = window.m_pAscii->viewport();
    QTest::mousePress(pView, Qt::LeftButton, {}, PointOf(window.m_pAscii, 2));
    QTest::mouseMove(pView, PointOf(window.m_pAscii, 10));
    QTest::mouseMove(pView, PointOf(window.m_pAscii, 24));
    QTest::mouseRelease(pView, Qt::LeftButton, {}, PointOf(window.m_pAscii, 24));
    QCOMPARE(Sel(window.m_pAscii), qMakePair(2, 24));
    QCOMPARE(window.m_pAscii->GetCaretPos(), 24);
    QTRY_COMPARE(Sel(window.m_pHex), qMakePair(6, 73));
    QCOMPARE(window.m_pane.m_nSelStart, 2u);
    QCOMPARE(window.m_pane.m_nSelEnd, 22u);

    // Dragging upwards leaves the caret at the start, in both edits.
    QTest::mousePress(pView, Qt::LeftButton, {}, PointOf(window.m_pAscii, 40));
    QTest::mouseMove(pView, PointOf(window.m_pAscii, 19));
    QTest::mouseRelease(pView, Qt::LeftButton, {}, PointOf(window.m_pAscii, 19));
    QCOMPARE(Sel(window.m_pAscii), qMakePair(19, 40));
    QCOMPARE(window.m_pAscii->GetCaretPos(), 19);
    // The caret at 19 is byte 17, in hex 54 + 3 = 57. Waiting for the caret, not just for the
    // selection, shows that the direction of the drag reaches the other edit too.
    QTRY_COMPARE(window.m_pHex->GetCaretPos(), 57);
    QCOMPARE(window.m_pane.m_nSelStart, 17u);
    QCOMPARE(window.m_pane.m_nSelEnd, 36u);
}

void TestSelEdit::shiftClickExtends() {
    CPaneWindow window(64);
    QVERIFY(window.Activate());
    QWidget* pView = window.m_pAscii->viewport();
    QTest::mouseClick(pView, Qt::LeftButton, {}, PointOf(window.m_pAscii, 3));
    QTest::mouseClick(pView, Qt::LeftButton, Qt::ShiftModifier, PointOf(window.m_pAscii, 21));
    QCOMPARE(Sel(window.m_pAscii), qMakePair(3, 21));
    QTRY_COMPARE(window.m_pane.m_nSelEnd, 19u);
    QCOMPARE(window.m_pane.m_nSelStart, 3u);
}

void TestSelEdit::dragBelowTheViewScrollsBothEdits() {
    CPaneWindow window(1600);
    QVERIFY(window.Activate());
    QWidget* pView = window.m_pAscii->viewport();
    QTest::mousePress(pView, Qt::LeftButton, {}, PointOf(window.m_pAscii, 0));
    QTest::mouseMove(pView, QPoint(20, pView->height() + 20));
    QTRY_VERIFY(window.m_pAscii->GetFirstVisibleLine() >= 5);
    QTest::mouseRelease(pView, Qt::LeftButton, {}, QPoint(20, pView->height() + 20));
    // The view moves until the button is released, so the line to compare is read only after that.
    const int nFirst = window.m_pAscii->GetFirstVisibleLine();
    QTRY_COMPARE(window.m_pHex->GetFirstVisibleLine(), nFirst);
    // The selection reaches the line below the view, and the hex edit shows the same bytes.
    QVERIFY(Sel(window.m_pAscii).second > 18 * nFirst);
    // Where the drag ends depends on timing, so the expected byte is worked out from the selection
    // itself.
    QTRY_COMPARE(window.m_pane.m_nSelEnd, CPaneLayout::AsciiToByte(Sel(window.m_pAscii).second));
    // Released: the scrolling stops. Timers fire in the order they fall due, so a scroll step
    // still running would come before a marker set to three steps from now.
    const int nStopped = window.m_pAscii->GetFirstVisibleLine();
    QTimer marker;
    marker.setSingleShot(true);
    marker.setTimerType(Qt::PreciseTimer);
    QSignalSpy markerSpy(&marker, &QTimer::timeout);
    marker.start(3 * CSelEdit::kDragScrollMs);
    QVERIFY(markerSpy.wait());
    QCOMPARE(window.m_pAscii->GetFirstVisibleLine(), nStopped);
}

// The digits of byte 5 start at 17: 15 for the five bytes before it, 1 for the gap after the first
// group and 1 for the leading space. Selecting the digits without the spaces is enough to select
// the whole byte in the pane.
void TestSelEdit::doubleClickSelectsAHexByte() {
    CPaneWindow window(64);
    QVERIFY(window.Activate());
    QWidget* pView = window.m_pHex->viewport();
    // Byte 5 is "35" at positions 17 and 18.
    QTest::mouseDClick(pView, Qt::LeftButton, {}, PointOf(window.m_pHex, 17));
    QCOMPARE(Sel(window.m_pHex), qMakePair(17, 19));
    QTRY_COMPARE(Sel(window.m_pAscii), qMakePair(5, 6));
    QCOMPARE(window.m_pane.m_nSelStart, 5u);
    QCOMPARE(window.m_pane.m_nSelEnd, 6u);
}

// Each key starts from the caret and anchor that the one before left, so the order of the steps
// matters. Line n starts at 18 * n: the empty fifth line at 72 and the fourth at 54, with its end
// at 54 + 16 = 70.
void TestSelEdit::navigationKeys() {
    CPaneWindow window(64); // 4 full lines, an empty fifth
    QVERIFY(window.Activate());
    CSelEdit* pEdit = window.m_pAscii;
    pEdit->setFocus();
    QTest::keyClick(pEdit, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(Sel(pEdit), qMakePair(72, 72));
    QTest::keyClick(pEdit, Qt::Key_Up);
    QCOMPARE(Sel(pEdit), qMakePair(54, 54)); // the column is kept as far as the line reaches
    QTest::keyClick(pEdit, Qt::Key_End);
    QCOMPARE(Sel(pEdit), qMakePair(70, 70));
    QTest::keyClick(pEdit, Qt::Key_Home, Qt::ShiftModifier);
    QCOMPARE(Sel(pEdit), qMakePair(54, 70));
    QCOMPARE(pEdit->GetCaretPos(), 54);
    QTest::keyClick(pEdit, Qt::Key_Right);
    QCOMPARE(Sel(pEdit), qMakePair(70, 70)); // an arrow collapses the selection to its side
    // The anchor is 70, where the last arrow left the caret, so the selection reaches from there
    // back to 0.
    QTest::keyClick(pEdit, Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(Sel(pEdit), qMakePair(0, 70));
    // Left collapses to the start of the selection. A second Left has nowhere to go and must stay
    // at 0.
    QTest::keyClick(pEdit, Qt::Key_Left);
    QCOMPARE(Sel(pEdit), qMakePair(0, 0));
    QTest::keyClick(pEdit, Qt::Key_Left);
    QCOMPARE(Sel(pEdit), qMakePair(0, 0));
    QTRY_COMPARE(window.m_pane.m_nSelEnd, 0u);
}

// Ctrl+Right goes to the first digit of the next byte. From 0 that is 1, behind the leading space,
// then 4 and 7.
void TestSelEdit::wordMovesStopAtBytes() {
    CPaneWindow window(64);
    QVERIFY(window.Activate());
    CSelEdit* pEdit = window.m_pHex; // " 30 31 32 33  34 ..."
    pEdit->setFocus();
    QTest::keyClick(pEdit, Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(pEdit->GetCaretPos(), 1);
    QTest::keyClick(pEdit, Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(pEdit->GetCaretPos(), 4);
    QTest::keyClick(pEdit, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(Sel(pEdit), qMakePair(4, 7));
    QTRY_COMPARE(window.m_pane.m_nSelStart, 1u);
    QCOMPARE(window.m_pane.m_nSelEnd, 2u);
    QTest::keyClick(pEdit, Qt::Key_Left, Qt::ControlModifier);
    QCOMPARE(pEdit->GetCaretPos(), 4);
    // A word move stops at the end of a line, and the next one steps over the line break.
    pEdit->SetSel(51, 51);
    // Position 51 is the space after byte 15, whose digits are at 49 and 50, and the line ends at
    // 52. The next line starts at 54 with a space of its own, so its first digit is at 55.
    QTest::keyClick(pEdit, Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(pEdit->GetCaretPos(), 52);
    QTest::keyClick(pEdit, Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(pEdit->GetCaretPos(), 55);
    QTest::keyClick(pEdit, Qt::Key_Left, Qt::ControlModifier);
    QCOMPARE(pEdit->GetCaretPos(), 52);
    QTest::keyClick(pEdit, Qt::Key_Left, Qt::ControlModifier);
    QCOMPARE(pEdit->GetCaretPos(), 49);
}

// What is copied is the text as the view spells it, with spaces and line breaks, not the bytes.
// Both selections cross a line break: hex 0 to 60 passes the line end at 52, and ASCII 2 to 20
// takes 14 characters, CR LF and two characters of the next line.
void TestSelEdit::ctrlCCopiesTheTextAsShown() {
    CPaneWindow window(40);
    QVERIFY(window.Activate());
    QApplication::clipboard()->clear();
    window.m_pHex->setFocus();
    window.m_pHex->SetSel(0, 60);
    QTest::keyClick(window.m_pHex, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(),
             QString::fromLatin1(Text(window.m_pane.m_strHex).left(60)));
    QVERIFY(QApplication::clipboard()->text().contains(QStringLiteral("\r\n")));
    window.m_pAscii->setFocus();
    window.m_pAscii->SetSel(2, 20);
    QTest::keyClick(window.m_pAscii, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("23456789:;<=>?\r\n@A"));
}

// A copy builds only the selected text; one of more than 64 MiB characters asks first, and
// "No" leaves the clipboard alone.
void TestSelEdit::largeCopyAsksFirst_data() {
    QTest::addColumn<qint64>("chars");
    QTest::addColumn<QMessageBox::StandardButton>("answer"); // NoButton: no question expected
    // This is 67108864 characters, the most that may be copied without a question. The last row
    // passes -1, which selects to the end: 20000000 bytes make 1250000 lines of 54 hex characters,
    // about 67.5 million and so above the limit.
    const qint64 nLimit = qint64{64} << 20;
    QTest::newRow("64 MiB: no question") << nLimit << QMessageBox::NoButton;
    QTest::newRow("one more, answered No") << nLimit + 1 << QMessageBox::No;
    QTest::newRow("all of 20 MB as hex, answered Yes") << qint64{-1} << QMessageBox::Yes;
}

void TestSelEdit::largeCopyAsksFirst() {
    QFETCH(qint64, chars);
    QFETCH(QMessageBox::StandardButton, answer);
    CPaneWindow window(20'000'000);
    QVERIFY(window.Activate());
    QApplication::clipboard()->setText(QStringLiteral("before"));
    window.m_pHex->setFocus();
    window.m_pHex->SetSel(0, chars);
    QStringList questions;
    QTimer answerer;
    // The question is modal, so keyClick returns only after it is closed. The timer fires inside
    // the box's own event loop, notes the title and text and clicks a button. A box that was not
    // expected is answered with No, so that the test fails instead of hanging.
    QObject::connect(&answerer, &QTimer::timeout, [&questions, answer] {
        auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (pBox != nullptr && pBox->isVisible()) {
            questions << pBox->windowTitle() + QLatin1Char('|') + pBox->text();
            pBox->button(answer == QMessageBox::NoButton ? QMessageBox::No : answer)->click();
        }
    });
    answerer.start(2);
    QTest::keyClick(window.m_pHex, Qt::Key_C, Qt::ControlModifier);
    answerer.stop();

    const CTextSource& hex = window.m_pHex->Source();
    const qint64 nSelected = chars < 0 ? hex.Length() : chars;
    if (answer == QMessageBox::NoButton) {
        QVERIFY(questions.isEmpty());
    } else {
        // Comparing the whole list also checks that the question was asked just once. The number
        // of characters is written as the default locale writes it.
        QCOMPARE(questions,
                 QStringList{QStringLiteral("Copy|The selection holds %1 characters. Copying them "
                                            "may take a while and needs much memory. Copy them?")
                                 .arg(QLocale().toString(nSelected))});
    }
    const QString copied = QApplication::clipboard()->text();
    if (answer == QMessageBox::No) {
        QCOMPARE(copied, QStringLiteral("before"));
        return;
    }
    // The length and the 80 characters at either end are compared, which avoids building a second
    // text of this size.
    QCOMPARE(copied.size(), nSelected);
    QCOMPARE(copied.left(80), QString::fromLatin1(hex.Chars(0, 80)));
    QCOMPARE(copied.right(80), QString::fromLatin1(hex.Chars(nSelected - 80, nSelected)));
}

// In an editable field each of these keys would replace or remove the five selected characters.
// The text and the selection both have to stay as they were.
void TestSelEdit::typingChangesNothing() {
    CPaneWindow window(40);
    QVERIFY(window.Activate());
    window.m_pAscii->setFocus();
    window.m_pAscii->SetSel(0, 5);
    const QByteArray before = Text(window.m_pAscii->Source());
    QTest::keyClicks(window.m_pAscii, QStringLiteral("xyz"));
    QTest::keyClick(window.m_pAscii, Qt::Key_Delete);
    QTest::keyClick(window.m_pAscii, Qt::Key_Backspace);
    QTest::keyClick(window.m_pAscii, Qt::Key_Return);
    QTest::keyClick(window.m_pAscii, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(Text(window.m_pAscii->Source()), before);
    QCOMPARE(Text(window.m_pane.m_strAscii), before);
    QCOMPARE(Sel(window.m_pAscii), qMakePair(0, 5));
}

// Moves the scroll bar itself, which notifies the window, unlike LineScroll. The hex edit is
// compared after each step without waiting, so the notice has to be handled before the bar's call
// returns.
void TestSelEdit::scrollingTheAsciiEditScrollsTheHexEdit() {
    CPaneWindow window(1600);
    QScrollBar* pBar = window.m_pAscii->verticalScrollBar();
    pBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    pBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(window.m_pAscii->GetFirstVisibleLine(), 2);
    QCOMPARE(window.m_pHex->GetFirstVisibleLine(), 2);
    QCOMPARE(g_nScrollLine, 2);
    pBar->setValue(40);
    QCOMPARE(window.m_pHex->GetFirstVisibleLine(), 40);
    // Two single steps and the jump to 40 make at least three notices.
    QVERIFY(window.VScrolls(window.m_pAscii) >= 3);
    pBar->triggerAction(QAbstractSlider::SliderToMinimum);
    QCOMPARE(window.m_pHex->GetFirstVisibleLine(), 0);
}

void TestSelEdit::wheelOverTheAsciiEditScrollsBoth() {
    CPaneWindow window(1600);
    QWidget* pView = window.m_pAscii->viewport();
    const QPoint point(10, 10);
    // An angle delta of -120 is one notch of the wheel downwards. The number of lines for a notch
    // is a setting, so the test asks only that the view moved and that both edits agree.
    QWheelEvent wheel(point, pView->mapToGlobal(point), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(pView, &wheel);
    const int nFirst = window.m_pAscii->GetFirstVisibleLine();
    QVERIFY(nFirst > 0);
    QCOMPARE(window.m_pHex->GetFirstVisibleLine(), nFirst);
    // The hex edit has no scroll bar, but the wheel scrolls it as well.
    QWheelEvent hexWheel(point, window.m_pHex->viewport()->mapToGlobal(point), QPoint(),
                         QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window.m_pHex->viewport(), &hexWheel);
    // The first notch already brought the hex edit to nFirst, so a wheel that works has to take it
    // further.
    QVERIFY(window.m_pHex->GetFirstVisibleLine() > nFirst);
}

void TestSelEdit::pageDownMovesCaretAndView() {
    CPaneWindow window(1600);
    QVERIFY(window.Activate());
    CSelEdit* pEdit = window.m_pAscii;
    pEdit->setFocus();
    QTest::keyClick(pEdit, Qt::Key_PageDown);
    const int nFirst = pEdit->GetFirstVisibleLine();
    QVERIFY(nFirst > 0);
    // Caret and view move by the same number of lines. From position 0 the caret therefore lands
    // in column 0 of the new first line, which starts at 18 * nFirst.
    QCOMPARE(pEdit->GetCaretPos(), 18 * nFirst);
    QCOMPARE(window.m_pHex->GetFirstVisibleLine(), nFirst);
    QTest::keyClick(pEdit, Qt::Key_PageUp);
    QCOMPARE(pEdit->GetFirstVisibleLine(), 0);
    QCOMPARE(pEdit->GetCaretPos(), 0);
    QCOMPARE(window.m_pHex->GetFirstVisibleLine(), 0);
    // Ctrl+End scrolls the caret into view, and the hex edit follows.
    QTest::keyClick(pEdit, Qt::Key_End, Qt::ControlModifier);
    // The text has 101 lines and only a few fit into the edit, so with the last one in view the
    // first visible line is past 90.
    QVERIFY(pEdit->GetFirstVisibleLine() > 90);
    QCOMPARE(window.m_pHex->GetFirstVisibleLine(), pEdit->GetFirstVisibleLine());
}

// Only the edit with the focus may report. Otherwise the selection that the pane sets in the other
// edit would be reported as well, and the two edits could keep answering each other.
void TestSelEdit::editWithoutFocusNeverReports() {
    CPaneWindow window(64);
    QVERIFY(window.Activate());
    // The button takes the focus, so that neither edit has it while both selections change.
    window.m_pButton->setFocus();
    window.m_pAscii->SetSel(0, 10);
    window.m_pHex->SetSel(0, 10);
    window.m_pAscii->ScrollCaret();
    QCoreApplication::sendPostedEvents(); // any report would have arrived by now
    QCOMPARE(window.Reports(window.m_pAscii), 0);
    QCOMPARE(window.Reports(window.m_pHex), 0);
    // The selection that the pane sets in the other edit does not come back as a report.
    window.m_pAscii->setFocus();
    window.m_pAscii->SetSel(1, 5);
    QTRY_COMPARE(window.Reports(window.m_pAscii), 1);
    // Bytes 1 to 5 are at 3 and at 15 + 1 = 16 in the hex text.
    QTRY_COMPARE(Sel(window.m_pHex), qMakePair(3, 16));
    QCoreApplication::sendPostedEvents(); // any report would have arrived by now
    QCOMPARE(window.Reports(window.m_pHex), 0);
    QCOMPARE(window.m_window.Messages().last().lParam, LPARAM{1});
}

void TestSelEdit::lineScrollSendsNoScrollNotification() {
    CPaneWindow window(1600);
    window.m_pAscii->LineScroll(10);
    QCOMPARE(window.VScrolls(window.m_pAscii), 0);
    QCOMPARE(window.m_pHex->GetFirstVisibleLine(), 0);
    // Scrolling the caret into view does tell the parent.
    window.m_pAscii->SetSel(900, 900);
    window.m_pAscii->ScrollCaret();
    QCOMPARE(window.VScrolls(window.m_pAscii), 1);
    QCOMPARE(window.m_pHex->GetFirstVisibleLine(), window.m_pAscii->GetFirstVisibleLine());
}

// A selection must keep the highlight colour of the active state while another widget has the
// focus. Position 5, a digit of byte 1, is inside the selection, and position 20, a digit of byte
// 6, is outside.
void TestSelEdit::selectionShowsWithoutFocus() {
    CPaneWindow window(64);
    QVERIFY(window.Activate());
    window.m_pButton->setFocus();
    window.m_pHex->SetSel(0, 13); // the first group of line 0
    const QImage image = window.m_pHex->viewport()->grab().toImage();
    const QColor highlight = window.m_pHex->palette().color(QPalette::Active, QPalette::Highlight);
    const QRect first = TextOf(window.m_pHex)->characterRect(5);
    const QRect outside = TextOf(window.m_pHex)->characterRect(20);
    // More than half of the cell's pixels must have exactly the highlight colour. The rest is left
    // for the digit drawn over it.
    const auto highlighted = [&](const QRect& global) {
        const QPoint topLeft = window.m_pHex->viewport()->mapFromGlobal(global.topLeft());
        int nCount = 0;
        for (int x = topLeft.x(); x < topLeft.x() + global.width(); ++x) {
            for (int y = topLeft.y(); y < topLeft.y() + global.height(); ++y) {
                nCount += image.pixelColor(x, y) == highlight ? 1 : 0;
            }
        }
        return nCount * 2 > global.width() * global.height();
    };
    QVERIFY(highlighted(first));
    QVERIFY(!highlighted(outside));
}

// Checks what an assistive tool can read and change. The 40 bytes make 44 characters in lines that
// start at 0, 18 and 36. A line's text includes its CR LF, and the last line holds the bytes 0x50
// to 0x57, 'P' to 'W'.
void TestSelEdit::accessibleTextInterface() {
    CPaneWindow window(40);
    QAccessibleInterface* pInterface = QAccessible::queryAccessibleInterface(window.m_pAscii);
    QVERIFY(pInterface != nullptr);
    QCOMPARE(pInterface->role(), QAccessible::EditableText);
    QVERIFY(pInterface->state().readOnly);
    QVERIFY(pInterface->state().multiLine);
    QVERIFY(pInterface->state().focusable);
    QAccessibleTextInterface* pText = pInterface->textInterface();
    QVERIFY(pText != nullptr);
    const QByteArray& ascii = Text(window.m_pane.m_strAscii);
    QCOMPARE(pText->characterCount(), int(ascii.size()));
    QCOMPARE(pText->text(2, 6), QStringLiteral("2345"));
    QCOMPARE(pInterface->text(QAccessible::Value), QString::fromLatin1(ascii));
    int nStart = -1;
    int nEnd = -1;
    QCOMPARE(pText->textAtOffset(20, QAccessible::LineBoundary, &nStart, &nEnd),
             QString::fromLatin1(ascii.mid(18, 18)));
    QCOMPARE(nStart, 18);
    QCOMPARE(nEnd, 36);
    QCOMPARE(pText->textBeforeOffset(20, QAccessible::LineBoundary, &nStart, &nEnd),
             QString::fromLatin1(ascii.left(18)));
    QCOMPARE(pText->textAfterOffset(20, QAccessible::LineBoundary, &nStart, &nEnd),
             QStringLiteral("PQRSTUVW"));
    QCOMPARE(pText->textAtOffset(3, QAccessible::CharBoundary, &nStart, &nEnd),
             QStringLiteral("3"));

    // The first argument is the index of the selection, 0 for the only one. Changes made through
    // the interface must show in the edit's own selection.
    pText->setSelection(0, 4, 9);
    QCOMPARE(Sel(window.m_pAscii), qMakePair(4, 9));
    QCOMPARE(pText->selectionCount(), 1);
    pText->selection(0, &nStart, &nEnd);
    QCOMPARE(nStart, 4);
    QCOMPARE(nEnd, 9);
    QCOMPARE(pText->cursorPosition(), 9);
    pText->removeSelection(0);
    QCOMPARE(pText->selectionCount(), 0);
    pText->setCursorPosition(7);
    QCOMPARE(Sel(window.m_pAscii), qMakePair(7, 7));

    const QRect rect = pText->characterRect(21);
    QVERIFY(rect.isValid());
    // Going from a point to an offset has to undo going from an offset to a rectangle. The next
    // check asks that neighbouring cells join without a gap, give or take one pixel for rounding.
    QCOMPARE(pText->offsetAtPoint(rect.topLeft() + QPoint(1, rect.height() / 2)), 21);
    QVERIFY(qAbs(pText->characterRect(22).left() - rect.left() - rect.width()) <= 1);

    // Words of the hex text are the two digits of a byte.
    QAccessibleTextInterface* pHex = TextOf(window.m_pHex);
    QCOMPARE(pHex->textAtOffset(5, QAccessible::WordBoundary, &nStart, &nEnd),
             QStringLiteral("31"));
    QCOMPARE(nStart, 4);
    QCOMPARE(nEnd, 6);
}

// Plays two parts. On the offscreen platform it starts this same program in a D-Bus session of its
// own and judges the output. In that child the platform is xcb, so the first branch is passed over
// and the checks on the events run.
void TestSelEdit::accessibleEvents() {
    // The offscreen platform has no accessibility bridge, so events are never delivered there:
    // this test runs itself again in a virtual X display, where they are.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
        const QString dbusRun = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
        if (xvfbRun.isEmpty() || dbusRun.isEmpty()) {
            QSKIP("xvfb-run or dbus-run-session is not installed");
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Keeps the parent's choice of platform out of the child, which gets -platform xcb on its
        // command line.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        // Turns the bridge on without an assistive tool listening; the bridge still needs the
        // accessibility bus, which the session bus starts on the first call to it.
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        // The shell reads the path from the environment inside quotes, so spaces and special
        // characters in it do no harm.
        env.insert(QStringLiteral("VEXLIN_SELF"), QCoreApplication::applicationFilePath());
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The bus call waits for its reply, so the accessibility bus is running before the test
        // starts. If the call fails, && ends the script with an error. The last argument limits
        // the child to this one test.
        const QString script =
            QStringLiteral("dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus "
                           "org.a11y.Bus.GetAddress >/dev/null && "
                           "xvfb-run -a \"$VEXLIN_SELF\" -platform xcb accessibleEvents");
        child.start(dbusRun,
                    {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script});
        QVERIFY(child.waitForFinished(120000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 output.constData());
        // A skipped test also ends with exit code 0, so the PASS line is looked for as well. On
        // failure the child's whole output is shown.
        QVERIFY2(output.contains("PASS   : TestSelEdit::accessibleEvents()"), output.constData());
        return;
    }
    g_events.clear();
    QAccessible::installUpdateHandler(&RecordEvent);
    // Qt passes events to the handler only while accessibility is active, so this has to hold
    // before the window is made.
    QTRY_VERIFY(QAccessible::isActive());
    {
        CPaneWindow window(40);
        QVERIFY(window.Activate());
        window.m_pAscii->setFocus();
        QTRY_VERIFY(g_events.contains(QAccessible::Focus));
        window.m_pAscii->SetSel(1, 4);
        QVERIFY(g_events.contains(QAccessible::TextSelectionChanged));
        QVERIFY(g_events.contains(QAccessible::TextCaretMoved));
        g_events.clear();
        // Only the ASCII edit stays attached, so that every update told is its own.
        window.m_pane.m_editHex = nullptr;
        window.ShowBytes("new");
        QTRY_VERIFY(g_events.contains(QAccessible::TextUpdated));
        // Changes within one frame are told once, from the text told last to the newest.
        g_toldTexts.clear();
        for (const char* pszText : {"one", "two", "three"}) {
            window.ShowBytes(pszText);
        }
        QTRY_VERIFY(!g_toldTexts.isEmpty() && g_toldTexts.last().second == "three");
        // Two outcomes are right. Either the first change is told at once and the others together,
        // as (new, one) and (one, three), or all of them together, as (new, three). Each removed
        // text must be the one inserted before it, or a listener's copy would no longer match.
        QVERIFY(g_toldTexts.size() <= 2);
        const QString previous = g_toldTexts.size() == 2 ? g_toldTexts.first().second : "new";
        QCOMPARE(g_toldTexts.last().first, previous);
        QVERIFY(previous == "one" || previous == "new");
    }
    QAccessible::installUpdateHandler(nullptr);
}

void TestSelEdit::textChangesPaintAtMostOnceAFrame() {
    CPaneWindow window(64);
    // A window that is not exposed gets no paint events, so counting makes no sense before this.
    QVERIFY(QTest::qWaitForWindowExposed(&window.m_window));
    CSelEdit* pEdit = window.m_pAscii;
    // The refresh rate is in hertz: 60 gives about 16.7 ms a frame.
    const qreal nFrameMs = 1000 / pEdit->screen()->refreshRate();
    const CPaintRecorder recorder(pEdit);
    QElapsedTimer clock;
    clock.start();
    QByteArray text;
    for (int n = 0; n < 50; ++n) {
        // Each change may paint before the next one comes, as between two arrivals of data.
        text = QByteArray::number(n);
        window.ShowBytes(text);
        QCoreApplication::processEvents();
    }
    // The newest text shows a frame or so after the last change...
    QTRY_VERIFY(!recorder.Painted().isEmpty() && recorder.Painted().last() == text);
    // ...and the edit painted once for the first change and then at most once a frame.
    const auto nMostPaints = static_cast<qsizetype>(2 + clock.elapsed() / nFrameMs);
    // At 60 Hz, 40 ms allow 2 + 2.4 paints, cut to 4. Painting on every change would come to about
    // 50.
    QVERIFY2(recorder.Painted().size() <= nMostPaints,
             qPrintable(QStringLiteral("%1 paints in %2 ms")
                            .arg(recorder.Painted().size())
                            .arg(clock.elapsed())));
}

// Spaces stand next to drawn characters, so ink that runs over into a neighbour's cell is noticed.
// Of the 18 bytes, byte 16 is a space at position 18 and byte 17 is the W at position 19.
void TestSelEdit::eachCharacterPaintsInItsOwnCell() {
    CPaneWindow window(0);
    CSelEdit* pEdit = window.m_pAscii;
    // Spaces stay empty; a letter and a character without a picture (0x14 shows as a box) fill
    // their cells. The second line begins after the CR LF at 16 and 17.
    window.ShowBytes(QByteArray("W W\x14 W") + QByteArray(11, ' ') + "W");
    const QImage image = pEdit->viewport()->grab().toImage();
    const QList<bool> inked{true, false, true, true, false, true, false};
    for (int n = 0; n < int(inked.size()); ++n) {
        QVERIFY2(HasInk(pEdit, image, TextOf(pEdit)->characterRect(n)) == inked[n],
                 qPrintable(QStringLiteral("cell %1").arg(n)));
    }
    QVERIFY(!HasInk(pEdit, image, TextOf(pEdit)->characterRect(18)));
    QVERIFY(HasInk(pEdit, image, TextOf(pEdit)->characterRect(19)));
}

void TestSelEdit::controlBytesShowWhichTheyAre() {
    // The ASCII text holds the bytes 0x14-0x1F as themselves and those below as a dot. On screen
    // each control byte shows its control picture, or, in a face without those pictures (the
    // test's DejaVu Sans Mono), a dot fainter than a real one: never the box of a missing glyph.
    CPaneWindow window(0);
    // The 13 bytes fit on one line, so cell n shows the byte 0x13 + n. Cell 0 holds 0x13, which
    // the text already turns into a dot, and serves as the real dot to compare with.
    CByteBuffer bytes;
    for (std::uint8_t nByte = 0x13; nByte <= 0x1F; ++nByte) {
        bytes.Append(&nByte, 1);
    }
    window.m_pane.AddData(&bytes, nullptr);
    CSelEdit* pEdit = window.m_pAscii;
    QCOMPARE(pEdit->Source().Chars(0, 13),
             QByteArray(".\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F"));
    const QImage image = pEdit->viewport()->grab().toImage();
    const QColor background = pEdit->viewport()->palette().color(QPalette::Base);
    const auto cell = [&](int nPos) {
        const QRect global = TextOf(pEdit)->characterRect(nPos);
        return image.copy(QRect(pEdit->viewport()->mapFromGlobal(global.topLeft()), global.size()));
    };
    // U+2414 is the control picture for 0x14, and a font that has it is taken to have the others.
    // With pictures, the check ends at each cell differing from the dot.
    const bool bPictures = QRawFont::fromFont(pEdit->font()).supportsCharacter(QChar(0x2414));
    const QImage dot = cell(0);
    for (int n = 1; n < 13; ++n) {
        const QImage control = cell(n);
        QVERIFY2(control != dot, qPrintable(QStringLiteral("cell %1").arg(n)));
        if (bPictures) {
            continue;
        }
        // Less ink than the dot (a box of a missing glyph has much more).
        int nDotInk = 0;
        int nControlInk = 0;
        for (int x = 0; x < dot.width(); ++x) {
            for (int y = 0; y < dot.height(); ++y) {
                const int nDot = background.lightness() - dot.pixelColor(x, y).lightness();
                const int nControl = background.lightness() - control.pixelColor(x, y).lightness();
                // Ink is how much darker than the background each pixel is, summed over the cell,
                // so a fainter dot adds up to less than the real one. A sum of 0 would be an empty
                // cell, which fails too.
                nDotInk += nDot;
                nControlInk += nControl;
            }
        }
        QVERIFY2(nControlInk > 0 && nControlInk < nDotInk,
                 qPrintable(QStringLiteral("%1 of %2").arg(nControlInk).arg(nDotInk)));
    }
}

VEXLIN_TEST_MAIN(TestSelEdit)
#include "tst_seledit.moc"
