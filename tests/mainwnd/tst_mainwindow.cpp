/*
 * Drives the application's main window as a user would and checks the outcome in its pages, menus,
 * message boxes, g_settings and the settings store. A typical test fills a Settings value, hands
 * it to ShowMainWindow, triggers a menu item found by its text, then looks at the recorded Boxes()
 * or opens the store through ProgramStore(). These tests share global state, so they rely on
 * StartClean running before each test function and each data row. Where a test uses both a
 * CVexlinApp and a window, the app is declared first, so that the window is destroyed before it.
 */
#include "support/testmain.h"

#include "mainwnd/sheetfixture.h"

#include "app/vexlinapp.h"
#include "io/commandlock.h"
#include "mainwnd/aboutdlg.h"
#include "mainwnd/persistedsettings.h"
#include "resources/resource.h"
#include "support/fulldevice.h"
#include "support/programstore.h"
#include "support/smalldisk.h"
#include "windowing/menu.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>

#include <optional>

#include <sys/stat.h>

namespace {

// Matches the full text, mnemonic ampersand and dots included, so "&Minimize" is found and
// "Minimize" is not. The search goes one level deep and takes the first match. Each entry of the
// bar must own a menu, because its menu() is used without a test for null.
QAction* FindAction(QMenuBar* pBar, const QString& text) {
    for (QAction* pTop : pBar->actions()) {
        for (QAction* pItem : pTop->menu()->actions()) {
            if (pItem->text() == text) {
                return pItem;
            }
        }
    }
    // Several callers call trigger() on the result at once, so a renamed item ends those tests
    // with a null pointer rather than a failed comparison.
    return nullptr;
}

// Separators come out as "-", so one list comparison covers the wording, the order and the
// grouping of a menu.
QStringList ItemTexts(QMenu* pMenu) {
    QStringList texts;
    for (QAction* pItem : pMenu->actions()) {
        texts << (pItem->isSeparator() ? QStringLiteral("-") : pItem->text());
    }
    // An item's enabled state and shortcut are not part of the result; menuShortcuts looks at the
    // shortcuts.
    return texts;
}

// A visitor that notes the persisted values' names, kinds and defaults in the order visited.
struct CNameRecorder {
    // A reference, so that the const call operators can still append and the list stays with the
    // caller after the temporary visitor is gone.
    QStringList& names;
    // The overload is picked by the argument types of the visiting call. A plain string comes
    // without a default, so just its name is noted, as in "Machine (string)".
    void operator()(const char* pszName, std::string&) const {
        names << QStringLiteral("%1 (string)").arg(QLatin1String(pszName));
    }
    // The value itself is ignored and the default noted: "LogRx View" with default 1 becomes
    // "LogRx View (int, 1)".
    void operator()(const char* pszName, int&, int nDefault) const {
        names << QStringLiteral("%1 (int, %2)").arg(QLatin1String(pszName)).arg(nDefault);
    }
    // The quotes keep an empty default visible: "Line Settings" is noted as (string, "") and so
    // differs from a string that has no default at all.
    void operator()(const char* pszName, const SCheckedText& text) const {
        names << QStringLiteral("%1 (string, \"%2\")")
                     .arg(QLatin1String(pszName), QLatin1String(text.pszDefault));
    }
    // Noted as "number text" to keep these apart from the plain ints: a change of "Rx View Bytes"
    // from one kind to the other fails the test even if the default stays 500.
    void operator()(const char* pszName, const SNumberText& number) const {
        names << QStringLiteral("%1 (number text, %2)")
                     .arg(QLatin1String(pszName))
                     .arg(number.nDefault);
    }
};

// What stands where the store's file belongs, so that Update Registry cannot write it.
enum class EStoreBlock { Folder, Pipe, LinkToFullDevice, NearlyFullDisk, DanglingLink };

// Puts the block in place of strFile; for a nearly full disk, the file moves onto pDisk, strFile
// becomes a link to it there, and the disk is filled. False when that did not work.
bool BlockStore(EStoreBlock block, const QString& strFile, const CSmallDisk* pDisk) {
    // mkfifo takes a path in the file system's byte encoding, not a QString.
    const QByteArray file = QFile::encodeName(strFile);
    switch (block) {
    case EStoreBlock::Folder:
        // The file has to go first: mkpath cannot make a folder where a file of that name stands.
        return QFile::remove(strFile) && QDir().mkpath(strFile);
    case EStoreBlock::Pipe:
        // mkfifo refuses a name that exists, so this too depends on the earlier removal, and on a
        // file having been there to remove.
        return QFile::remove(strFile) && ::mkfifo(file.constData(), 0600) == 0;
    case EStoreBlock::LinkToFullDevice:
        // QFile::link takes the target first and the name of the new link second.
        return QFile::remove(strFile) && QFile::link(FullDevicePath(), strFile);
    case EStoreBlock::DanglingLink:
        // Into a folder beside it that is not there.
        return QFile::remove(strFile) &&
               QFile::link(QStringLiteral("missing/Vexlin.conf"), strFile);
    // The order matters. The copy is made before the original is removed, so that the stored
    // values survive, and the disk is filled last, because the copy needs room on it. pDisk must
    // not be null here; the other cases do not touch it.
    case EStoreBlock::NearlyFullDisk: {
        const QString strMoved = pDisk->Path() + QStringLiteral("/Vexlin.conf");
        return QFile::copy(strFile, strMoved) && QFile::remove(strFile) &&
               QFile::link(strMoved, strFile) && pDisk->FillLeaving(4096);
    }
    }
    // Each enumerator returns from its own case, so this is reached just for a value outside the
    // enumeration.
    return false;
}

} // namespace

// QTest::addColumn and QFETCH pass values through Qt's meta-type system, which this registers the
// enum with. It stands outside the unnamed namespace because the macro specialises a Qt template
// and has to be used at global scope.
Q_DECLARE_METATYPE(EStoreBlock)

// The main window itself: construction, initialisation, its menu bar and the commands on it that
// do not concern the link.
class TestMainWindow : public QObject, public CCleanStartTest {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function, and for a data-driven one before each row, so
    // no row sees the boxes or settings of the row before it.
    void init() { StartClean(); }
    // Runs after a failed test as well, because a failed check merely returns from the test
    // function.
    void cleanup() { StopAnswering(); }

    // The sheet is built but not shown. At this stage the three pages are in place while the menu
    // bar and the link object are still null; menuBar checks the bar once the window is shown. The
    // page order fixed here is what SetActivePage(1) in later tests relies on to reach the Test
    // Data page.
    void construction() {
        CObservedSheet sheet;
        QCOMPARE(sheet.windowTitle(), QStringLiteral("Vexlin"));
        QCOMPARE(sheet.GetPageCount(), 3);
        // Compares addresses: the tabs must hold the very page objects that the accessors return.
        QCOMPARE(sheet.Tabs()->widget(0), &sheet.ConnectSettingsPage());
        QCOMPARE(sheet.Tabs()->widget(1), &sheet.TestDataPage());
        QCOMPARE(sheet.Tabs()->widget(2), &sheet.ConversationPage());
        QCOMPARE(sheet.Tabs()->tabText(0), QStringLiteral("Connect Settings"));
        QCOMPARE(sheet.Tabs()->tabText(1), QStringLiteral("Test Data"));
        QCOMPARE(sheet.Tabs()->tabText(2), QStringLiteral("Conversation"));
        QCOMPARE(sheet.m_pCommObject, nullptr);
        QCOMPARE(sheet.m_pMenuBar, nullptr);
    }

    void initialisation() {
        Settings settings = FirstRunSettings();
        // Zero is not a usable connection type. The window has to replace it with the active TCP
        // type before the first page is drawn, which the checks on g_settings and on the label
        // below confirm.
        settings.ConnectionType = 0;
        auto pSheet = ShowMainWindow(settings);

        QCOMPARE(pSheet->Title(), QStringLiteral("Vexlin - [ Not Connected ]"));
        QCOMPARE(g_settings.ConnectionType, static_cast<int>(ID_CONNECT_TCP_ACTIVE));
        QCOMPARE(pSheet->Tabs()->currentWidget(), &pSheet->ConnectSettingsPage());
        // The Connect Settings page saw the working type when it was first shown.
        auto* pLabel =
            qobject_cast<QLabel*>(pSheet->ConnectSettingsPage().GetDlgItem(IDC_CONNECT_TYPE));
        QVERIFY(pLabel != nullptr);
        QCOMPARE(pLabel->text(), QStringLiteral("TCP/IP active connection"));
        // A page gets its window when it is first shown. The Update Registry tests build on this
        // to tell a page that was skipped from one that was read.
        QVERIFY(!pSheet->TestDataPage().GetSafeHwnd());
        QCOMPARE(Boxes().Count(), 0);
    }

    // The 12 pixels the window loses come out of the margin kept for them: both pages stay
    // wholly visible.
    void windowIsTwelvePixelsLower() {
        auto pSheet = ShowMainWindow();
        // Brings up the Test Data page, which has no window until it is shown, so that both pages
        // can be measured.
        pSheet->SetActivePage(1);
        for (CPropertyPage* pPage : {static_cast<CPropertyPage*>(&pSheet->ConnectSettingsPage()),
                                     static_cast<CPropertyPage*>(&pSheet->TestDataPage())}) {
            // The 300 by 200 are dialog units, which MapDialogRect turns into pixels according to
            // the font. The needed height is therefore computed for each page and not written as a
            // pixel count.
            const QRect needed = pPage->MapDialogRect(QRect(0, 0, 300, 200));
            QVERIFY2(
                pPage->height() >= needed.height(),
                qPrintable(QStringLiteral("%1 < %2").arg(pPage->height()).arg(needed.height())));
            // A page can be tall enough and still be cut off by the window around it, so the lower
            // edge of the needed area is also mapped into window coordinates and compared with the
            // window's height.
            const QPoint bottom = pPage->mapTo(pSheet.get(), QPoint(0, needed.height()));
            QVERIFY(bottom.y() < pSheet->height());
        }
        // That is the least size; the window may grow.
        QCOMPARE(pSheet->minimumSize(), pSheet->size());
        // QWIDGETSIZE_MAX is Qt's value for a widget without an upper limit.
        QCOMPARE(pSheet->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    }

    void windowIsCentredOnItsScreen() {
        auto pSheet = ShowMainWindow();
        // A lambda, so that each poll of the wait below measures again. The frame's geometry
        // counts the title bar and borders, and the available geometry leaves out panels and
        // docks. Two pixels of tolerance allow for rounding of the centres.
        const auto offCentre = [&pSheet] {
            return pSheet->frameGeometry().center() -
                   pSheet->screen()->availableGeometry().center();
        };
        // The platform places a new window once it is shown; wait for that rather than race it.
        QTRY_VERIFY2_WITH_TIMEOUT(
            std::abs(offCentre().x()) <= 2 && std::abs(offCentre().y()) <= 2,
            qPrintable(QStringLiteral("%1,%2").arg(offCentre().x()).arg(offCentre().y())), 20000);
    }

    // Checks the complete texts with their ampersands, so a lost or moved mnemonic fails here too.
    // FindAction looks items up by these same texts, so a renamed item has to be changed in both
    // places.
    void menuBar() {
        auto pSheet = ShowMainWindow();
        QMenuBar* pBar = pSheet->m_pMenuBar;
        QVERIFY(pBar != nullptr);
        // As a child of the window, the bar is deleted together with it.
        QCOMPARE(pBar->parentWidget(), static_cast<QWidget*>(pSheet.get()));
        QCOMPARE(pBar->actions().size(), 3);
        QCOMPARE(pBar->actions()[0]->text(), QStringLiteral("&File"));
        QCOMPARE(pBar->actions()[1]->text(), QStringLiteral("&Data"));
        QCOMPARE(pBar->actions()[2]->text(), QStringLiteral("&Help"));
        QCOMPARE(ItemTexts(pBar->actions()[0]->menu()),
                 QStringList({"&Minimize", "-", "&Update Registry", "E&xit"}));
        QCOMPARE(
            ItemTexts(pBar->actions()[1]->menu()),
            QStringList({"&Type Data to Send...", "Save Data to &Send As...",
                         "Save &Received Data As...", "Save Con&versation As...",
                         "Save Conversation as Chec&k...", "-", "Record &Timing", "Res&ponder...",
                         "-", "Toggle &DTR", "Toggle &RTS", "Send &Break", "-", "Run &Check..."}));
        QCOMPARE(ItemTexts(pBar->actions()[2]->menu()),
                 QStringList({"Vexlin &Help", "&About Vexlin..."}));
    }

    // A row with an empty QKeySequence states that the item has no shortcut; it is not a gap in
    // the table.
    void menuShortcuts_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QKeySequence>("shortcut");
        QTest::newRow("Type Data") << "&Type Data to Send..." << QKeySequence(Qt::CTRL | Qt::Key_T);
        QTest::newRow("Save Data to Send") << "Save Data to &Send As..." << QKeySequence();
        QTest::newRow("Save Received Data")
            << "Save &Received Data As..." << QKeySequence(Qt::CTRL | Qt::Key_S);
        QTest::newRow("Help") << "Vexlin &Help" << QKeySequence(Qt::Key_F1);
        QTest::newRow("About") << "&About Vexlin..." << QKeySequence();
        QTest::newRow("Toggle DTR") << "Toggle &DTR" << QKeySequence();
        QTest::newRow("Send Break") << "Send &Break" << QKeySequence();
    }
    void menuShortcuts() {
        QFETCH(QString, item);
        QFETCH(QKeySequence, shortcut);
        auto pSheet = ShowMainWindow();
        QAction* pAction = FindAction(pSheet->m_pMenuBar, item);
        QVERIFY(pAction != nullptr);
        QCOMPARE(pAction->shortcut(), shortcut);
        // None of the items in the table carries a check mark. Record Timing does, and has its own
        // test below.
        QVERIFY(!pAction->isCheckable());
    }

    // Record Timing is a check item: each choice turns the setting over, and the mark shows it.
    void recordTimingToggles() {
        // The local value just sets the starting point. The toggles are looked for in g_settings,
        // which the window works on.
        Settings settings = FirstRunSettings();
        settings.Timing = 1; // as a stored 1 loads it
        auto pSheet = ShowMainWindow(settings);
        QAction* pItem = FindAction(pSheet->m_pMenuBar, QStringLiteral("Record &Timing"));
        QVERIFY(pItem != nullptr);
        QVERIFY(pItem->isCheckable());
        QVERIFY(pItem->isChecked());
        // trigger() runs the command before it returns, so setting and mark can be compared at
        // once: 1 to 0 here, and back to 1 with the second call.
        pItem->trigger();
        QCOMPARE(g_settings.Timing, 0);
        QVERIFY(!pItem->isChecked());
        pItem->trigger();
        QCOMPARE(g_settings.Timing, 1);
        QVERIFY(pItem->isChecked());
        // Dropped while commands are locked out: mark and setting stay as they were.
        {
            // The lock holds until the end of this block. An enabled checkable QAction turns its
            // own mark over when triggered, so a command that is dropped could leave the mark at
            // odds with the setting; that is why both are checked afterwards.
            const CCommandLock lock;
            pItem->trigger();
        }
        QCOMPARE(g_settings.Timing, 1);
        QVERIFY(pItem->isChecked());
        QCOMPARE(Boxes().Count(), 0);
    }

    void helpFromMenu() {
        CVexlinApp app;
        auto pSheet = ShowMainWindow();
        // The box is modal but is answered for the test, so trigger() returns and the box is
        // already counted on the next line.
        FindAction(pSheet->m_pMenuBar, QStringLiteral("Vexlin &Help"))->trigger();
        QCOMPARE(Boxes().Count(), 1);
        QCOMPARE(Boxes().Last().caption, QStringLiteral("Vexlin Help"));
        QCOMPARE(Boxes().Last().owner.data(), static_cast<QWidget*>(pSheet.get()));
    }

    // The dialog is modal: trigger() does not return until it has closed. What is to be checked
    // must therefore be copied out while it is open, in a callback set up beforehand. Capturing
    // the locals by reference works because they outlive that call.
    void aboutBox() {
        auto pSheet = ShowMainWindow();
        QString caption;
        QString nameLine;
        QPoint offCentre;
        bool bHasIcon = false;
        WhenShown<CAboutDlg>([&](CAboutDlg* pDlg) {
            caption = pDlg->windowTitle();
            bHasIcon = qobject_cast<QLabel*>(pDlg->GetDlgItem(IDR_MAINFRAME)) != nullptr;
            // The version line is found by its text rather than by a control number. If no label
            // contains "Version", nameLine stays empty and the comparison below fails.
            for (QLabel* pLabel : pDlg->findChildren<QLabel*>()) {
                if (pLabel->text().contains(QStringLiteral("Version"))) {
                    nameLine = pLabel->text();
                }
            }
            // Has to be measured while the dialog is open, and against the window, not the screen.
            offCentre = pDlg->frameGeometry().center() - pSheet->frameGeometry().center();
            auto* pOk = qobject_cast<QPushButton*>(pDlg->GetDlgItem(IDOK));
            QVERIFY(pOk != nullptr);
            QTest::mouseClick(pOk, Qt::LeftButton);
        });

        FindAction(pSheet->m_pMenuBar, QStringLiteral("&About Vexlin..."))->trigger();

        QCOMPARE(caption, QStringLiteral("About Vexlin..."));
        QVERIFY(bHasIcon);
        QCOMPARE(nameLine, QStringLiteral("Vexlin Version 1.0"));
        QVERIFY2(std::abs(offCentre.x()) <= 2 && std::abs(offCentre.y()) <= 2,
                 qPrintable(QStringLiteral("%1,%2").arg(offCentre.x()).arg(offCentre.y())));
        // Confirms that the click on OK did close the dialog.
        QVERIFY(OpenModal<CAboutDlg>() == nullptr);
        QCOMPARE(Boxes().Count(), 0);
    }

    void minimizeFromMenu() {
        auto pSheet = ShowMainWindow();
        FindAction(pSheet->m_pMenuBar, QStringLiteral("&Minimize"))->trigger();
        // The window system carries out the minimising and reports it later, so the state is
        // polled rather than read once.
        QTRY_VERIFY(pSheet->isMinimized());
        QCOMPARE(pSheet->Title(), QStringLiteral("Vexlin - [ Not Connected ]"));
    }

    // Exit closes the window without asking and without saving: a store that is still empty at the
    // end shows that only a command such as Update Registry writes settings.
    void exitClosesWindow() {
        CVexlinApp app;
        auto pSheet = ShowMainWindow();
        FindAction(pSheet->m_pMenuBar, QStringLiteral("E&xit"))->trigger();
        QVERIFY(!pSheet->isVisible());
        QCOMPARE(Boxes().Count(), 0);
        QVERIFY(ProgramStore().allKeys().isEmpty());
    }

    void helpKeyShowsHelp() {
        CVexlinApp app;
        auto pSheet = ShowMainWindow();
        pSheet->activateWindow();
        pSheet->activateWindow();
        // Key input and shortcuts depend on the window being active, and activation is granted by
        // the window system some time after it is asked for.
        QVERIFY(QTest::qWaitForWindowActive(pSheet.get()));
        // The key goes to an edit field inside a page, not to the window, to show that F1 works
        // from wherever the focus is while typing.
        QTest::keyClick(pSheet->ConnectSettingsPage().GetDlgItem(IDC_MACHINE), Qt::Key_F1);
        QTRY_COMPARE(Boxes().Count(), 1);
        QCOMPARE(Boxes().Last().caption, QStringLiteral("Vexlin Help"));
        QCOMPARE(Boxes().Last().icon, QMessageBox::Information);
        QCOMPARE(Boxes().Last().owner.data(), static_cast<QWidget*>(pSheet.get()));
    }

    // Fixes names, kinds, defaults and order together. The names are the keys in the store: with
    // one renamed, a value saved earlier under the old key would no longer be found, and a changed
    // default alters what a missing value loads as.
    void persistedValuesInStoredOrder() {
        Settings settings;
        QStringList names;
        VisitPersistedSettings(settings, CNameRecorder{names});
        QCOMPARE(names, QStringList({"Machine (string)",
                                     "Port (string)",
                                     "Rx Log (string)",
                                     "Tx Log (string)",
                                     "LogRx File (int, 0)",
                                     "LogTx File (int, 0)",
                                     "LogRx View (int, 1)",
                                     "LogTx View (int, 1)",
                                     "Rx View Bytes (number text, 500)",
                                     "Connection Type (number text, 32780)",
                                     "Passive Port (string)",
                                     "Listen Again (int, 0)",
                                     "UDP Local Port (string, \"\")",
                                     "COM Port (string)",
                                     "Line Settings (string, \"\")",
                                     "Flow Control (string, \"None\")",
                                     "Lines (string, \"DTR,RTS\")",
                                     "Reopen (int, 1)",
                                     "Timing (int, 0)",
                                     "TLS (int, 0)",
                                     "Conversation MiB (number text, 64)",
                                     "Split After (number text, 20)",
                                     "Responder File (string)",
                                     "Responder On (int, 0)"}));
    }

    // Right after start: the Test Data page was never shown and is skipped; what the Connect
    // Settings page shows now is written, also an edit the page has not taken yet.
    void updateRegistryWritesTheEightValues() {
        CVexlinApp app;
        // ProgramStore() takes no argument and opens the store on its own, so the key given to the
        // app must be the one that it expects.
        app.SetRegistryKey(QStringLiteral("Quorvane Systems"));
        Settings settings = FirstRunSettings();
        settings.Machine = "host-a";
        settings.Port = "8080";
        settings.RxLogPath = "/tmp/rx log.bin";
        settings.TxLogPath = "/tmp/tx.bin";
        settings.LogRxFile = 1;
        settings.LogRxView = 0;
        settings.RxViewBytes = 5120;
        settings.ConversationMiB = 128;
        settings.SplitAfterMs = 0;
        auto pSheet = ShowMainWindow(settings);
        auto* pMachine =
            qobject_cast<QLineEdit*>(pSheet->ConnectSettingsPage().GetDlgItem(IDC_MACHINE));
        QVERIFY(pMachine != nullptr);
        // setText changes the field alone; g_settings still holds "host-a" until the command pulls
        // the page.
        pMachine->setText(QStringLiteral("host-b"));

        FindAction(pSheet->m_pMenuBar, QStringLiteral("&Update Registry"))->trigger();

        QSettings store = ProgramStore();
        store.beginGroup(QStringLiteral("App Info"));
        QCOMPARE(store.value("Machine").toString(), QStringLiteral("host-b"));
        QCOMPARE(store.value("Port").toString(), QStringLiteral("8080"));
        QCOMPARE(store.value("Rx Log").toString(), QStringLiteral("/tmp/rx log.bin"));
        QCOMPARE(store.value("Tx Log").toString(), QStringLiteral("/tmp/tx.bin"));
        QCOMPARE(store.value("LogRx File").toInt(), 1);
        QCOMPARE(store.value("LogTx File").toInt(), 0);
        QCOMPARE(store.value("LogRx View").toInt(), 0);
        // Not set by this test: 1 is the value a first run starts with, so untouched settings are
        // written as well.
        QCOMPARE(store.value("LogTx View").toInt(), 1);
        QCOMPARE(store.value("Rx View Bytes").toInt(), 5120);
        // The eight, the receive window, then the connection's nine, Timing, TLS, the
        // Conversation page's two and the responder's two.
        QCOMPARE(store.childKeys().size(), 24);
        QCOMPARE(store.value("Timing").toInt(), 0);
        QCOMPARE(store.value("TLS").toInt(), 0);
        QCOMPARE(store.value("Conversation MiB").toString(), QStringLiteral("128"));
        QCOMPARE(store.value("Split After").toString(), QStringLiteral("0"));
        // The command also brings the running settings up to date, not just the store.
        QCOMPARE(g_settings.Machine, std::string("host-b"));
        // Saving must not create the window of a page that was never shown.
        QVERIFY(!pSheet->TestDataPage().GetSafeHwnd());
        QCOMPARE(Boxes().Count(), 0);
    }

    // Three of the reasons are the system's own texts, for EISDIR, ENOSPC and ENOENT. "Not a
    // regular file" covers the pipe and the device.
    void updateRegistryThatFailsSaysSo_data() {
        QTest::addColumn<EStoreBlock>("block");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not a regular file: a folder") << EStoreBlock::Folder << "Is a directory";
        QTest::newRow("not a regular file: a named pipe")
            << EStoreBlock::Pipe << "Not a regular file";
        QTest::newRow("not a regular file: a link to a full device")
            << EStoreBlock::LinkToFullDevice << "Not a regular file";
        QTest::newRow("full: a nearly full disk, through a link")
            << EStoreBlock::NearlyFullDisk << "No space left on device";
        QTest::newRow("a link into a folder that is missing")
            << EStoreBlock::DanglingLink << "No such file or directory";
    }
    // An Update Registry that the store refuses says so, with the file and the reason, and
    // stores nothing: the next start finds what the previous Update Registry stored. Repeated
    // once the way is free, it works without a word.
    void updateRegistryThatFailsSaysSo() {
        QFETCH(EStoreBlock, block);
        QFETCH(QString, reason);
        // Skipped before the app, the window or any file is made, so there is nothing to undo.
        if (block == EStoreBlock::LinkToFullDevice) {
            VEXLIN_SKIP_WITHOUT_FULL_DEVICE();
        }
        CVexlinApp app;
        app.SetRegistryKey(QStringLiteral("Quorvane Systems"));
        Settings settings = FirstRunSettings();
        settings.Port = "8080";
        settings.RxLogPath = "/tmp/rx.bin";
        auto pSheet = ShowMainWindow(settings);
        // This first save must succeed. It creates the file that BlockStore removes or copies, and
        // it stores the port 8080 that the nearly full disk row expects to find again later.
        SendCommand(*pSheet, ID_UPDATE_REGISTRY);
        QCOMPARE(Boxes().Count(), 0);
        const QString strFile = ProgramStore().fileName();
        // Filled in one row only. It is declared before the scope guard, so at the end the guard
        // removes the link first and the disk goes after it.
        std::optional<CSmallDisk> disk;
        if (block == EStoreBlock::NearlyFullDisk) {
            disk.emplace();
            VEXLIN_SKIP_WITHOUT_SMALL_DISK(*disk);
        }
        // Both calls are made whatever the block is: remove takes away a file, a pipe or a link,
        // but not the link's target, and fails on a folder, which rmdir then removes. Whichever
        // does not apply fails without effect.
        const auto unblock = [&strFile] {
            QFile::remove(strFile);
            QDir().rmdir(strFile);
        };
        // A failed check must not leave the block to the next test.
        const auto unblockAtEnd = qScopeGuard(unblock);
        // The pointer is null in the rows without a disk, which BlockStore allows because just the
        // nearly full case uses it.
        QVERIFY(BlockStore(block, strFile, disk ? &*disk : nullptr));
        // More than the one page that a nearly full disk has left.
        auto* pMachine =
            qobject_cast<QLineEdit*>(pSheet->ConnectSettingsPage().GetDlgItem(IDC_MACHINE));
        QVERIFY(pMachine != nullptr);
        pMachine->setText(QString(6000, u'm'));

        FindAction(pSheet->m_pMenuBar, QStringLiteral("&Update Registry"))->trigger();

        QCOMPARE(Boxes().Count(), 1);
        QCOMPARE(Boxes().Last().text, QStringLiteral("The settings could not be saved."));
        QCOMPARE(Boxes().Last().caption, QStringLiteral("Update Registry"));
        QCOMPARE(Boxes().Last().icon, QMessageBox::Warning);
        QCOMPARE(Boxes().Last().owner.data(), static_cast<QWidget*>(pSheet.get()));
        // The message names the store's own path. In the rows with a link that is the link, not
        // what it points to.
        QCOMPARE(Boxes().Last().detail,
                 QStringLiteral("The file \"%1\" could not be written: %2.").arg(strFile, reason));
        // In this row the old contents are still reachable through the link, so they can be loaded
        // again. In the other rows BlockStore has removed the file and there is nothing to read
        // back.
        if (disk) {
            Settings next;
            LoadPersistedSettings(app, next);
            QCOMPARE(next.Port, std::string("8080"));
            QCOMPARE(next.RxLogPath, std::string("/tmp/rx.bin"));
            // The machine was empty at the first save. An empty value here shows that not even a
            // part of the 6000 characters has replaced the old file.
            QCOMPARE(next.Machine, std::string());
        }

        // The link is removed while its disk still exists. The save that follows then creates an
        // ordinary file, which the scope guard removes when the test ends.
        unblock();
        disk.reset();
        FindAction(pSheet->m_pMenuBar, QStringLiteral("&Update Registry"))->trigger();
        // Still the one box from the failed attempt.
        QCOMPARE(Boxes().Count(), 1);
        QCOMPARE(ProgramStore().value(QStringLiteral("App Info/Machine")).toString(),
                 QString(6000, u'm'));
    }

    // Stored connection values as start-up reads them: a missing or invalid one gives its
    // default, and the shared parameter follows the stored type.
    void storedConnectionValues_data() {
        // Both columns are lists of text, numbers included, so that one comparison covers all
        // eight loaded values and a failure shows where they differ.
        QTest::addColumn<QStringList>("stored"); // name=value pairs
        QTest::addColumn<QStringList>("loaded"); // type, parameter, passive, serial port,
                                                 // line settings, flow, lines, reopen
        QTest::newRow("only the eight")
            << QStringList{"Machine=host"}
            << QStringList{"32780", "", "", "", "", "None", "DTR,RTS", "1"};
        // The type 32778 makes the serial port the shared parameter: "/dev/ttyUSB0" appears second
        // as the parameter and again fourth as the port itself, while the passive port 5000 is
        // loaded but not used as the parameter.
        QTest::newRow("serial") << QStringList{"Connection Type=32778",
                                               "Passive Port=5000",
                                               "COM Port=/dev/ttyUSB0",
                                               "Line Settings=921600,N,8,1",
                                               "Flow Control=RTS/CTS",
                                               "Lines=DTR",
                                               "Reopen=0"}
                                << QStringList{
                                       "32778",        "/dev/ttyUSB0", "5000", "/dev/ttyUSB0",
                                       "921600,N,8,1", "RTS/CTS",      "DTR",  "0"};
        // The type 32779 takes the parameter from the passive port, leading blank included.
        // "Lines=" is a stored empty value and stays empty, whereas a missing one would load as
        // "DTR,RTS".
        QTest::newRow("passive") << QStringList{"Connection Type=32779", "Passive Port= 443",
                                                "COM Port=COM2", "Lines="}
                                 << QStringList{"32779", " 443", " 443", "COM2",
                                                "",      "None", "",     "1"};
        // 32781 is a number but not an accepted type, the separators in the line settings must be
        // commas, and flow control is compared with regard to case. Each bad value falls back by
        // itself to its default.
        QTest::newRow("invalid values")
            << QStringList{"Connection Type=32781", "Line Settings=9600;N;8;1",
                           "Flow Control=rts/cts", "Lines=CTS"}
            << QStringList{"32780", "", "", "", "", "None", "DTR,RTS", "1"};
        QTest::newRow("type not a number")
            << QStringList{"Connection Type=abc"}
            << QStringList{"32780", "", "", "", "", "None", "DTR,RTS", "1"};
        // The type is read strictly: a leading blank makes it invalid, although the passive port
        // above keeps such a blank.
        QTest::newRow("type with blanks")
            << QStringList{"Connection Type= 32778"}
            << QStringList{"32780", "", "", "", "", "None", "DTR,RTS", "1"};
        // The rate 99999999 rejects the whole line setting, so nothing of "N,8,1" survives. The
        // port name is taken as it stands, even with a newline in it, but does not become the
        // parameter because the type is not serial.
        QTest::newRow("rate out of range")
            << QStringList{"Line Settings=99999999,N,8,1", "COM Port=a port\nwith a newline"}
            << QStringList{"32780", "", "", "a port\nwith a newline", "", "None", "DTR,RTS", "1"};
    }
    void storedConnectionValues() {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, loaded);
        {
            // The inner block ends the life of this QSettings, whose destructor writes pending
            // changes out, before the app loads the same store.
            QSettings store = ProgramStore();
            for (const QString& pair : stored) {
                // Splits at the first equals sign, so a value may contain another. For "Lines="
                // the sign is at 5, the name is "Lines" and the value is the empty rest.
                const qsizetype nEquals = pair.indexOf(u'=');
                store.setValue(QStringLiteral("App Info/") + pair.left(nEquals),
                               pair.mid(nEquals + 1).replace(QStringLiteral("\\n"), "\n"));
            }
        }
        CVexlinApp app;
        app.SetRegistryKey(QStringLiteral("Quorvane Systems"));
        Settings settings;
        LoadPersistedSettings(app, settings);
        // The order must match that of the "loaded" column: type, parameter, passive port, serial
        // port, line settings, flow control, lines, reopen.
        const QStringList actual{QString::number(settings.ConnectionType),
                                 QString::fromStdString(settings.ConnectParam),
                                 QString::fromStdString(settings.PassivePort),
                                 QString::fromStdString(settings.ComPort),
                                 QString::fromStdString(settings.LineSettings),
                                 QString::fromStdString(settings.FlowControl),
                                 QString::fromStdString(settings.Lines),
                                 QString::number(settings.Reopen)};
        QStringList expected = loaded;
        expected.replaceInStrings(QStringLiteral("\\n"), QStringLiteral("\n"));
        QCOMPARE(actual, expected);
    }

    // The counterpart of initialisation: a valid stored type is kept and shown at once, where a
    // zero was replaced.
    void firstDisplayShowsTheStoredType() {
        Settings settings = FirstRunSettings();
        settings.ConnectionType = static_cast<int>(ID_CONNECT_ASYNC_SERIAL);
        auto pSheet = ShowMainWindow(settings);
        auto* pLabel =
            qobject_cast<QLabel*>(pSheet->ConnectSettingsPage().GetDlgItem(IDC_CONNECT_TYPE));
        QVERIFY(pLabel != nullptr);
        QCOMPARE(pLabel->text(), QStringLiteral("Asynchronous serial conenction"));
        QCOMPARE(g_settings.ConnectionType, static_cast<int>(ID_CONNECT_ASYNC_SERIAL));
    }

    // In the window the type's name is a stop of the Tab order too, right after Connect: a round
    // of Tab from the first box meets it there, and Shift+Tab goes back.
    void tabReachesTheTypeLinkAfterConnect() {
        auto pSheet = ShowMainWindow();
        pSheet->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(pSheet.get()));
        CPropPg5& page = pSheet->ConnectSettingsPage();
        QWidget* pFirst = page.GetDlgItem(IDC_MACHINE);
        pFirst->setFocus(Qt::TabFocusReason);
        QStringList order;
        // The focus starts on pFirst, so the test for being back there counts only once something
        // has been recorded. The limit of 20 ends the walk if Tab never returns to the first
        // field.
        for (int n = 0; n < 20 && (order.isEmpty() || QApplication::focusWidget() != pFirst); ++n) {
            QWidget* pFocus = QApplication::focusWidget();
            QVERIFY(pFocus != nullptr);
            // Stops outside the page, such as the tab bar, are noted as -1. They stay in the list
            // so that one lying between Connect and the type link would be noticed.
            order << QString::number(page.isAncestorOf(pFocus) ? GetDlgCtrlID(pFocus) : -1);
            QTest::keyClick(pFocus, Qt::Key_Tab);
        }
        // value() gives an empty string past the end, so Connect as the last stop fails the check
        // instead of reading out of range.
        const qsizetype nConnect = order.indexOf(QString::number(IDC_CONNECT));
        QVERIFY2(nConnect >= 0 && order.value(nConnect + 1) == QString::number(IDC_CONNECT_TYPE),
                 qPrintable(order.join(u' ')));
        QWidget* pLink = page.GetDlgItem(IDC_CONNECT_TYPE);
        pLink->setFocus(Qt::TabFocusReason);
        // Shift+Tab reaches a widget as Key_Backtab with the Shift modifier, so that is what has
        // to be sent.
        QTest::keyClick(pLink, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), page.GetDlgItem(IDC_CONNECT));
    }

    // On the Test Data page Tab goes as the page reads, top to bottom: the "Keep last" box
    // above the received data comes between Send All and the received data.
    void testDataTabOrderFollowsThePage() {
        auto pSheet = ShowMainWindow();
        pSheet->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(pSheet.get()));
        QVERIFY(pSheet->SetActivePage(1));
        CPropPg4& page = pSheet->TestDataPage();
        QWidget* pFirst = page.GetDlgItem(IDC_TX_HEX);
        pFirst->setFocus(Qt::TabFocusReason);
        QList<int> order;
        for (int n = 0; n < 20 && (order.isEmpty() || QApplication::focusWidget() != pFirst); ++n) {
            QWidget* pFocus = QApplication::focusWidget();
            QVERIFY(pFocus != nullptr);
            // Unlike the walk above, stops outside the page are left out, because the list is
            // compared as a whole and concerns just the order within the page.
            if (page.isAncestorOf(pFocus)) {
                order << GetDlgCtrlID(pFocus);
            }
            QTest::keyClick(pFocus, Qt::Key_Tab);
        }
        // Begins with IDC_TX_HEX because the walk notes the focused field before it presses Tab. A
        // walk that never came back to it would record further entries and fail the comparison.
        const QList<int> expected{IDC_TX_HEX,         IDC_TX_ASCII, IDC_IMPORT_FILE,
                                  IDC_SEND_SELECTION, IDC_SEND_ALL, IDC_RX_KEEP,
                                  IDC_RX_HEX,         IDC_RX_ASCII, IDC_CLEAR_RX,
                                  IDC_RX_SELECTION,   IDC_RX_ALL,   IDC_EXPECTED_DATA};
        QCOMPARE(order, expected);
    }

    void updateRegistryWritesTheConnectionValues() {
        CVexlinApp app;
        app.SetRegistryKey(QStringLiteral("Quorvane Systems"));
        Settings settings = FirstRunSettings();
        // This and the values below differ from their defaults, for example Reopen 0 against 1 and
        // Lines "RTS" against "DTR,RTS". A value that was not written, or not read back, would
        // therefore show.
        settings.ConnectionType = static_cast<int>(ID_CONNECT_TCP_PASSIVE);
        settings.PassivePort = "6000";
        settings.ListenAgain = 1;
        settings.ComPort = "/dev/serial/by-id/usb-Acme_UART-if00-port0";
        settings.LineSettings = "921600,N,8,1";
        settings.FlowControl = "XON/XOFF";
        settings.Lines = "RTS";
        settings.Reopen = 0;
        auto pSheet = ShowMainWindow(settings);

        SendCommand(*pSheet, ID_UPDATE_REGISTRY);

        QSettings store = ProgramStore();
        store.beginGroup(QStringLiteral("App Info"));
        // Stored as the command number of the type, in text form: 32779 is ID_CONNECT_TCP_PASSIVE.
        QCOMPARE(store.value("Connection Type").toString(), QStringLiteral("32779"));
        QCOMPARE(store.value("Passive Port").toString(), QStringLiteral("6000"));
        QCOMPARE(store.value("Listen Again").toInt(), 1);
        QCOMPARE(store.value("COM Port").toString(),
                 QStringLiteral("/dev/serial/by-id/usb-Acme_UART-if00-port0"));
        QCOMPARE(store.value("Line Settings").toString(), QStringLiteral("921600,N,8,1"));
        QCOMPARE(store.value("Flow Control").toString(), QStringLiteral("XON/XOFF"));
        QCOMPARE(store.value("Lines").toString(), QStringLiteral("RTS"));
        QCOMPARE(store.value("Reopen").toInt(), 0);

        // Read back, they are what was written.
        Settings reloaded;
        LoadPersistedSettings(app, reloaded);
        QCOMPARE(reloaded.ConnectionType, settings.ConnectionType);
        // ConnectParam has no entry of its own in the store. Loading derives it from the type,
        // here from the passive port.
        QCOMPARE(reloaded.ConnectParam, std::string("6000"));
        QCOMPARE(reloaded.ListenAgain, 1);
        QCOMPARE(reloaded.ComPort, settings.ComPort);
        QCOMPARE(reloaded.LineSettings, settings.LineSettings);
        QCOMPARE(reloaded.FlowControl, settings.FlowControl);
        QCOMPARE(reloaded.Lines, settings.Lines);
        QCOMPARE(reloaded.Reopen, 0);
    }

    // A page that has a window is pulled even when it is not the one shown.
    void updateRegistryPullsPagesThatHaveWindows() {
        CVexlinApp app;
        app.SetRegistryKey(QStringLiteral("Quorvane Systems"));
        auto pSheet = ShowMainWindow();
        // Switches away from Connect Settings, which keeps its window although it is now hidden.
        // The port is then edited on that hidden page.
        QVERIFY(pSheet->SetActivePage(1));
        QVERIFY(pSheet->TestDataPage().GetSafeHwnd());
        qobject_cast<QLineEdit*>(pSheet->ConnectSettingsPage().GetDlgItem(IDC_PORT))
            ->setText(QStringLiteral("4711"));

        SendCommand(*pSheet, ID_UPDATE_REGISTRY);

        QSettings store = ProgramStore();
        QCOMPARE(store.value("App Info/Port").toString(), QStringLiteral("4711"));
        QCOMPARE(Boxes().Count(), 0);
    }

    // The global main window pointer must be cleared when the window goes; otherwise later code
    // that asks for it, in this test program too, would get a destroyed object.
    void destructionForgetsMainWindow() {
        auto pSheet = ShowMainWindow();
        QCOMPARE(AfxGetMainWnd(), static_cast<CWnd*>(pSheet.get()));
        // Destroys the window here rather than at the end of the scope, so that the pointer can be
        // checked afterwards.
        pSheet.reset();
        QCOMPARE(AfxGetMainWnd(), nullptr);
    }
};

// The .moc include below is needed because the Q_OBJECT class is defined in a source file: its
// generated code has to be compiled where the class is visible.
VEXLIN_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
