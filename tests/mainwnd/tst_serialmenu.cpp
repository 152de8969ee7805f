#include "support/testmain.h"

#include "mainwnd/loopback.h"
#include "mainwnd/sheetfixture.h"

#include "comm/commobject.h"
#include "io/linesettings.h"
#include "resources/resource.h"
#include "support/fakemodemlines.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include <pty.h>

namespace {

// A serial channel that opens at once and whose modem lines are a fake the test holds.
class CFakeSerialChannel : public CCommObject {
public:
    explicit CFakeSerialChannel(CFakeModemLines* pLines) : m_pLines(pLines) {}
    int Open(int /*nPort*/) override { return 1; }
    [[nodiscard]] int OpenError() const override { return 0; }
    void Close() override {}
    int Send(const void* /*pBytes*/, int nLength) override { return nLength; }
    [[nodiscard]] int SendError() const override { return 0; }
    void SetWaitMonitor(IWaitMonitor* /*pMonitor*/) override {}
    int Receive(void* /*pBuffer*/, int /*nMax*/) override { return 0; }
    void ReportError() override {}
    IModemLines* ModemLines() override { return m_pLines; }

private:
    CFakeModemLines* m_pLines;
};

// The main window, opening its serial links on the fake lines while it has them, on the real
// port otherwise.
class CFakeLinesSheet : public CObservedSheet {
public:
    // Looked at on each serial connect, so a test may clear it after the window is up, as long as
    // it does so before connecting. Null selects the real port.
    CFakeModemLines* m_pFakeLines = nullptr;
    CLineControl m_madeWith;

protected:
    std::unique_ptr<CCommObject> MakeSerialChannel(const std::string& strDevice,
                                                   const std::string& strSettings,
                                                   const CLineControl& control) override {
        // Noted ahead of the branch, so it holds the requested control for a real port as well as
        // for a fake one.
        m_madeWith = control;
        if (m_pFakeLines == nullptr) {
            return CObservedSheet::MakeSerialChannel(strDevice, strSettings, control);
        }
        // With RTS/CTS flow the port drives RTS itself. The fake has to say so before the window
        // sees the channel, or Toggle RTS would be expected in the menu when it must be withheld.
        m_pFakeLines->m_bOwnsRts = control.flow == EFlowControl::RtsCts;
        return std::make_unique<CFakeSerialChannel>(m_pFakeLines);
    }
};

// Searches just the direct items of each top-level menu, not nested submenus, and returns null
// when no item carries the id. Each entry of the bar must have a menu, since its pointer is used
// unchecked.
QAction* CommandItem(QMenuBar* pBar, UINT nId) {
    for (QAction* pTop : pBar->actions()) {
        for (QAction* pItem : pTop->menu()->actions()) {
            if (!pItem->isSeparator() && pItem->data().toUInt() == nId) {
                return pItem;
            }
        }
    }
    return nullptr;
}

} // namespace

// The Data menu's line commands and the line text under the Data Received pane, following the
// link: offered only while a serial link is connected, each as its port allows.
class TestSerialMenu : public QObject, public CSheetTest {
    Q_OBJECT

private:
    // The cast holds because init puts a CFakeLinesSheet into m_pSheet.
    [[nodiscard]] CFakeLinesSheet& FakeSheet() { return static_cast<CFakeLinesSheet&>(Sheet()); }
    // A missing item and a disabled one both count as not offered, so a "-" in OfferedItems does
    // not tell them apart.
    [[nodiscard]] bool Offered(UINT nId) {
        QAction* pItem = CommandItem(Sheet().m_pMenuBar, nId);
        return pItem != nullptr && pItem->isEnabled();
    }
    // Which of Toggle DTR, Toggle RTS and Send Break are offered, as "DRB" with "-" for each not.
    [[nodiscard]] QString OfferedItems() {
        return QStringLiteral("%1%2%3")
            .arg(Offered(ID_TOGGLE_DTR) ? 'D' : '-')
            .arg(Offered(ID_TOGGLE_RTS) ? 'R' : '-')
            .arg(Offered(ID_SEND_BREAK) ? 'B' : '-');
    }
    [[nodiscard]] QString LineText() {
        // Has a side effect: the test data page is brought up before its text is read.
        Sheet().SetActivePage(1);
        // The line state follows the counts and the reply time on the traffic line.
        auto* pLine = qobject_cast<QLineEdit*>(Sheet().TestDataPage().GetDlgItem(IDC_TRAFFIC));
        // Sections are split at three spaces and counted from 0, so this takes everything from the
        // fourth on. The single spaces inside "CTS - DCD -" do not split it. A line with fewer
        // than three separators gives an empty string, which is what the tests without a serial
        // link expect.
        return pLine != nullptr ? pLine->text().section(QStringLiteral("   "), 3)
                                : QStringLiteral("(no label)");
    }
    void ConnectSerial(const char* pszFlow = "None", const char* pszLines = "DTR,RTS") {
        g_settings.ConnectionType = static_cast<int>(ID_CONNECT_ASYNC_SERIAL);
        g_settings.ConnectParam = "COM1";
        g_settings.LineSettings = "921600,N,8,1";
        g_settings.FlowControl = pszFlow;
        g_settings.Lines = pszLines;
        Sheet().OnSystemConnect();
    }
    // A failed QVERIFY here leaves only this helper; the calling test runs on with the failure
    // recorded.
    void Trigger(UINT nId) {
        QAction* pItem = CommandItem(Sheet().m_pMenuBar, nId);
        QVERIFY(pItem != nullptr);
        pItem->trigger();
    }

    // Made afresh for each test; it outlives the window, which cleanup closes.
    std::unique_ptr<CFakeModemLines> m_pFake;

private slots:
    // Builds the window by hand instead of through ShowSheet, because it must be the subclass with
    // the fake factory. Settings are reset before Create, so that flow and lines chosen by one
    // test do not reach the next.
    void init() {
        m_pFake = std::make_unique<CFakeModemLines>();
        m_pAnswerer = std::make_unique<CMessageBoxAnswerer>();
        g_settings = FirstRunSettings();
        auto pSheet = std::make_unique<CFakeLinesSheet>();
        pSheet->m_pFakeLines = m_pFake.get();
        AfxSetMainWnd(pSheet.get());
        pSheet->Create();
        pSheet->show();
        m_pSheet = std::move(pSheet);
    }
    void cleanup() { CloseSheet(); }

    void idleOffersNone() {
        QCOMPARE(OfferedItems(), QStringLiteral("---"));
        QCOMPARE(LineText(), QString());
    }

    void tcpOffersNone() {
        // Nobody accepts the call: the listener's backlog completes the TCP handshake, which is
        // enough for the window to report a connection.
        CFd listener = ListenOnLoopback();
        QVERIFY(listener.IsValid());
        g_settings.ConnectionType = static_cast<int>(ID_CONNECT_TCP_ACTIVE);
        g_settings.Machine = "127.0.0.1";
        g_settings.Port = std::to_string(LocalPort(listener.Get()));
        Sheet().OnSystemConnect();
        QCOMPARE(Sheet().Title(), QStringLiteral("Vexlin - [ Connected ]"));
        QCOMPARE(OfferedItems(), QStringLiteral("---"));
        QCOMPARE(LineText(), QString());
    }

    void serialOffersWhatTheFlowAllows_data() {
        QTest::addColumn<QString>("flow");
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QString>("offered");
        QTest::newRow("none") << "None"
                              << "DTR,RTS"
                              << "DRB";
        QTest::newRow("RTS/CTS") << "RTS/CTS"
                                 << "DTR"
                                 << "D-B";
        QTest::newRow("XON/XOFF") << "XON/XOFF"
                                  << ""
                                  << "DRB";
    }
    void serialOffersWhatTheFlowAllows() {
        QFETCH(QString, flow);
        QFETCH(QString, lines);
        QFETCH(QString, offered);
        ConnectSerial(qPrintable(flow), qPrintable(lines));
        QCOMPARE(Sheet().Title(), QStringLiteral("Vexlin - [ Connected ]"));
        QCOMPARE(FakeSheet().m_madeWith,
                 LineControlFromText(flow.toStdString(), lines.toStdString()));
        QCOMPARE(OfferedItems(), offered);
        // No input line is raised in the fake, so each of the four places shows a dash.
        QCOMPARE(LineText(), QStringLiteral("- - - -"));
    }

    // While the success box is shown the link does not count as connected yet.
    void noneOfferedDuringTheSuccessBox() {
        QString offeredDuringBox;
        // Holding the box keeps the connect waiting inside it, so the callback must release it or
        // ConnectSerial would not return.
        Boxes().Hold();
        WhenBoxShown(QStringLiteral("Asynchronous connection created."), [&] {
            offeredDuringBox = OfferedItems();
            Boxes().Release();
        });
        ConnectSerial();
        QCOMPARE(offeredDuringBox, QStringLiteral("---"));
        QCOMPARE(OfferedItems(), QStringLiteral("DRB"));
    }

    void togglesFromTheMenu() {
        ConnectSerial();
        Trigger(ID_TOGGLE_DTR);
        Trigger(ID_TOGGLE_RTS);
        Trigger(ID_TOGGLE_DTR);
        QCOMPARE(m_pFake->m_calls, (QStringList{"DTR 0", "RTS 0", "DTR 1"}));
        QVERIFY(m_pFake->m_lines->bDtr);
        QVERIFY(!m_pFake->m_lines->bRts);
        // Each toggle is a row of the conversation, after the link's own.
        QCOMPARE(ConversationRows(Sheet()),
                 (QStringList{"\u2014 Opened /dev/ttyS0 (921600,N,8,1)", "\u2014 DTR lowered",
                              "\u2014 RTS lowered", "\u2014 DTR raised"}));
    }

    // A toggle that the port refuses changes nothing, and the conversation tells of none.
    void refusedToggleIsNoRow() {
        m_pFake->m_bRefuse = true;
        ConnectSerial();
        Trigger(ID_TOGGLE_DTR);
        QCOMPARE(m_pFake->m_calls, QStringList{"DTR 0"});
        QCOMPARE(ConversationRows(Sheet()), QStringList{"\u2014 Opened /dev/ttyS0 (921600,N,8,1)"});
    }

    void breakFromTheMenu() {
        ConnectSerial();
        Trigger(ID_SEND_BREAK);
        QCOMPARE(m_pFake->m_calls, QStringList{"break 1"});
        QCOMPARE(ConversationRows(Sheet()).constLast(), QStringLiteral("\u2014 Break sent"));
        QCOMPARE(OfferedItems(), QStringLiteral("DR-"));
        QTRY_COMPARE_WITH_TIMEOUT(OfferedItems(), QStringLiteral("DRB"), 20000);
        QCOMPARE(m_pFake->m_calls, (QStringList{"break 1", "break 0"}));
    }

    void inputLinesShowUnderThePane() {
        ConnectSerial();
        // Only the fake's state changes here and no event is sent, so the window has to notice by
        // itself; hence the wait.
        m_pFake->m_lines->bCts = true;
        m_pFake->m_lines->bDcd = true;
        QTRY_COMPARE_WITH_TIMEOUT(LineText(), QStringLiteral("CTS - DCD -"), 20000);
    }

    // Shown also on a page that is first shown after the link was made.
    void lineTextReachesAPageShownLater() {
        m_pFake->m_lines->bRi = true;
        ConnectSerial();
        // Proves the page has no window yet. LineText is the first to show it, so the text must
        // come from state kept since the connect.
        QVERIFY(!Sheet().TestDataPage().GetSafeHwnd());
        QCOMPARE(LineText(), QStringLiteral("- - - RI"));
    }

    void disconnectWithdrawsThemAndEndsABreak() {
        ConnectSerial();
        Trigger(ID_SEND_BREAK);
        SendCommand(Sheet(), ID_SYSTEM_DISCONNECT);
        QCOMPARE(Sheet().m_pCommObject, nullptr);
        // Compared without waiting: the disconnect itself has to end the break, not a later timer.
        QCOMPARE(m_pFake->m_calls, (QStringList{"break 1", "break 0"}));
        QCOMPARE(OfferedItems(), QStringLiteral("---"));
        QCOMPARE(LineText(), QString());
    }

    // A real pseudo-terminal: no modem lines, so no toggles, but the link works and a break can
    // be sent.
    void pseudoTerminalShowsNoLines() {
        int hMaster = -1;
        int hTerminal = -1;
        QCOMPARE(openpty(&hMaster, &hTerminal, nullptr, nullptr, nullptr), 0);
        CFd master(hMaster);
        CFd terminal(hTerminal);
        // Must come before the connect, so that the factory falls through to the real serial
        // channel.
        FakeSheet().m_pFakeLines = nullptr;
        g_settings.ConnectionType = static_cast<int>(ID_CONNECT_ASYNC_SERIAL);
        g_settings.ConnectParam = ttyname(hTerminal);
        g_settings.LineSettings = "115200,N,8,1";
        Sheet().OnSystemConnect();
        QCOMPARE(Sheet().Title(), QStringLiteral("Vexlin - [ Connected ]"));

        QCOMPARE(LineText(), QStringLiteral("lines: n/a"));
        QCOMPARE(OfferedItems(), QStringLiteral("--B"));
        Trigger(ID_SEND_BREAK);
        QCOMPARE(OfferedItems(), QStringLiteral("---"));
        QTRY_COMPARE_WITH_TIMEOUT(OfferedItems(), QStringLiteral("--B"), 20000);

        // Sent from the far end once the break is over, to show that the link still carries data;
        // 11 is the length of the text.
        QCOMPARE(::write(master.Get(), "after break", 11), ssize_t(11));
        QTRY_COMPARE_WITH_TIMEOUT(Sheet().Received(), QByteArray("after break"), 20000);
        QCOMPARE(Sheet().Title(), QStringLiteral("Vexlin - [ Connected ]"));
    }
};

VEXLIN_TEST_MAIN(TestSerialMenu)
#include "tst_serialmenu.moc"
