#include "support/testmain.h"

#include "common/messages.h"
#include "common/settings.h"
#include "io/hostinfo.h"
#include "pages/connectionhost.h"
#include "pages/menubutton.h"
#include "pages/pagefixture.h"
#include "pages/proppg5.h"
#include "resources/resource.h"
#include "support/heldresolver.h"
#include "support/msgboxanswerer.h"
#include "windowing/msgbox.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

namespace {

// What one popup menu showed before the test answered it.
struct SeenPopup {
    QPoint pos;
    QStringList items;
    QStringList checked;
};

// Finds the popup menu the code under test opens, records it, and clicks the chosen item with
// the mouse (or closes the menu when there is no choice).
class CPopupAnswerer : public QObject {
public:
    CPopupAnswerer() {
        m_timer.setInterval(2);
        connect(&m_timer, &QTimer::timeout, this, &CPopupAnswerer::Look);
        m_timer.start();
    }
    void Choose(const QString& item) { m_strChoice = item; }
    [[nodiscard]] const QList<SeenPopup>& Seen() const { return m_seen; }

private:
    void Look() {
        auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (pMenu == nullptr || !pMenu->isVisible()) {
            return;
        }
        SeenPopup seen{pMenu->pos(), {}, {}};
        QAction* pChosen = nullptr;
        for (QAction* pAction : pMenu->actions()) {
            if (pAction->isSeparator()) {
                continue;
            }
            seen.items << pAction->text();
            if (pAction->isChecked()) {
                seen.checked << pAction->text();
            }
            if (pAction->text() == m_strChoice) {
                pChosen = pAction;
            }
        }
        m_seen << seen;
        m_strChoice.clear();
        if (pChosen != nullptr) {
            QTest::mouseClick(pMenu, Qt::LeftButton, {}, pMenu->actionGeometry(pChosen).center());
        } else {
            pMenu->close();
        }
    }

    QTimer m_timer;
    QString m_strChoice;
    QList<SeenPopup> m_seen;
};

// The main window as far as the page sees it: a top-level window that holds the page, answers
// Connect and DisConnect, and takes the popup's type commands as the connection controller does
// (which then shows the type on the page).
class CHostStandIn : public CWnd, public CConnectionHost {
public:
    void OnSystemConnect() override {
        ++m_nConnects;
        m_strMachineAtConnect = g_settings.Machine;
        m_bHasObject = m_bConnectSucceeds;
        if (m_bBoxOnConnect) {
            AfxMessageBoxEx(this, QStringLiteral("Connected"), QStringLiteral("Success!"),
                            MB_ICONINFORMATION);
        }
    }
    void OnSystemDisconnect() override {
        ++m_nDisconnects;
        m_bHasObject = false;
    }
    std::uint32_t Transmit(const CByteBuffer* /*pData*/) override { return 0; }
    [[nodiscard]] bool HasCommObject() const override { return m_bHasObject; }

    CPropPg5* m_pPage = nullptr;
    bool m_bConnectSucceeds = true;
    bool m_bBoxOnConnect = false; // the real controller reports the outcome in a box
    bool m_bHasObject = false;
    int m_nConnects = 0;
    int m_nDisconnects = 0;
    std::string m_strMachineAtConnect;
    QList<UINT> m_commands;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM /*lParam*/) override {
        const UINT nId = LOWORD(wParam);
        m_commands << nId;
        if (nId == ID_CONNECT_TCP_ACTIVE || nId == ID_CONNECT_TCP_PASSIVE ||
            nId == ID_CONNECT_ASYNC_SERIAL || nId == ID_CONNECT_UDP) {
            m_pPage->SetConnectType(static_cast<int>(nId));
        }
        return TRUE;
    }
};

} // namespace

class TestPropPg5 : public QObject, public CPageTest<CPropPg5, CHostStandIn> {
    Q_OBJECT

private:
    CMenuButton* ConnectButton() { return Item<CMenuButton>(IDC_CONNECT); }

    // A real right click through the window, where the platform makes the context-menu event.
    void RightClick(QWidget* pWidget, const QPoint& pos) {
        QWidget* pWindow = pWidget->window();
        QTest::mouseClick(pWindow->windowHandle(), Qt::RightButton, {},
                          pWidget->mapTo(pWindow, pos));
    }
    SeenPopup RightClickConnect(const QString& choice = {}) {
        CPopupAnswerer answerer;
        answerer.Choose(choice);
        RightClick(ConnectButton(), QPoint(8, 6));
        return answerer.Seen().value(0);
    }

    // What the address box should come to show: the computer name's first IPv4 address that is
    // not loopback, else its first interface address (ChooseLocalAddress).
    static QString LocalAddress() {
        const std::optional<in_addr> address =
            ChooseLocalAddress(ResolveIPv4(GetComputerName()), InterfaceIPv4());
        return address ? FormatIPv4(*address) : QString();
    }

private slots:
    void init() {
        g_settings = Settings{};
        g_settings.ConnectionType = static_cast<int>(ID_CONNECT_TCP_ACTIVE);
        g_settings.LogRxView = 1;
        g_settings.LogTxView = 1;
        CreatePage();
        m_pHost->m_pPage = m_pPage.get();
    }
    void cleanup() { DestroyPage(); }

    void StartUpState() {
        ShowPage();
        QCOMPARE(Item<QLabel>(IDC_CONNECT_TYPE)->text(),
                 QStringLiteral("TCP/IP active connection"));
        QVERIFY(Item<QLineEdit>(IDC_MACHINE)->isEnabled());
        QVERIFY(Item<QLineEdit>(IDC_PORT)->isEnabled());
        QVERIFY(ConnectButton()->isEnabled());
        QVERIFY(!Item<QPushButton>(IDC_DISCONNECT)->isEnabled());
        QVERIFY(Item<QLineEdit>(IDC_LOCAL_NAME)->isReadOnly());
        QVERIFY(Item<QLineEdit>(IDC_LOCAL_ADDRESS)->isReadOnly());
        // The machine's own name, whole however long, and (once looked up) its first IPv4
        // address.
        QCOMPARE(Item<QLineEdit>(IDC_LOCAL_NAME)->text(), GetComputerName());
        QTRY_COMPARE(Item<QLineEdit>(IDC_LOCAL_ADDRESS)->text(), LocalAddress());

        const SeenPopup popup = RightClickConnect();
        QCOMPARE(popup.items,
                 (QStringList{"&TCP/IP Active", "&TCP/IP Passive", "&AsyncSerial", "&UDP/IP"}));
        QCOMPARE(popup.checked, QStringList{"&TCP/IP Active"});
        QVERIFY(m_pHost->m_commands.isEmpty());
    }

    // A slow name server holds neither the page nor the window: the name shows at once, the
    // address box stays empty and the page takes typing meanwhile; the address then arrives
    // without disturbing what was typed.
    void LocalAddressArrivesWhileThePageTakesInput() {
        CHeldResolver resolver;
        ShowPage();
        QVERIFY(resolver.WaitForCalls(1));
        QCOMPARE(resolver.LastName(), GetComputerName());
        QCOMPARE(Item<QLineEdit>(IDC_LOCAL_NAME)->text(), GetComputerName());
        QCOMPARE(Item<QLineEdit>(IDC_LOCAL_ADDRESS)->text(), QString());

        QLineEdit* pMachine = Item<QLineEdit>(IDC_MACHINE);
        pMachine->setFocus();
        QTest::keyClicks(pMachine, QStringLiteral("typed"));
        QCOMPARE(pMachine->text(), QStringLiteral("typed"));
        resolver.Release();

        const QString expected = LocalAddress();
        if (expected.isEmpty()) {
            QSKIP("this computer's name has no IPv4 address, so no address arrives");
        }
        QTRY_COMPARE(Item<QLineEdit>(IDC_LOCAL_ADDRESS)->text(), expected);
        QCOMPARE(pMachine->text(), QStringLiteral("typed"));
        QCOMPARE(resolver.Calls(), 1);
    }

    // Each activation looks up afresh, also while the lookup of the one before is still under way.
    void EachActivationLooksUpAfresh() {
        CHeldResolver resolver;
        ShowPage();
        QVERIFY(resolver.WaitForCalls(1));
        m_pPage->OnSetActive();
        resolver.Release();
        QVERIFY(resolver.WaitForCalls(2));
        const QString expected = LocalAddress();
        QTRY_COMPARE(Item<QLineEdit>(IDC_LOCAL_ADDRESS)->text(), expected);
        QCOMPARE(resolver.Calls(), 2);
    }

    void ChoosingATypeFromThePopup_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<UINT>("command");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("machineEnabled");
        QTest::newRow("passive") << "&TCP/IP Passive" << ID_CONNECT_TCP_PASSIVE
                                 << "TCP/IP passive connection" << false;
        QTest::newRow("serial") << "&AsyncSerial" << ID_CONNECT_ASYNC_SERIAL
                                << "Asynchronous serial conenction" << false;
        QTest::newRow("active") << "&TCP/IP Active" << ID_CONNECT_TCP_ACTIVE
                                << "TCP/IP active connection" << true;
        QTest::newRow("udp") << "&UDP/IP" << ID_CONNECT_UDP << "UDP/IP datagrams" << true;
    }
    void ChoosingATypeFromThePopup() {
        QFETCH(QString, item);
        QFETCH(UINT, command);
        QFETCH(QString, label);
        QFETCH(bool, machineEnabled);
        g_settings.ConnectionType = static_cast<int>(ID_CONNECT_ASYNC_SERIAL);
        ShowPage();
        RightClickConnect(item);
        // The command reached the top-level window, not the page.
        QCOMPARE(m_pHost->m_commands, QList<UINT>{command});
        QCOMPARE(g_settings.ConnectionType, static_cast<int>(command));
        QCOMPARE(Item<QLabel>(IDC_CONNECT_TYPE)->text(), label);
        QCOMPARE(Item<QLineEdit>(IDC_MACHINE)->isEnabled(), machineEnabled);
        QCOMPARE(Item<QLineEdit>(IDC_PORT)->isEnabled(), machineEnabled);
        QCOMPARE(RightClickConnect().checked, QStringList{item});
    }

    void PopupPosition_data() {
        QTest::addColumn<int>("way");
        QTest::newRow("Shift+F10") << 0;
        QTest::newRow("context-menu key") << 1;
        QTest::newRow("right click") << 2;
    }
    void PopupPosition() {
        QFETCH(int, way);
        ShowPage();
        CMenuButton* pButton = ConnectButton();
        pButton->setFocus();
        CPopupAnswerer answerer;
        const QPoint click(20, 7);
        if (way == 0) {
            QTest::keyClick(pButton, Qt::Key_F10, Qt::ShiftModifier);
        } else if (way == 1) {
            // The platform turns the context-menu key into this event for the focus widget.
            QContextMenuEvent event(QContextMenuEvent::Keyboard, pButton->rect().center(),
                                    pButton->mapToGlobal(pButton->rect().center()));
            QApplication::sendEvent(pButton, &event);
        } else {
            RightClick(pButton, click);
        }
        QCOMPARE(answerer.Seen().size(), 1);
        const QPoint expected = pButton->mapToGlobal(way == 2 ? click : QPoint(5, 5));
        QCOMPARE(answerer.Seen()[0].pos, expected);
    }

    // The popup needs a menu id: before the first activation the button has none.
    void NoPopupWithoutMenu() {
        m_pPage->Create();
        m_pHost->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_pHost.get()));
        CPopupAnswerer answerer;
        // A popup would have opened (and been seen) inside the click.
        RightClick(ConnectButton(), QPoint(8, 6));
        QVERIFY(answerer.Seen().isEmpty());
    }

    // The type's name is a link to the same popup: a click on it, or Enter, Return or Space
    // while it has the focus, opens the popup just below it, and a choice there works as from
    // the Connect button.
    void TypeLinkOpensThePopup_data() {
        QTest::addColumn<int>("key"); // 0: a left click
        QTest::newRow("click") << 0;
        QTest::newRow("Enter") << int{Qt::Key_Enter};
        QTest::newRow("Return") << int{Qt::Key_Return};
        QTest::newRow("Space") << int{Qt::Key_Space};
    }
    void TypeLinkOpensThePopup() {
        QFETCH(int, key);
        ShowPage();
        auto* pLink = Item<QLabel>(IDC_CONNECT_TYPE);
        QVERIFY(pLink->font().underline());
        QCOMPARE(pLink->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(pLink->palette().color(QPalette::WindowText),
                 pLink->palette().color(QPalette::Link));
        QVERIFY((pLink->focusPolicy() & Qt::TabFocus) != 0);
        CPopupAnswerer answerer;
        answerer.Choose(QStringLiteral("&TCP/IP Passive"));
        if (key == 0) {
            QWidget* pWindow = pLink->window();
            QTest::mouseClick(pWindow->windowHandle(), Qt::LeftButton, {},
                              pLink->mapTo(pWindow, pLink->rect().center()));
        } else {
            pLink->setFocus();
            QTest::keyClick(pLink, static_cast<Qt::Key>(key));
        }
        QCOMPARE(answerer.Seen().size(), 1);
        QCOMPARE(answerer.Seen()[0].pos, pLink->mapToGlobal(QPoint(0, pLink->height())));
        QCOMPARE(answerer.Seen()[0].items,
                 (QStringList{"&TCP/IP Active", "&TCP/IP Passive", "&AsyncSerial", "&UDP/IP"}));
        QCOMPARE(answerer.Seen()[0].checked, QStringList{"&TCP/IP Active"});
        QCOMPARE(m_pHost->m_commands, QList<UINT>{ID_CONNECT_TCP_PASSIVE});
        QCOMPARE(pLink->text(), QStringLiteral("TCP/IP passive connection"));
        // Enter was the link's: the page's default button (Connect) was not pressed.
        QCOMPARE(m_pHost->m_nConnects, 0);
    }

    // A keyboard user reaches the type's name with Tab right after the Connect button (and goes
    // back with Shift+Tab), hears it by its text, and opens the popup there with Enter.
    void TypeLinkIsATabStopAfterConnect() {
        ShowPage();
        auto* pLink = Item<QLabel>(IDC_CONNECT_TYPE);
        pLink->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(pLink->window()));
        ConnectButton()->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), ConnectButton());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), pLink);
        QTest::keyClick(pLink, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), ConnectButton());
        QTest::keyClick(ConnectButton(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), pLink);

        QAccessibleInterface* pInterface = QAccessible::queryAccessibleInterface(pLink);
        QVERIFY(pInterface != nullptr);
        QCOMPARE(pInterface->text(QAccessible::Name), QStringLiteral("TCP/IP active connection"));
        QVERIFY(pInterface->state().focusable);
        QVERIFY(pInterface->state().focused);

        CPopupAnswerer answerer;
        QTest::keyClick(pLink, Qt::Key_Enter);
        QCOMPARE(answerer.Seen().size(), 1);
        QCOMPARE(answerer.Seen()[0].pos, pLink->mapToGlobal(QPoint(0, pLink->height())));
        QCOMPARE(m_pHost->m_nConnects, 0);
    }

    // Other keys on the link and clicks of other buttons leave the popup closed; a right click
    // on Connect afterwards is the marker that a popup would have been seen by then.
    void TypeLinkIgnoresOtherInput() {
        ShowPage();
        auto* pLink = Item<QLabel>(IDC_CONNECT_TYPE);
        CPopupAnswerer answerer;
        pLink->setFocus();
        QTest::keyClick(pLink, Qt::Key_A);
        QTest::keyClick(pLink, Qt::Key_Return, Qt::ControlModifier);
        QWidget* pWindow = pLink->window();
        QTest::mouseClick(pWindow->windowHandle(), Qt::RightButton, {},
                          pLink->mapTo(pWindow, pLink->rect().center()));
        RightClick(ConnectButton(), QPoint(8, 6));
        QCOMPARE(answerer.Seen().size(), 1);
        QCOMPARE(answerer.Seen()[0].pos, ConnectButton()->mapToGlobal(QPoint(8, 6)));
        QVERIFY(m_pHost->m_commands.isEmpty());
    }

    void RecordCheckBoxEnablesItsPathAtOnce_data() {
        QTest::addColumn<int>("check");
        QTest::addColumn<int>("edit");
        QTest::addColumn<bool>("rx");
        QTest::newRow("received") << IDC_LOG_RX_FILE << IDC_RX_LOG_PATH << true;
        QTest::newRow("transmitted") << IDC_LOG_TX_FILE << IDC_TX_LOG_PATH << false;
    }
    void RecordCheckBoxEnablesItsPathAtOnce() {
        QFETCH(int, check);
        QFETCH(int, edit);
        QFETCH(bool, rx);
        int& setting = rx ? g_settings.LogRxFile : g_settings.LogTxFile;
        setting = 1;
        ShowPage();
        QVERIFY(Item<QLineEdit>(edit)->isEnabled());
        QTest::mouseClick(Item<QCheckBox>(check), Qt::LeftButton);
        QVERIFY(!Item<QLineEdit>(edit)->isEnabled());
        QCOMPARE(setting, 1); // the switch itself moves only with the next pull
        QCOMPARE(m_pPage->OnKillActive(), TRUE);
        QCOMPARE(setting, 0);
        QTest::mouseClick(Item<QCheckBox>(check), Qt::LeftButton);
        QVERIFY(Item<QLineEdit>(edit)->isEnabled());
    }

    void ViewCheckBoxSetsItsSwitchAtOnce_data() {
        QTest::addColumn<int>("check");
        QTest::addColumn<bool>("rx");
        QTest::newRow("received") << IDC_LOG_RX_VIEW << true;
        QTest::newRow("transmitted") << IDC_LOG_TX_VIEW << false;
    }
    void ViewCheckBoxSetsItsSwitchAtOnce() {
        QFETCH(int, check);
        QFETCH(bool, rx);
        const int& setting = rx ? g_settings.LogRxView : g_settings.LogTxView;
        const int& other = rx ? g_settings.LogTxView : g_settings.LogRxView;
        ShowPage();
        QTest::mouseClick(Item<QCheckBox>(check), Qt::LeftButton);
        QCOMPARE(setting, 0);
        QCOMPARE(other, 1);
        QTest::mouseClick(Item<QCheckBox>(check), Qt::LeftButton);
        QCOMPARE(setting, 1);
    }

    void DataExchangeWithTheSettings() {
        g_settings.Machine = "device.example";
        g_settings.Port = " 502x";
        g_settings.RxLogPath = "/tmp/rx \xc3\xa9.log"; // UTF-8 survives both ways
        g_settings.TxLogPath = "/tmp/tx.log";
        g_settings.LogRxFile = 1;
        g_settings.LogTxFile = 0;
        g_settings.LogRxView = 0;
        g_settings.LogTxView = 1;
        ShowPage();
        QCOMPARE(Item<QLineEdit>(IDC_MACHINE)->text(), QStringLiteral("device.example"));
        QCOMPARE(Item<QLineEdit>(IDC_PORT)->text(), QStringLiteral(" 502x"));
        QCOMPARE(Item<QLineEdit>(IDC_RX_LOG_PATH)->text(), QStringLiteral("/tmp/rx é.log"));
        QCOMPARE(Item<QLineEdit>(IDC_TX_LOG_PATH)->text(), QStringLiteral("/tmp/tx.log"));
        QVERIFY(Item<QCheckBox>(IDC_LOG_RX_FILE)->isChecked());
        QVERIFY(!Item<QCheckBox>(IDC_LOG_TX_FILE)->isChecked());
        QVERIFY(!Item<QCheckBox>(IDC_LOG_RX_VIEW)->isChecked());
        QVERIFY(Item<QCheckBox>(IDC_LOG_TX_VIEW)->isChecked());
        QVERIFY(Item<QLineEdit>(IDC_RX_LOG_PATH)->isEnabled());
        QVERIFY(!Item<QLineEdit>(IDC_TX_LOG_PATH)->isEnabled());

        Item<QLineEdit>(IDC_MACHINE)->setText(QStringLiteral("10.0.0.7"));
        Item<QLineEdit>(IDC_PORT)->setText(QStringLiteral("8080"));
        Item<QLineEdit>(IDC_RX_LOG_PATH)->setText(QStringLiteral("/var/tmp/in.bin"));
        QTest::mouseClick(Item<QCheckBox>(IDC_LOG_TX_FILE), Qt::LeftButton);
        Item<QLineEdit>(IDC_TX_LOG_PATH)->setText(QStringLiteral("/var/tmp/out.bin"));
        QCOMPARE(m_pPage->OnKillActive(), TRUE);
        QCOMPARE(g_settings.Machine, std::string("10.0.0.7"));
        QCOMPARE(g_settings.Port, std::string("8080"));
        QCOMPARE(g_settings.RxLogPath, std::string("/var/tmp/in.bin"));
        QCOMPARE(g_settings.TxLogPath, std::string("/var/tmp/out.bin"));
        QCOMPARE(g_settings.LogTxFile, 1);

        // Coming back pushes the settings again.
        g_settings.Machine = "other";
        m_pPage->OnSetActive();
        QCOMPARE(Item<QLineEdit>(IDC_MACHINE)->text(), QStringLiteral("other"));
    }

    void ConnectAndDisconnect_data() {
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("connect succeeds") << true;
        QTest::newRow("connect fails") << false;
    }
    void ConnectAndDisconnect() {
        QFETCH(bool, succeeds);
        m_pHost->m_bConnectSucceeds = succeeds;
        g_settings.Machine = "old.example";
        ShowPage();
        // Edited but the page not left: Connect pulls first.
        QLineEdit* pMachine = Item<QLineEdit>(IDC_MACHINE);
        pMachine->clear();
        QTest::keyClicks(pMachine, QStringLiteral("new.example"));
        QTest::mouseClick(ConnectButton(), Qt::LeftButton);
        QCOMPARE(m_pHost->m_nConnects, 1);
        QCOMPARE(m_pHost->m_strMachineAtConnect, std::string("new.example"));
        QCOMPARE(ConnectButton()->isEnabled(), !succeeds);
        QCOMPARE(Item<QPushButton>(IDC_DISCONNECT)->isEnabled(), succeeds);
        if (!succeeds) {
            return;
        }
        QTest::mouseClick(Item<QPushButton>(IDC_DISCONNECT), Qt::LeftButton);
        QCOMPARE(m_pHost->m_nDisconnects, 1);
        QVERIFY(ConnectButton()->isEnabled());
        QVERIFY(!Item<QPushButton>(IDC_DISCONNECT)->isEnabled());
    }

    // Pressed by keyboard, the button goes disabled: the focus goes to its partner, so that the
    // keyboard user can press it next.
    void FocusMovesToThePartnerButton_data() {
        QTest::addColumn<bool>("box");
        QTest::newRow("no box") << false;
        QTest::newRow("a box on connect") << true;
    }
    void FocusMovesToThePartnerButton() {
        QFETCH(bool, box);
        m_pHost->m_bBoxOnConnect = box;
        CMessageBoxAnswerer answerer;
        ShowPage();
        m_pHost->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_pHost.get()));
        ConnectButton()->setFocus();
        QTest::keyClick(ConnectButton(), Qt::Key_Space);
        QVERIFY(!ConnectButton()->isEnabled());
        QCOMPARE(answerer.Count(), box ? 1 : 0);
        QCOMPARE(m_pHost->focusWidget(), Item<QPushButton>(IDC_DISCONNECT));
        m_pHost->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_pHost.get()));
        QTest::keyClick(Item<QPushButton>(IDC_DISCONNECT), Qt::Key_Space);
        QCOMPARE(m_pHost->focusWidget(), ConnectButton());
    }

    // The peer closing the link: the main window drops its object and asks the page.
    void PeerCloseReenablesConnect() {
        ShowPage();
        QTest::mouseClick(ConnectButton(), Qt::LeftButton);
        QVERIFY(!ConnectButton()->isEnabled());
        m_pHost->m_bHasObject = false;
        m_pPage->UpdateConnectButtons();
        QVERIFY(ConnectButton()->isEnabled());
        QVERIFY(!Item<QPushButton>(IDC_DISCONNECT)->isEnabled());
    }

    // A page on its own (no connection controller above it) pulls on Connect and does no more.
    void WithoutHost() {
        m_pPage->setParent(nullptr);
        m_pPage->Create();
        m_pPage->OnSetActive();
        Item<QLineEdit>(IDC_MACHINE)->setText(QStringLiteral("alone"));
        QTest::mouseClick(ConnectButton(), Qt::LeftButton);
        QTest::mouseClick(Item<QPushButton>(IDC_DISCONNECT), Qt::LeftButton);
        QCOMPARE(g_settings.Machine, std::string("alone"));
        QCOMPARE(m_pHost->m_nConnects, 0);
    }

    // Before the page has its window a type is only stored; the first activation shows it.
    void TypeBeforeTheWindowExists() {
        m_pPage->SetConnectType(static_cast<int>(ID_CONNECT_TCP_PASSIVE));
        QCOMPARE(g_settings.ConnectionType, static_cast<int>(ID_CONNECT_TCP_PASSIVE));
        ShowPage();
        QCOMPARE(Item<QLabel>(IDC_CONNECT_TYPE)->text(),
                 QStringLiteral("TCP/IP passive connection"));
        QCOMPARE(RightClickConnect().checked, QStringList{"&TCP/IP Passive"});
    }

    void AccessibleNames_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("name");
        QTest::newRow("machine") << IDC_MACHINE << "Machine Name (or IP Address)";
        QTest::newRow("port") << IDC_PORT << "Machine Port";
        QTest::newRow("local name") << IDC_LOCAL_NAME << "Machine Name";
        QTest::newRow("local address") << IDC_LOCAL_ADDRESS << "IP Address";
        QTest::newRow("record tx") << IDC_LOG_TX_FILE << "Record all transmitted data to:";
        QTest::newRow("tx path") << IDC_TX_LOG_PATH << "Record all transmitted data to:";
        QTest::newRow("record rx") << IDC_LOG_RX_FILE << "Record all received data to:";
        QTest::newRow("rx path") << IDC_RX_LOG_PATH << "Record all received data to:";
        QTest::newRow("tx view") << IDC_LOG_TX_VIEW << "Log to Test Tx Data View";
        QTest::newRow("rx view") << IDC_LOG_RX_VIEW << "Log to Test Rx Data View";
        QTest::newRow("connect") << IDC_CONNECT << "Connect";
        QTest::newRow("disconnect") << IDC_DISCONNECT << "DisConnect";
    }
    void AccessibleNames() {
        QFETCH(int, id);
        QFETCH(QString, name);
        ShowPage();
        QAccessibleInterface* pInterface =
            QAccessible::queryAccessibleInterface(m_pPage->GetDlgItem(id));
        QVERIFY(pInterface != nullptr);
        QCOMPARE(pInterface->text(QAccessible::Name), name);
    }

    // A user who finds the button by keyboard learns that it has a popup.
    void ConnectButtonDescribesItsPopup() {
        ShowPage();
        QAccessibleInterface* pInterface = QAccessible::queryAccessibleInterface(ConnectButton());
        QVERIFY(pInterface->text(QAccessible::Description).contains(QStringLiteral("Shift+F10")));
        QVERIFY(ConnectButton()->isDefault());
        QVERIFY((ConnectButton()->focusPolicy() & Qt::TabFocus) != 0);
    }
};

VEXLIN_TEST_MAIN(TestPropPg5)
#include "tst_proppg5.moc"
