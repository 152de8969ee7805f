/*
 * Opens the dialog for typing bytes from the Data menu or with Ctrl+T, works its controls as a
 * user would, and checks what reaches the transmit pane, the stored list of recent entries and the
 * message boxes. The dialog runs modally, so a test hands over a function that runs once the
 * dialog shows, copies what it sees into a plain struct and presses a button to end the dialog.
 * The checks follow after that, on the copies and on the pane. Most tests go through one helper
 * that finds the menu item; the tests that need a store create the application object and clear
 * the store before their first entry.
 */
#include "support/testmain.h"

#include "mainwnd/sheetfixture.h"

#include "app/vexlinapp.h"
#include "mainwnd/typedatadlg.h"
#include "panes/seledit.h"
#include "resources/resource.h"
#include "support/programstore.h"
#include "support/progressprobe.h"
#include "windowing/progressctrl.h"

#include <QAccessible>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>

namespace {

// What the dialog showed at the moment the test looked.
struct SeenDialog {
    QString count;
    QString problem;
    bool bOkEnabled = false;
    // Index into the format list: 0 is Hex, 1 is Text. The start value -1 matches neither, so a
    // look that never took place cannot pass for a real one.
    int nFormat = -1;
    // Index into the line end list: 0 is None, 1 is CR, 2 is LF, 3 is CR LF.
    int nLineEnd = -1;
    bool bLineEndEnabled = false;
    QStringList recent;
    QString bytes;
};

// Copies the state by value, so that it can still be compared after the dialog has closed. Each
// control must exist and have the type it is cast to, as the casts are not checked.
SeenDialog Look(CTypeDataDlg* pDlg) {
    SeenDialog seen;
    seen.count = qobject_cast<QLabel*>(pDlg->GetDlgItem(IDC_TYPE_COUNT))->text();
    seen.problem = qobject_cast<QLabel*>(pDlg->GetDlgItem(IDC_TYPE_PROBLEM))->text();
    seen.bOkEnabled = pDlg->GetDlgItem(IDOK)->isEnabled();
    auto* pFormat = qobject_cast<QComboBox*>(pDlg->GetDlgItem(IDC_TYPE_FORMAT));
    auto* pLineEnd = qobject_cast<QComboBox*>(pDlg->GetDlgItem(IDC_TYPE_LINE_END));
    auto* pRecent = qobject_cast<QComboBox*>(pDlg->GetDlgItem(IDC_TYPE_RECENT));
    seen.nFormat = pFormat->currentIndex();
    seen.nLineEnd = pLineEnd->currentIndex();
    seen.bLineEndEnabled = pLineEnd->isEnabled();
    for (int i = 0; i < pRecent->count(); ++i) {
        seen.recent << pRecent->itemText(i);
    }
    seen.bytes = qobject_cast<QPlainTextEdit*>(pDlg->GetDlgItem(IDC_TYPE_BYTES))->toPlainText();
    return seen;
}

QPlainTextEdit* BytesEdit(CTypeDataDlg* pDlg) {
    return qobject_cast<QPlainTextEdit*>(pDlg->GetDlgItem(IDC_TYPE_BYTES));
}

// Types text key by key as a keyboard would: Enter for a line feed, Shift+Enter for a line
// separator, and characters beyond ASCII as the text of their key.
void Type(QPlainTextEdit* pEdit, const QString& text) {
    // Goes by UTF-16 unit, so a character above U+FFFF would arrive as two separate keys.
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            QTest::keyClick(pEdit, Qt::Key_Return);
        } else if (c == QChar::LineSeparator) {
            QTest::keyClick(pEdit, Qt::Key_Return, Qt::ShiftModifier);
        } else if (c.unicode() < 0x80) {
            QTest::keyClick(pEdit, c.toLatin1());
        } else {
            // The edit inserts the text that the key event carries, so the key code itself does
            // not matter here.
            QTest::sendKeyEvent(QTest::Click, pEdit, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
}

// Setting the index sends a change signal only when it differs from the current one. It also works
// on a disabled list, which the rows with Hex and a line end of 3 need.
void Choose(CTypeDataDlg* pDlg, int nId, int nIndex) {
    qobject_cast<QComboBox*>(pDlg->GetDlgItem(nId))->setCurrentIndex(nIndex);
}

// A mouse click and not a call of click(), so it goes through the button's own event handling; a
// disabled button ignores it, which the test for bad input relies on.
void Press(CTypeDataDlg* pDlg, int nId) {
    QTest::mouseClick(qobject_cast<QPushButton*>(pDlg->GetDlgItem(nId)), Qt::LeftButton);
}

} // namespace

// Typing the bytes to send: the real dialog, opened from the real menu and driven through its
// controls while it runs modally.
class TestTypeData : public QObject, public CSheetTest {
    Q_OBJECT

private:
    // Opens the dialog from the Data menu; act runs on it once it is shown.
    void RunDialog(std::function<void(CTypeDataDlg*)> act) {
        // Set by the handler, so that a menu item that was not found, or opened nothing, fails
        // below instead of passing unnoticed.
        bool bShown = false;
        // Has to be registered before the menu item is triggered, because the trigger does not
        // return until the modal dialog has closed. For the same reason act must end the dialog
        // itself, with OK or Cancel.
        WhenShown<CTypeDataDlg>([&bShown, act = std::move(act)](CTypeDataDlg* pDlg) {
            bShown = true;
            act(pDlg);
        });
        for (QAction* pTop : Sheet().m_pMenuBar->actions()) {
            for (QAction* pItem : pTop->menu()->actions()) {
                // Compared with the full item text, mnemonic and dots included; a reworded menu
                // item has to be changed here too.
                if (pItem->text() == QStringLiteral("&Type Data to Send...")) {
                    pItem->trigger();
                }
            }
        }
        // A failed check in a helper leaves the helper only. The calling test is marked as failed
        // but runs on, with whatever its copies hold.
        QVERIFY(bShown);
        QVERIFY(OpenModal<CTypeDataDlg>() == nullptr);
    }
    // Types the text, sets format and line end, notes what the dialog shows and presses OK.
    SeenDialog Enter(const QString& text, int nFormat, int nLineEnd) {
        SeenDialog seen;
        RunDialog([&](CTypeDataDlg* pDlg) {
            // Format and line end are set before the text, so each key is read under the final
            // choice.
            Choose(pDlg, IDC_TYPE_FORMAT, nFormat);
            Choose(pDlg, IDC_TYPE_LINE_END, nLineEnd);
            Type(BytesEdit(pDlg), text);
            // Looks before OK is pressed, as the dialog has closed by the time the caller can
            // check anything.
            seen = Look(pDlg);
            Press(pDlg, IDOK);
        });
        return seen;
    }
    CDataPane& TxPane() { return Sheet().TestDataPage().m_txPane; }

private slots:
    // Runs before every test and every data row, so each row starts with a new sheet.
    void init() { ShowSheet(); }
    void cleanup() { CloseSheet(); }

    // Qt Test runs the slots in the order of their declaration, so in a full run no other test has
    // opened the dialog before this one.
    void firstOpening() {
        SeenDialog seen;
        QString caption;
        QStringList names;
        QStringList values;
        QStringList formats;
        QStringList lineEnds;
        bool bRecentEditable = false;
        bool bFocusInBytes = false;
        // The handler collects values and compares nothing: a failed check inside it would return
        // before Cancel is pressed, and the modal dialog would stay open.
        RunDialog([&](CTypeDataDlg* pDlg) {
            seen = Look(pDlg);
            caption = pDlg->windowTitle();
            // As a screen reader announces them: by their labels, the lists too.
            for (int nId : {IDC_TYPE_BYTES, IDC_TYPE_FORMAT, IDC_TYPE_LINE_END, IDC_TYPE_RECENT}) {
                names << QAccessible::queryAccessibleInterface(pDlg->GetDlgItem(nId))
                             ->text(QAccessible::Name);
            }
            for (int nId : {IDC_TYPE_FORMAT, IDC_TYPE_LINE_END}) {
                values << QAccessible::queryAccessibleInterface(pDlg->GetDlgItem(nId))
                              ->text(QAccessible::Value);
            }
            auto* pFormat = qobject_cast<QComboBox*>(pDlg->GetDlgItem(IDC_TYPE_FORMAT));
            auto* pLineEnd = qobject_cast<QComboBox*>(pDlg->GetDlgItem(IDC_TYPE_LINE_END));
            for (int i = 0; i < pFormat->count(); ++i) {
                formats << pFormat->itemText(i);
            }
            for (int i = 0; i < pLineEnd->count(); ++i) {
                lineEnds << pLineEnd->itemText(i);
            }
            bRecentEditable =
                qobject_cast<QComboBox*>(pDlg->GetDlgItem(IDC_TYPE_RECENT))->isEditable();
            // Asks the dialog for its own focus widget, which is known even when the window system
            // has not made the dialog the active window.
            bFocusInBytes = pDlg->focusWidget() == pDlg->GetDlgItem(IDC_TYPE_BYTES);
            Press(pDlg, IDCANCEL);
        });
        QVERIFY(bRecentEditable);
        QVERIFY(bFocusInBytes);
        QCOMPARE(caption, QStringLiteral("Type Data"));
        QCOMPARE(names, (QStringList{"Bytes", "Format", "Line End", "Recent"}));
        QCOMPARE(values, (QStringList{"Hex", "None"}));
        QCOMPARE(formats, (QStringList{"Hex", "Text"}));
        QCOMPARE(lineEnds, (QStringList{"None", "CR", "LF", "CR LF"}));
        QCOMPARE(seen.nFormat, 0);
        QCOMPARE(seen.nLineEnd, 0);
        QVERIFY(!seen.bLineEndEnabled); // it applies to Text only
        QCOMPARE(seen.count, QStringLiteral("0 bytes"));
        QCOMPARE(seen.problem, QString());
        // No bytes at all is valid input; emptyEntryIsRefusedWhenSent presses OK in this state.
        QVERIFY(seen.bOkEnabled);
        QVERIFY(seen.recent.isEmpty());
    }

    void okFillsTheDataToSendPane_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("lineEnd");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QByteArray>("bytes");
        // The length is given because the bytes hold zeros; without it the array would end after
        // 01 03.
        QTest::newRow("hex with spaces") << "01 03 00 00 00 0A C5 CD" << 0 << 0 << "8 bytes"
                                         << QByteArray("\x01\x03\x00\x00\x00\x0a\xc5\xcd", 8);
        QTest::newRow("hex, 0x and commas, line end ignored")
            << "0x01,0x02" << 0 << 3 << "2 bytes" << QByteArray("\x01\x02");
        // Five characters and the two bytes of CR LF make 7.
        QTest::newRow("text with CR LF")
            << "GET /" << 1 << 3 << "7 bytes" << QByteArray("GET /\r\n");
        // The user types six characters, a\tb\0, which stand for the four bytes a, tab, b and
        // zero; the LF at the end makes 5.
        QTest::newRow("text escapes, LF")
            << "a\\tb\\0" << 1 << 2 << "5 bytes" << QByteArray("a\tb\0\n", 5);
        QTest::newRow("hex over two lines")
            << "01 02\n03" << 0 << 0 << "3 bytes" << QByteArray("\x01\x02\x03");
        // Each line gets the line end, the last one too: ab, LF, cd, LF is 6 bytes.
        QTest::newRow("text over two lines, LF")
            << "ab\ncd" << 1 << 2 << "6 bytes" << QByteArray("ab\ncd\n");
        // The first character takes two bytes in UTF-8 and the second takes three, so two keys
        // give 5 bytes.
        QTest::newRow("text beyond ASCII as UTF-8")
            << QStringLiteral("\u00e9\u20ac") << 1 << 0 << "5 bytes"
            << QByteArray("\xc3\xa9\xe2\x82\xac");
        // Shift+Enter breaks a line inside the edit's paragraph; it is a line break all the same.
        QTest::newRow("line break within a paragraph")
            << QStringLiteral("a\u2028b") << 1 << 0 << "3 bytes" << QByteArray("a\nb");
        // Kept as it is, the no-break space would take two bytes in UTF-8 and the count would be
        // 4.
        QTest::newRow("no-break space as a space")
            << QStringLiteral("a\u00a0b") << 1 << 0 << "3 bytes" << QByteArray("a b");
    }
    void okFillsTheDataToSendPane() {
        QFETCH(QString, text);
        QFETCH(int, format);
        QFETCH(int, lineEnd);
        QFETCH(QString, count);
        QFETCH(QByteArray, bytes);
        // The pane held other bytes with a selection before.
        CByteBuffer old = ToBuffer(SteppedBytes(3000));
        QVERIFY(TxPane().AddData(&old, nullptr));
        // Values other than 0, so that the checks for 0 below prove a reset. The typed entries are
        // 8 bytes at most, so a selection left at 100 to 200 would lie beyond their end.
        TxPane().m_nSelStart = 100;
        TxPane().m_nSelEnd = 200;
        CProgressCtrl* pProgress = nullptr;

        const SeenDialog seen = Enter(text, format, lineEnd);

        QCOMPARE(seen.count, count);
        QVERIFY(seen.bOkEnabled);
        QCOMPARE(seen.problem, QString());
        // The typed bytes are shown where they will be sent from, as an import leaves them.
        QCOMPARE(Sheet().Tabs()->currentWidget(), &Sheet().TestDataPage());
        QCOMPARE(BufferBytes(TxPane().Data()), bytes);
        QCOMPARE(TxPane().m_nSelStart, 0u);
        QCOMPARE(TxPane().m_nSelEnd, 0u);
        QCOMPARE(TxPane().m_editHex->GetFirstVisibleLine(), 0);
        pProgress = dynamic_cast<CProgressCtrl*>(Sheet().TestDataPage().GetDlgItem(IDC_PROGRESS));
        QVERIFY(pProgress != nullptr);
        // The bar is made ready for a send of the new bytes: for the first row its upper end is 8
        // and its position 0.
        QCOMPARE(CProgressProbe::Upper(*pProgress), static_cast<std::uint32_t>(bytes.size()));
        QCOMPARE(CProgressProbe::Pos(*pProgress), 0u);
        QCOMPARE(Boxes().Count(), 0);
    }

    // Pasted text keeps its lines however they were broken: each break, and the end of the last
    // line, is sent as the chosen line end; without one a break is LF. The count says so first.
    void pastedLinesEndAsChosen_data() {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("lineEnd");
        QTest::addColumn<QByteArray>("bytes");
        // The pasted text ends with a break, so its last line is empty and still gets a line end:
        // 25 bytes pasted, 27 sent.
        QTest::newRow("CR LF as CR LF")
            << "GET / HTTP/1.0\r\nHost: x\r\n"
            << 1 << 3 << QByteArray("GET / HTTP/1.0\r\nHost: x\r\n\r\n");
        QTest::newRow("CR as LF") << "a\rb" << 1 << 2 << QByteArray("a\nb\n");
        QTest::newRow("LF as CR") << "a\nb" << 1 << 1 << QByteArray("a\rb\r");
        // With None the break between the lines becomes LF, but nothing is added after the last
        // line, so this gives 3 bytes.
        QTest::newRow("CR LF with none, as LF") << "a\r\nb" << 1 << 0 << QByteArray("a\nb");
        // The LF at the end comes from the pasted CR, not from an added line end.
        QTest::newRow("CR with none, as LF") << "a\rb\r" << 1 << 0 << QByteArray("a\nb\n");
        QTest::newRow("line separator as CR LF")
            << QStringLiteral("a\u2028b") << 1 << 3 << QByteArray("a\r\nb\r\n");
        // An escape is a byte the user asked for, not a line break.
        QTest::newRow("escaped LF stays LF") << "a\\nb\nc" << 1 << 3 << QByteArray("a\nb\r\nc\r\n");
        QTest::newRow("hex lines unaffected")
            << "01\r\n02\r03" << 0 << 3 << QByteArray("\x01\x02\x03");
    }
    void pastedLinesEndAsChosen() {
        QFETCH(QString, pasted);
        QFETCH(int, format);
        QFETCH(int, lineEnd);
        QFETCH(QByteArray, bytes);
        QApplication::clipboard()->setText(pasted);
        SeenDialog seen;
        RunDialog([&](CTypeDataDlg* pDlg) {
            Choose(pDlg, IDC_TYPE_FORMAT, format);
            Choose(pDlg, IDC_TYPE_LINE_END, lineEnd);
            // Pastes with the keyboard, so the text passes through the edit's own handling of line
            // breaks, as it does for a user.
            QTest::keyClick(BytesEdit(pDlg), Qt::Key_V, Qt::ControlModifier);
            seen = Look(pDlg);
            Press(pDlg, IDOK);
        });
        QVERIFY(!seen.bytes.isEmpty()); // the paste arrived
        QCOMPARE(seen.count, QStringLiteral("%1 bytes").arg(bytes.size()));
        QCOMPARE(BufferBytes(TxPane().Data()), bytes);
    }

    void badInputDisablesOkAndSaysWhere() {
        const QByteArray before("keep");
        CByteBuffer old = ToBuffer(before);
        QVERIFY(TxPane().AddData(&old, nullptr));
        SeenDialog bad;
        SeenDialog fixed;
        bool bStayedOpen = false;
        RunDialog([&](CTypeDataDlg* pDlg) {
            QTest::keyClicks(BytesEdit(pDlg), QStringLiteral("01 02"));
            QTest::keyClick(BytesEdit(pDlg), Qt::Key_Return);
            QTest::keyClicks(BytesEdit(pDlg), QStringLiteral("03 0g"));
            bad = Look(pDlg);
            // Enter on the default button does nothing while it is disabled.
            Press(pDlg, IDOK);
            bStayedOpen = pDlg->isVisible();
            QTest::keyClick(BytesEdit(pDlg), Qt::Key_Backspace);
            QTest::keyClicks(BytesEdit(pDlg), QStringLiteral("f"));
            fixed = Look(pDlg);
            Press(pDlg, IDCANCEL);
        });
        // Lines and columns count from 1: in "03 0g" the g is the fifth character of the second
        // line.
        QCOMPARE(bad.problem, QStringLiteral("Cannot read line 2, column 5."));
        QVERIFY(!bad.bOkEnabled);
        // One bad character makes the whole entry unreadable; the three good bytes before it are
        // not counted.
        QCOMPARE(bad.count, QStringLiteral("0 bytes"));
        QVERIFY(bStayedOpen);
        QCOMPARE(fixed.problem, QString());
        QVERIFY(fixed.bOkEnabled);
        // Backspace takes away the g and f completes the pair, which leaves 01 02 03 0f.
        QCOMPARE(fixed.count, QStringLiteral("4 bytes"));
        // Cancel leaves the pane as it was.
        QCOMPARE(BufferBytes(TxPane().Data()), before);
    }

    // Switching the format reads the same text anew.
    void formatChangeRecounts() {
        SeenDialog asHex;
        SeenDialog asText;
        RunDialog([&](CTypeDataDlg* pDlg) {
            QTest::keyClicks(BytesEdit(pDlg), QStringLiteral("0102"));
            asHex = Look(pDlg);
            Choose(pDlg, IDC_TYPE_FORMAT, 1);
            Choose(pDlg, IDC_TYPE_LINE_END, 1);
            asText = Look(pDlg);
            Press(pDlg, IDCANCEL);
        });
        QCOMPARE(asHex.count, QStringLiteral("2 bytes"));
        // As text the same four digits are four bytes, and the chosen CR adds the fifth.
        QCOMPARE(asText.count, QStringLiteral("5 bytes"));
        QVERIFY(asText.bLineEndEnabled);
    }

    void formatAndLineEndKeptForTheRun() {
        // Pressing OK is what hands the choices on to the next opening; the typed text is not
        // carried over, as the last check shows.
        Enter(QStringLiteral("x"), 1, 1);
        SeenDialog again;
        RunDialog([&](CTypeDataDlg* pDlg) {
            again = Look(pDlg);
            Press(pDlg, IDCANCEL);
        });
        QCOMPARE(again.nFormat, 1);
        QCOMPARE(again.nLineEnd, 1);
        QVERIFY(again.bLineEndEnabled);
        QCOMPARE(again.bytes, QString());
    }

    void recentEntriesAreOfferedAndStored() {
        CVexlinApp app;
        app.SetRegistryKey(QStringLiteral("Quorvane Systems"));
        // Starts from an empty store, so entries of earlier tests or runs do not upset the counts
        // and the order below.
        ProgramStore().clear();
        Enter(QStringLiteral("01 02"), 0, 0);
        Enter(QStringLiteral("hi"), 1, 2);
        SeenDialog offered;
        SeenDialog first;
        SeenDialog second;
        RunDialog([&](CTypeDataDlg* pDlg) {
            offered = Look(pDlg);
            auto* pRecent = pDlg->GetDlgItem(IDC_TYPE_RECENT);
            pRecent->setFocus();
            // The first Down takes the newest entry and the next one the older. Each brings back
            // its text together with the format and line end it was entered with.
            QTest::keyClick(pRecent, Qt::Key_Down);
            first = Look(pDlg);
            QTest::keyClick(pRecent, Qt::Key_Down);
            second = Look(pDlg);
            Press(pDlg, IDOK);
        });
        QCOMPARE(offered.recent, (QStringList{"hi", "01 02"}));
        QCOMPARE(first.bytes, QStringLiteral("hi"));
        QCOMPARE(first.nFormat, 1);
        QCOMPARE(first.nLineEnd, 2);
        // The two letters of "hi" and the LF that was stored with them.
        QCOMPARE(first.count, QStringLiteral("3 bytes"));
        QCOMPARE(second.bytes, QStringLiteral("01 02"));
        QCOMPARE(second.nFormat, 0);
        QCOMPARE(BufferBytes(TxPane().Data()), QByteArray("\x01\x02"));
        QSettings store = ProgramStore();
        store.beginGroup(QStringLiteral("Recent Data"));
        // Sending "01 02" again moves it to the front and adds no second copy: the count stays 2,
        // and Entry 1 is the newest.
        QCOMPARE(store.value("Count").toInt(), 2);
        QCOMPARE(store.value("Entry 1").toString(), QStringLiteral("01 02"));
        QCOMPARE(store.value("Entry 2").toString(), QStringLiteral("hi"));
    }

    // Recent that the store refuses says so, with the store's file and the reason, and the entry
    // is sent all the same.
    void recentThatCannotBeSavedSaysSo() {
        CVexlinApp app;
        app.SetRegistryKey(QStringLiteral("Quorvane Systems"));
        ProgramStore().clear();
        // This entry makes the store write its file, which must exist for the removal below to
        // succeed.
        Enter(QStringLiteral("before"), 1, 0);
        const QString strFile = ProgramStore().fileName();
        // Set up before the file is replaced, so the directory goes away even when a check below
        // returns early. rmdir does not remove a regular file, so a store that was never blocked
        // is left alone.
        const auto unblock = qScopeGuard([&strFile] { QDir().rmdir(strFile); });
        // An empty directory in place of the file makes the store fail to write, whatever rights
        // the user running the test has.
        QVERIFY(QFile::remove(strFile) && QDir().mkpath(strFile));
        const int nBoxesBefore = Boxes().Count();

        Enter(QStringLiteral("01 02"), 0, 0);

        QCOMPARE(Boxes().Count(), nBoxesBefore + 1);
        const SeenMessageBox& box = Boxes().Last();
        QCOMPARE(box.text, QStringLiteral("The entry is sent, but Recent could not be saved."));
        QCOMPARE(box.caption, QStringLiteral("Type Data"));
        QCOMPARE(box.icon, QMessageBox::Warning);
        QVERIFY2(box.detail.contains(strFile) && box.detail.contains("Is a directory"),
                 qPrintable(box.detail));
        QCOMPARE(BufferBytes(TxPane().Data()), QByteArray("\x01\x02"));
    }

    // Recent keeps entries up to 64 KiB of text; a larger one is sent all the same, the dialog
    // says on one line that Recent will not keep it, and the store is left as it was.
    void largeEntryIsSentButNotKept_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("kept");
        QTest::newRow("64 KiB") << 64 * 1024 << true;
        QTest::newRow("one byte more") << 64 * 1024 + 1 << false;
    }
    void largeEntryIsSentButNotKept() {
        QFETCH(int, length);
        QFETCH(bool, kept);
        CVexlinApp app;
        app.SetRegistryKey(QStringLiteral("Quorvane Systems"));
        ProgramStore().clear();
        // Serves two ends: it puts one known entry into the store, and it leaves the dialog on
        // Text with no line end, which the run below relies on as it chooses neither.
        Enter(QStringLiteral("before"), 1, 0);
        // Hex digits are plain ASCII without escapes or breaks, so characters and bytes are equal
        // in number. toHex gives two digits per byte, and the cut brings that back to the wanted
        // length, odd ones included.
        const QByteArray text = SteppedBytes(length).toHex().left(length);
        QApplication::clipboard()->setText(QString::fromLatin1(text));
        SeenDialog seen;
        bool bNoteWhole = false;
        RunDialog([&](CTypeDataDlg* pDlg) {
            QTest::keyClick(BytesEdit(pDlg), Qt::Key_V, Qt::ControlModifier);
            seen = Look(pDlg);
            const auto* pNote = qobject_cast<QLabel*>(pDlg->GetDlgItem(IDC_TYPE_PROBLEM));
            // The note counts as shown whole when the width it asks for fits the label and the
            // label does not wrap.
            bNoteWhole = pNote->sizeHint().width() <= pNote->width() && !pNote->wordWrap();
            Press(pDlg, IDOK);
        });
        QCOMPARE(seen.problem,
                 kept ? QString()
                      : QStringLiteral("Larger than 64 KiB: it is sent, but not kept in Recent."));
        QVERIFY(bNoteWhole);
        QVERIFY(seen.bOkEnabled);
        QCOMPARE(BufferBytes(TxPane().Data()), text);
        QSettings store = ProgramStore();
        store.beginGroup(QStringLiteral("Recent Data"));
        QCOMPARE(store.value("Count").toInt(), kept ? 2 : 1);
        // When the large entry is not kept, the newest one is still "before", with its 6
        // characters.
        QCOMPARE(store.value("Entry 1").toString().size(), kept ? length : 6);
    }

    // An empty entry empties the pane; sending then gives the usual refusal.
    void emptyEntryIsRefusedWhenSent() {
        CByteBuffer old = ToBuffer(QByteArray("old"));
        QVERIFY(TxPane().AddData(&old, nullptr));
        Enter(QString(), 0, 0);
        // Both a pane without a buffer and one with an empty buffer count as emptied.
        QCOMPARE(TxPane().Data() == nullptr || TxPane().Data()->IsEmpty(), true);
        qobject_cast<QPushButton*>(Sheet().TestDataPage().GetDlgItem(IDC_SEND_ALL))->click();
        // This test opens no link either, yet the one box tells of the missing data and not of a
        // failed transmission.
        QCOMPARE(Boxes().Count(), 1);
        QCOMPARE(Boxes().Last().text, QStringLiteral("No data to transmit"));
        QCOMPARE(Boxes().Last().caption, QStringLiteral("Data Error"));
    }

    void ctrlTOpensTheDialog() {
        Sheet().activateWindow();
        // Shortcuts work in the active window, so the key has to wait until the sheet is active.
        QVERIFY(QTest::qWaitForWindowActive(&Sheet()));
        bool bShown = false;
        WhenShown<CTypeDataDlg>([&bShown](CTypeDataDlg* pDlg) {
            bShown = true;
            Press(pDlg, IDCANCEL);
        });
        // The key goes to a text field on another page, which shows that the shortcut works from
        // there and that the field does not swallow it.
        QTest::keyClick(Sheet().ConnectSettingsPage().GetDlgItem(IDC_MACHINE), Qt::Key_T,
                        Qt::ControlModifier);
        QTRY_VERIFY(bShown);
    }
};

// The moc file is included after this because the class with Q_OBJECT is defined in a source file,
// and the generated code needs to see that definition.
VEXLIN_TEST_MAIN(TestTypeData)
#include "tst_typedata.moc"
