/*
 * Exercises the menus that CMenu builds from resource ids: their texts, order and ids, the
 * messages their items send, and their check and enable states. Most tests load the main menu bar
 * or the connect popup with a CWndSpy as owner, find an item by id, trigger it, and read back the
 * WM_COMMAND the spy recorded. Two tests run a popup modally and drive it from a timer, since the
 * call that shows it does not return until the menu closes. The last destroys the owner before its
 * menu and triggers an item again.
 */
#include "support/testmain.h"

#include "common/messages.h"
#include "resources/resource.h"
#include "support/wndspy.h"
#include "windowing/menu.h"

#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTimer>

#include <memory>

namespace {

// Each action of a menu as "text=id", a separator as "-".
QStringList Describe(const QMenu* pMenu) {
    QStringList items;
    for (const QAction* pAction : pMenu->actions()) {
        // The text keeps its ampersand, so a comparison also covers the mnemonic letter. The id is
        // read from the action's data.
        items << (pAction->isSeparator()
                      ? QStringLiteral("-")
                      : QStringLiteral("%1=%2").arg(pAction->text()).arg(pAction->data().toUInt()));
    }
    return items;
}

// Looks through one popup only, without descending into submenus, and returns the first match or
// null. Separators are skipped because an action without data reads as id 0 and would match a
// search for 0. The tests dereference the result directly, so they must pass an id the popup
// holds.
QAction* FindAction(const QMenu* pMenu, UINT nId) {
    for (QAction* pAction : pMenu->actions()) {
        if (!pAction->isSeparator() && pAction->data().toUInt() == nId) {
            return pAction;
        }
    }
    return nullptr;
}

// nIndex is the position on the bar, from 0: 0 is File, 1 is Data, 2 is Help. It must be in range,
// as at() does not tolerate a bad index.
QMenu* PopupOf(const QMenuBar* pBar, int nIndex) {
    return pBar->actions().at(nIndex)->menu();
}

} // namespace

// Qt Test runs each private slot as a test of its own, except commandReachesOwner_data(), which
// supplies the rows for commandReachesOwner().
class TestMenu : public QObject {
    Q_OBJECT

private slots:
    void mainMenuBar();
    void commandReachesOwner_data();
    void commandReachesOwner();
    void checkItemMarkStaysWithTheProgram();
    void connectPopup();
    void checkMenuItem();
    void enableMenuItem();
    void trackPopupMenuBlocksUntilChosen();
    void trackPopupMenuDismissed();
    void unknownMenus();
    void ownerGoneSendsNothing();
};

void TestMenu::mainMenuBar() {
    CWndSpy owner;
    // The caller owns the bar. It is declared after the owner, so it is destroyed first and its
    // items never outlive the window they report to.
    std::unique_ptr<QMenuBar> pBar(CMenu::LoadMenuBar(IDR_MAINMENU, &owner));
    QVERIFY(pBar != nullptr);
    QCOMPARE(pBar->actions().size(), 3);
    QCOMPARE(pBar->actions().at(0)->text(), QStringLiteral("&File"));
    QCOMPARE(pBar->actions().at(1)->text(), QStringLiteral("&Data"));
    QCOMPARE(pBar->actions().at(2)->text(), QStringLiteral("&Help"));
    // The extra parentheses keep the commas of the braced list from being taken as separate macro
    // arguments.
    QCOMPARE(Describe(PopupOf(pBar.get(), 0)),
             (QStringList{QStringLiteral("&Minimize=%1").arg(ID_MINIMIZE), "-",
                          QStringLiteral("&Update Registry=%1").arg(ID_UPDATE_REGISTRY),
                          QStringLiteral("E&xit=%1").arg(ID_APP_EXIT)}));
    QCOMPARE(
        Describe(PopupOf(pBar.get(), 1)),
        (QStringList{
            QStringLiteral("&Type Data to Send...=%1").arg(ID_TYPE_DATA),
            QStringLiteral("Save Data to &Send As...=%1").arg(ID_SAVE_TX_DATA),
            QStringLiteral("Save &Received Data As...=%1").arg(ID_SAVE_RX_DATA),
            QStringLiteral("Save Con&versation As...=%1").arg(ID_SAVE_CONVERSATION),
            QStringLiteral("Save Conversation as Chec&k...=%1").arg(ID_SAVE_CONVERSATION_CHECK),
            "-", QStringLiteral("Record &Timing=%1").arg(ID_RECORD_TIMING),
            QStringLiteral("Res&ponder...=%1").arg(ID_RESPONDER), "-",
            QStringLiteral("Toggle &DTR=%1").arg(ID_TOGGLE_DTR),
            QStringLiteral("Toggle &RTS=%1").arg(ID_TOGGLE_RTS),
            QStringLiteral("Send &Break=%1").arg(ID_SEND_BREAK), "-",
            QStringLiteral("Run &Check...=%1").arg(ID_RUN_CHECK)}));
    QCOMPARE(Describe(PopupOf(pBar.get(), 2)),
             (QStringList{QStringLiteral("Vexlin &Help=%1").arg(ID_HELP),
                          QStringLiteral("&About Vexlin...=%1").arg(ID_APP_ABOUT)}));
    // Plain commands must not be checkable, unlike Record Timing, which carries a mark.
    QVERIFY(!FindAction(PopupOf(pBar.get(), 0), ID_MINIMIZE)->isCheckable());
}

void TestMenu::commandReachesOwner_data() {
    // The column types must match those in the QFETCH lines exactly. "popup" is an index for
    // PopupOf().
    QTest::addColumn<int>("popup");
    QTest::addColumn<UINT>("id");
    QTest::newRow("Minimize") << 0 << ID_MINIMIZE;
    QTest::newRow("Update Registry") << 0 << ID_UPDATE_REGISTRY;
    QTest::newRow("Exit") << 0 << ID_APP_EXIT;
    QTest::newRow("Type Data") << 1 << ID_TYPE_DATA;
    QTest::newRow("Save Data to Send") << 1 << ID_SAVE_TX_DATA;
    QTest::newRow("Save Received Data") << 1 << ID_SAVE_RX_DATA;
    QTest::newRow("Help") << 2 << ID_HELP;
    QTest::newRow("Record Timing") << 1 << ID_RECORD_TIMING;
    QTest::newRow("Toggle DTR") << 1 << ID_TOGGLE_DTR;
    QTest::newRow("Send Break") << 1 << ID_SEND_BREAK;
    QTest::newRow("Run Check") << 1 << ID_RUN_CHECK;
    QTest::newRow("About") << 2 << ID_APP_ABOUT;
}

void TestMenu::commandReachesOwner() {
    QFETCH(int, popup);
    QFETCH(UINT, id);
    CWndSpy owner;
    std::unique_ptr<QMenuBar> pBar(CMenu::LoadMenuBar(IDR_MAINMENU, &owner));
    FindAction(PopupOf(pBar.get(), popup), id)->trigger();

    // Exactly one message is expected, so a command sent twice fails here as well.
    QCOMPARE(owner.Messages().size(), 1);
    const CWndSpy::Message& message = owner.Messages().front();
    QCOMPARE(message.nMsg, WM_COMMAND);
    // A menu command carries the id in the low word and 0 in the high word, with lParam 0; that is
    // how WM_COMMAND tells it from an accelerator or a control.
    QCOMPARE(message.wParam, MAKEWPARAM(id, 0));
    QCOMPARE(message.lParam, LPARAM{0});
}

void TestMenu::enableMenuItem() {
    CWndSpy owner;
    std::unique_ptr<QMenuBar> pBar(CMenu::LoadMenuBar(IDR_MAINMENU, &owner));
    // The whole bar is passed, not a popup, so the item has to be found inside the Data popup.
    CMenu::EnableMenuItem(pBar.get(), ID_TOGGLE_RTS, false);
    QAction* pRts = FindAction(PopupOf(pBar.get(), 1), ID_TOGGLE_RTS);
    QVERIFY(!pRts->isEnabled());
    QVERIFY(FindAction(PopupOf(pBar.get(), 1), ID_TOGGLE_DTR)->isEnabled());
    QVERIFY(FindAction(PopupOf(pBar.get(), 0), ID_MINIMIZE)->isEnabled());
    // A disabled item sends nothing; once enabled again it does.
    pRts->trigger();
    QVERIFY(owner.Messages().empty());
    CMenu::EnableMenuItem(pBar.get(), ID_TOGGLE_RTS, true);
    pRts->trigger();
    // A count of 1 also shows that the trigger made while disabled was not kept and delivered
    // later.
    QCOMPARE(owner.Messages().size(), 1);
    QCOMPARE(owner.Messages().front().wParam, MAKEWPARAM(ID_TOGGLE_RTS, 0));
}

// A check item's mark is the program's: choosing it sends the command and leaves the mark.
void TestMenu::checkItemMarkStaysWithTheProgram() {
    CWndSpy owner;
    std::unique_ptr<QMenuBar> pBar(CMenu::LoadMenuBar(IDR_MAINMENU, &owner));
    QAction* pItem = FindAction(PopupOf(pBar.get(), 1), ID_RECORD_TIMING);
    QVERIFY(pItem->isCheckable());
    QVERIFY(!pItem->isChecked());
    // Qt flips a checkable action before it emits triggered, so the mark stays clear only if the
    // menu code puts it back.
    pItem->trigger();
    QCOMPARE(owner.Count(WM_COMMAND), 1);
    QVERIFY(!pItem->isChecked());
    // Repeats the check from the marked state; code that simply cleared the mark after each choice
    // would pass the first half and fail here.
    CMenu::CheckMenuItem(PopupOf(pBar.get(), 1), ID_RECORD_TIMING, true);
    pItem->trigger();
    QCOMPARE(owner.Count(WM_COMMAND), 2);
    QVERIFY(pItem->isChecked());
}

void TestMenu::connectPopup() {
    CWndSpy owner;
    QWidget parent;
    // The parent widget owns this menu, so it needs no smart pointer and must not be deleted
    // separately.
    QMenu* pMenu = CMenu::LoadPopup(IDR_CONNECT_POPUP, 0, &owner, &parent);
    QVERIFY(pMenu != nullptr);
    QCOMPARE(pMenu->parentWidget(), &parent);
    QCOMPARE(Describe(pMenu),
             (QStringList{QStringLiteral("&TCP/IP Active=%1").arg(ID_CONNECT_TCP_ACTIVE),
                          QStringLiteral("&TCP/IP Passive=%1").arg(ID_CONNECT_TCP_PASSIVE), "-",
                          QStringLiteral("&AsyncSerial=%1").arg(ID_CONNECT_ASYNC_SERIAL), "-",
                          QStringLiteral("&UDP/IP=%1").arg(ID_CONNECT_UDP)}));
    FindAction(pMenu, ID_CONNECT_ASYNC_SERIAL)->trigger();
    QCOMPARE(owner.Count(WM_COMMAND), 1);
    QCOMPARE(owner.Messages().front().wParam, MAKEWPARAM(ID_CONNECT_ASYNC_SERIAL, 0));
}

void TestMenu::checkMenuItem() {
    QWidget parent;
    QMenu* pMenu = CMenu::LoadPopup(IDR_CONNECT_POPUP, 0, nullptr, &parent);
    CMenu::CheckMenuItem(pMenu, ID_CONNECT_TCP_PASSIVE, true);
    QStringList checked;
    // Gathers every checked item, so a mark set on a neighbour by mistake shows up too.
    for (const QAction* pAction : pMenu->actions()) {
        if (pAction->isChecked()) {
            checked << pAction->text();
        }
    }
    QCOMPARE(checked, QStringList{"&TCP/IP Passive"});

    CMenu::CheckMenuItem(pMenu, ID_CONNECT_TCP_PASSIVE, false);
    QVERIFY(!FindAction(pMenu, ID_CONNECT_TCP_PASSIVE)->isChecked());
    CMenu::CheckMenuItem(pMenu, 12345, true); // no such item: nothing changes
    for (const QAction* pAction : pMenu->actions()) {
        QVERIFY(!pAction->isChecked());
    }
}

void TestMenu::trackPopupMenuBlocksUntilChosen() {
    CWndSpy owner;
    QWidget parent;
    QMenu* pMenu = CMenu::LoadPopup(IDR_CONNECT_POPUP, 0, &owner, &parent);
    const QPoint point(120, 80);
    QPoint shownAt;
    // Starts at -1 so that a callback that never got this far is not mistaken for one that saw no
    // commands.
    int nCommandsWhileOpen = -1;
    // Must be scheduled before TrackPopupMenu(), which blocks; the callback then runs from the
    // event loop that is active while the menu is open. The captured locals stay alive because
    // this function is still waiting.
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY(pMenu->isVisible());
        shownAt = pMenu->geometry().topLeft();
        nCommandsWhileOpen = static_cast<int>(owner.Messages().size());
        // The keyboard picks the second item, as a user would.
        QTest::keyClick(pMenu, Qt::Key_Down);
        // Nothing is selected when the menu opens, so the first Down lands on TCP/IP Active and
        // this one on TCP/IP Passive, which Return then chooses.
        QTest::keyClick(pMenu, Qt::Key_Down);
        QTest::keyClick(pMenu, Qt::Key_Return);
    });
    CMenu::TrackPopupMenu(pMenu, point);

    QVERIFY(!pMenu->isVisible());
    QCOMPARE(shownAt, point);
    QCOMPARE(nCommandsWhileOpen, 0);
    // The command must already have arrived when TrackPopupMenu() returns, as no events are
    // processed in between.
    QCOMPARE(owner.Count(WM_COMMAND), 1);
    QCOMPARE(owner.Messages().front().wParam, MAKEWPARAM(ID_CONNECT_TCP_PASSIVE, 0));
}

void TestMenu::trackPopupMenuDismissed() {
    CWndSpy owner;
    QWidget parent;
    QMenu* pMenu = CMenu::LoadPopup(IDR_CONNECT_POPUP, 0, &owner, &parent);
    QTimer::singleShot(0, [pMenu] {
        QTRY_VERIFY(pMenu->isVisible());
        QTest::keyClick(pMenu, Qt::Key_Escape);
    });
    CMenu::TrackPopupMenu(pMenu, QPoint(10, 10));
    // Dismissal must send no message of any kind, not only no WM_COMMAND.
    QVERIFY(owner.Messages().isEmpty());
}

void TestMenu::unknownMenus() {
    CWndSpy owner;
    QWidget parent;
    QVERIFY(CMenu::LoadMenuBar(4711, &owner) == nullptr);
    QVERIFY(CMenu::LoadPopup(4711, 0, &owner, &parent) == nullptr);
    // The resource exists here but the popup index does not: 1 lies just past the popup at 0, and
    // -1 just before it. Both must give null.
    QVERIFY(CMenu::LoadPopup(IDR_CONNECT_POPUP, 1, &owner, &parent) == nullptr);
    QVERIFY(CMenu::LoadPopup(IDR_CONNECT_POPUP, -1, &owner, &parent) == nullptr);
}

void TestMenu::ownerGoneSendsNothing() {
    auto pOwner = std::make_unique<CWndSpy>();
    std::unique_ptr<QMenuBar> pBar(CMenu::LoadMenuBar(IDR_MAINMENU, pOwner.get()));
    QAction* pExit = FindAction(PopupOf(pBar.get(), 0), ID_APP_EXIT);
    // Proves that the action really fired; without it, an item that did nothing would pass as
    // well.
    QSignalSpy triggered(pExit, &QAction::triggered);
    // Reverses the usual order: the owner goes first while the bar, and with it pExit, lives on.
    pOwner.reset();
    pExit->trigger(); // the sanitizer build fails on any use of the destroyed owner
    QCOMPARE(triggered.count(), 1);
}

// The moc output is included below because the Q_OBJECT class is defined in a source file, not a
// header.
VEXLIN_TEST_MAIN(TestMenu)
#include "tst_menu.moc"
