#include "support/testmain.h"

#include "mainwnd/scriptpeer.h"
#include "mainwnd/sheetfixture.h"

#include "app/vexlinapp.h"
#include "comm/udpcomm.h"
#include "support/filedialoganswerer.h"
#include "support/programstore.h"
#include "support/testfiles.h"

#include "pages/commandsdlg.h"
#include "pages/conversationmodel.h"
#include "pages/conversationview.h"
#include "pages/finddlg.h"
#include "panes/seledit.h"
#include "resources/resource.h"
#include "support/testbytes.h"
#include "support/waitwindowanswerer.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>

namespace {

constexpr int kSplitAfterMs = 200;

} // namespace

// The Conversation page of the real window over real links on 127.0.0.1: the rows of a link in
// order of time, read as a screen reader reads them, and what the page does with them.
class TestConversation : public QObject, public CSheetTest {
    Q_OBJECT

private:
    std::unique_ptr<CVexlinApp> m_pApp;

    CConversationPage& Page() { return Sheet().ConversationPage(); }
    CConversationView* View() {
        return qobject_cast<CConversationView*>(Page().GetDlgItem(IDC_CONV_ROWS));
    }
    void ShowPage() { QVERIFY(Sheet().SetActivePage(2)); }
    // Types into a field of the page and leaves it with Enter, as the user does.
    void Enter(int nId, const QString& text) {
        auto* pField = qobject_cast<QLineEdit*>(Page().GetDlgItem(nId));
        QVERIFY(pField != nullptr);
        pField->setFocus();
        pField->selectAll();
        QTest::keyClicks(pField, text);
        QTest::keyClick(pField, Qt::Key_Return);
    }
    // Each row as the accessibility tree gives it: its direction and its Hex column, which holds
    // an event's words.
    QStringList AccessibleRows() {
        QAccessibleInterface* pTable = QAccessible::queryAccessibleInterface(View());
        QAccessibleTableInterface* pCells = pTable != nullptr ? pTable->tableInterface() : nullptr;
        if (pCells == nullptr) {
            return {QStringLiteral("(no table)")};
        }
        QStringList rows;
        for (int nRow = 0; nRow < pCells->rowCount(); ++nRow) {
            const auto cell = [&](int nColumn) {
                QAccessibleInterface* pCell = pCells->cellAt(nRow, nColumn);
                return pCell != nullptr ? pCell->text(QAccessible::Name) : QStringLiteral("?");
            };
            rows << cell(CConversationModel::Direction) + u' ' + cell(CConversationModel::Hex);
        }
        return rows;
    }
    QPlainTextEdit* SendLine() {
        return qobject_cast<QPlainTextEdit*>(Page().GetDlgItem(IDC_CONV_SEND));
    }
    QString Note() { return qobject_cast<QLabel*>(Page().GetDlgItem(IDC_CONV_NOTE))->text(); }
    // Types keys into the send line: "\n" as Shift+Enter, "\r" as Enter.
    void Type(const QString& keys) {
        SendLine()->setFocus();
        for (const QChar key : keys) {
            if (key == u'\n') {
                QTest::keyClick(SendLine(), Qt::Key_Return, Qt::ShiftModifier);
            } else if (key == u'\r') {
                QTest::keyClick(SendLine(), Qt::Key_Return);
            } else {
                QTest::keyClicks(SendLine(), QString(key));
            }
        }
    }
    void ChooseFormat(int nFormat, int nLineEnd) {
        qobject_cast<QComboBox*>(Page().GetDlgItem(IDC_CONV_FORMAT))->setCurrentIndex(nFormat);
        qobject_cast<QComboBox*>(Page().GetDlgItem(IDC_CONV_LINE_END))->setCurrentIndex(nLineEnd);
    }
    // The saved commands' buttons that show, by their texts.
    QStringList CommandButtons() {
        QStringList texts;
        for (int n = 0; n < 12; ++n) {
            auto* pButton = qobject_cast<QAbstractButton*>(Page().GetDlgItem(IDC_CONV_COMMAND + n));
            if (pButton != nullptr && pButton->isVisibleTo(&Page())) {
                texts << pButton->text();
            }
        }
        return texts;
    }
    static void Click(CDialog* pDlg, int nId) {
        qobject_cast<QAbstractButton*>(pDlg->GetDlgItem(nId))->click();
    }
    // In the dialog: a new command with this name, format and bytes, typed as the user does.
    static void AddCommand(CCommandsDlg* pDlg, const QString& name, int nFormat,
                           const QString& bytes) {
        Click(pDlg, IDC_COMMANDS_ADD);
        QTest::keyClicks(pDlg->GetDlgItem(IDC_COMMANDS_NAME), name);
        qobject_cast<QComboBox*>(pDlg->GetDlgItem(IDC_COMMANDS_FORMAT))->setCurrentIndex(nFormat);
        QTest::keyClicks(pDlg->GetDlgItem(IDC_COMMANDS_BYTES), bytes);
    }
    // A key in the rows of the active window, where the page's shortcuts take it: the offscreen
    // platform gives the window back its activation after a dialog only when asked.
    void PressInRows(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        Sheet().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&Sheet()));
        View()->setFocus();
        QTest::keyClick(View(), key, modifiers);
    }
    void TriggerDataItem(const QString& text) {
        for (QAction* pTop : Sheet().m_pMenuBar->actions()) {
            for (QAction* pItem : pTop->menu()->actions()) {
                if (pItem->text() == text) {
                    pItem->trigger();
                    return;
                }
            }
        }
        QFAIL("no such menu item");
    }
    // The page shown, a link made, sent sent and reply received: three rows. The peer.
    CFd Exchange(const QByteArray& sent, const QByteArray& reply) {
        ShowPage();
        CFd peer = MakeTcpLink(Sheet(), false);
        Send(sent);
        WriteAll(peer.Get(), reply);
        if (!QTest::qWaitFor([this] { return Page().Rows().Count() == 3; }, 20000)) {
            return {};
        }
        return peer;
    }
    void Send(const QByteArray& bytes) {
        const CByteBuffer buffer = ToBuffer(bytes);
        QCOMPARE(Sheet().Transmit(&buffer), static_cast<std::uint32_t>(bytes.size()));
    }

private slots:
    // The application with the store the program uses, empty at each start: Recent entries and
    // saved commands live there.
    void init() {
        m_pApp = std::make_unique<CVexlinApp>();
        m_pApp->SetRegistryKey(QStringLiteral("Quorvane Systems"));
        ProgramStore().clear();
        m_pAnswerer = std::make_unique<CMessageBoxAnswerer>();
        Settings settings = FirstRunSettings();
        settings.SplitAfterMs = kSplitAfterMs;
        m_pSheet = ShowMainWindow(settings);
    }
    void cleanup() {
        CloseSheet();
        m_pApp.reset();
    }

    void rowsOfAScriptedPeer_data() {
        QTest::addColumn<bool>("passive");
        QTest::addColumn<bool>("shownFirst");    // the page shown before the link, or only after
        QTest::addColumn<QStringList>("script"); // the peer's, after the window sent "req"
        QTest::addColumn<QStringList>("rows");   // after the link's row
        QTest::newRow("a reply, closed by the peer")
            << false << true << QStringList{"read 3", "write ok", "close"}
            << QStringList{"Tx 72 65 71", "Rx 6F 6B", "\u2014 Closed by the peer"};
        QTest::newRow("a second reply within split after joins the first")
            << false << true << QStringList{"read 3", "write ok", "pause 10", "write !!", "close"}
            << QStringList{"Tx 72 65 71", "Rx 6F 6B 21 21", "\u2014 Closed by the peer"};
        QTest::newRow("a second reply beyond split after is a row of its own")
            << false << true << QStringList{"read 3", "write ok", "pause 600", "write !!", "close"}
            << QStringList{"Tx 72 65 71", "Rx 6F 6B", "Rx 21 21", "\u2014 Closed by the peer"};
        QTest::newRow("an accepted caller, rows kept while the page was never shown")
            << true << false << QStringList{"read 3",    "write ok", "pause 10", "write !!",
                                            "pause 600", "write .",  "close"}
            << QStringList{"Tx 72 65 71", "Rx 6F 6B 21 21", "Rx 2E", "\u2014 Closed by the peer"};
    }
    void rowsOfAScriptedPeer() {
        QFETCH(bool, passive);
        QFETCH(bool, shownFirst);
        QFETCH(QStringList, script);
        QFETCH(QStringList, rows);
        if (shownFirst) {
            ShowPage();
        }
        CFd fd = MakeTcpLink(Sheet(), passive);
        QVERIFY(fd.IsValid());
        // The link's own row names the far end as the window reached or accepted it.
        const QString link =
            passive ? QStringLiteral("\u2014 Accepted connection from 127.0.0.1:%1")
                          .arg(LocalPort(fd.Get()))
                    : QStringLiteral("\u2014 Connected to 127.0.0.1:%1").arg(LocalPort(fd.Get()));
        const CScriptPeer peer(std::move(fd), script);
        Send("req");
        QTRY_VERIFY_WITH_TIMEOUT(peer.Done(), 20000);
        QTRY_COMPARE(Sheet().m_pCommObject, nullptr);
        if (!shownFirst) {
            ShowPage();
        }
        QTRY_COMPARE(AccessibleRows(), QStringList{link} + rows);
    }

    // A passive link that listens again once its caller left says so, and its next caller
    // begins a link of its own.
    void listeningAgainAfterTheCaller() {
        ShowPage();
        g_settings.ListenAgain = 1;
        CFd first = MakeTcpLink(Sheet(), true);
        QVERIFY(first.IsValid());
        // The caller's link has the listener's port on this end.
        auto* pLink = dynamic_cast<CSocketComm*>(Sheet().m_pCommObject);
        QVERIFY(pLink != nullptr);
        QString strAddress;
        UINT nPort = 0;
        QVERIFY(pLink->GetSockName(strAddress, nPort));
        first.Reset();
        QTRY_COMPARE(AccessibleRows().mid(1),
                     (QStringList{QStringLiteral("\u2014 Closed by the peer"),
                                  QStringLiteral("\u2014 Listening again on port %1").arg(nPort)}));
    }

    // Each datagram is a row of its own, an empty one too, however close they come.
    void datagramsAreRowsOfTheirOwn() {
        ShowPage();
        CFd peer(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        const sockaddr_in any = LoopbackAddress(0);
        QCOMPARE(::bind(peer.Get(), reinterpret_cast<const sockaddr*>(&any), sizeof any), 0);
        g_settings.ConnectionType = static_cast<int>(ID_CONNECT_UDP);
        g_settings.UdpLocalPort = "";
        g_settings.Machine = "127.0.0.1";
        g_settings.Port = std::to_string(LocalPort(peer.Get()));
        Sheet().OnSystemConnect();
        auto* pChannel = dynamic_cast<CUdpComm*>(Sheet().m_pCommObject);
        QVERIFY(pChannel != nullptr);
        Send("ab");
        QVERIFY(WaitReadable(peer.Get()));
        char request[16];
        sockaddr_in from{};
        socklen_t nFrom = sizeof from;
        QCOMPARE(::recvfrom(peer.Get(), request, sizeof request, 0,
                            reinterpret_cast<sockaddr*>(&from), &nFrom),
                 ssize_t{2});
        for (const char* pszReply : {"x", "y", ""}) {
            QCOMPARE(::sendto(peer.Get(), pszReply, std::strlen(pszReply), 0,
                              reinterpret_cast<const sockaddr*>(&from), nFrom),
                     static_cast<ssize_t>(std::strlen(pszReply)));
        }
        QTRY_COMPARE(AccessibleRows(),
                     (QStringList{QStringLiteral("\u2014 UDP on local port %1 to 127.0.0.1:%2")
                                      .arg(pChannel->LocalPort())
                                      .arg(LocalPort(peer.Get())),
                                  "Tx 61 62", "Rx 78", "Rx 79", "Rx "}));
    }

    // A send that stopped short: its Tx rows hold exactly what the link took, then a row says
    // how far it got and why.
    void shortSendRowsHoldWhatWent() {
        ShowPage();
        CFd peer = MakeTcpLink(Sheet(), false);
        QVERIFY(peer.IsValid());
        const QByteArray data = Pattern(16 * 1024 * 1024);
        const CWaitWindowAnswerer answerer;
        const CByteBuffer buffer = ToBuffer(data);
        const std::uint32_t nSent = Sheet().Transmit(&buffer);
        QVERIFY(answerer.Clicked());
        QVERIFY(nSent < data.size());
        const CConversationRows& rows = Page().Rows();
        QByteArray sent;
        for (std::uint64_t n = rows.First(); n < rows.End(); ++n) {
            if (rows.Row(n).kind == ERowKind::Sent) {
                const std::span<const std::uint8_t> bytes = rows.Bytes(n);
                sent.append(reinterpret_cast<const char*>(bytes.data()),
                            static_cast<qsizetype>(bytes.size()));
            }
        }
        QVERIFY(sent == data.left(nSent));
        QTRY_COMPARE(AccessibleRows().constLast(),
                     QStringLiteral("\u2014 Sent %1 of %2 bytes. The send was cancelled.")
                         .arg(nSent)
                         .arg(data.size()));
        QCOMPARE(Boxes().Last().text, QStringLiteral("Transmission incomplete."));
    }

    // The user's Disconnect ends the link's rows, and the next link begins anew.
    void closedByTheUserThenANewLink() {
        ShowPage();
        CFd first = MakeTcpLink(Sheet(), false);
        QVERIFY(first.IsValid());
        Sheet().OnSystemDisconnect();
        CFd second = MakeTcpLink(Sheet(), false);
        QVERIFY(second.IsValid());
        QTRY_COMPARE(
            AccessibleRows(),
            (QStringList{
                QStringLiteral("\u2014 Connected to 127.0.0.1:%1").arg(LocalPort(first.Get())),
                QStringLiteral("\u2014 Closed by the user"),
                QStringLiteral("\u2014 Connected to 127.0.0.1:%1").arg(LocalPort(second.Get()))}));
    }

    // Split after, typed into its field, takes effect at the next delivery; a value out of
    // range is refused with a box.
    void splitAfterTakesEffect() {
        ShowPage();
        CFd peer = MakeTcpLink(Sheet(), false);
        QVERIFY(peer.IsValid());
        QCOMPARE(qobject_cast<QLineEdit*>(Page().GetDlgItem(IDC_CONV_SPLIT))->text(),
                 QString::number(kSplitAfterMs));
        Enter(IDC_CONV_SPLIT, QStringLiteral("0"));
        QCOMPARE(g_settings.SplitAfterMs, 0);
        QVERIFY(WriteAll(peer.Get(), "a"));
        QTRY_COMPARE(Page().Rows().Count(), 2u);
        QVERIFY(WriteAll(peer.Get(), "b"));
        QTRY_COMPARE(AccessibleRows().mid(1), (QStringList{"Rx 61", "Rx 62"}));
        Enter(IDC_CONV_SPLIT, QStringLiteral("60001"));
        QCOMPARE(Boxes().Last().text,
                 QStringLiteral("Enter a number of milliseconds from 0 to 60000."));
        QCOMPARE(Boxes().Last().caption, QStringLiteral("Split after"));
        QCOMPARE(g_settings.SplitAfterMs, 0);
    }

    // The directions each in a colour of their own, beside their text; the wall clock in place
    // of the time since the link.
    void directionsColouredAndTheWallClock() {
        const CFd peer = Exchange("ab", "cd");
        QVERIFY(peer.IsValid());
        QTRY_COMPARE(View()->model()->rowCount(), 3);
        const QAbstractItemModel* pModel = View()->model();
        QSet<QRgb> colours;
        for (int nRow = 0; nRow < 3; ++nRow) {
            colours << pModel->index(nRow, CConversationModel::Direction)
                           .data(Qt::ForegroundRole)
                           .value<QColor>()
                           .rgb();
        }
        QCOMPARE(colours.size(), 3);
        const auto time = [pModel] {
            return pModel->index(1, CConversationModel::Time).data().toString();
        };
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\.\\d{3}$")).match(time()).hasMatch(),
                 qPrintable(time()));
        qobject_cast<QAbstractButton*>(Page().GetDlgItem(IDC_CONV_WALL_CLOCK))->click();
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"))
                     .match(time())
                     .hasMatch(),
                 qPrintable(time()));
    }

    // The pane below links its boxes as the Test Data page's do: a selection in the ASCII box
    // shows in the hex box too.
    void detailBoxesAreLinked() {
        const CFd peer = Exchange("abcdef", "x");
        QVERIFY(peer.IsValid());
        QTRY_COMPARE(View()->model()->rowCount(), 3);
        View()->selectRow(1);
        Sheet().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&Sheet()));
        auto* pHex = qobject_cast<CSelEdit*>(Page().GetDlgItem(IDC_CONV_HEX));
        auto* pAscii = qobject_cast<CSelEdit*>(Page().GetDlgItem(IDC_CONV_ASCII));
        pAscii->setFocus();
        QTest::keyClick(pAscii, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(pAscii, Qt::Key_Right, Qt::ShiftModifier);
        std::int64_t nStart = 0;
        std::int64_t nEnd = 0;
        QTRY_VERIFY((pHex->GetSel(nStart, nEnd), nEnd == 6));
        QCOMPARE(nStart, 0);
    }

    // Selecting a row shows all its bytes below as the panes show them; an event's row none.
    void selectedRowShowsItsBytes() {
        ShowPage();
        CFd peer = MakeTcpLink(Sheet(), false);
        QVERIFY(peer.IsValid());
        const QByteArray data = Pattern(40);
        Send(data);
        QTRY_COMPARE(View()->model()->rowCount(), 2);
        View()->setFocus();
        View()->selectRow(1);
        auto* pHex = qobject_cast<CSelEdit*>(Page().GetDlgItem(IDC_CONV_HEX));
        auto* pAscii = qobject_cast<CSelEdit*>(Page().GetDlgItem(IDC_CONV_ASCII));
        QCOMPARE(pHex->Source().Chars(0, 16), QByteArray(" 00 01 02 03  04"));
        QCOMPARE(pHex->GetLineCount(), 3);
        QCOMPARE(pAscii->Source().Length(), 18 * 2 + 8);
        View()->selectRow(0);
        QCOMPARE(pHex->Source().Length(), 0);
    }

    // Ctrl+C on rows copies them as lines: time, delta, direction, length, hex.
    void copyRowsAsLines() {
        const CFd peer = Exchange("ab", "xyz");
        QVERIFY(peer.IsValid());
        QTRY_COMPARE(View()->model()->rowCount(), 3);
        View()->setFocus();
        View()->selectAll();
        QTest::keyClick(View(), Qt::Key_C, Qt::ControlModifier);
        const QStringList lines = QApplication::clipboard()->text().split(u'\n');
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[3], QString());
        QCOMPARE(lines[0].section(u'\t', 2),
                 QStringLiteral("\u2014\t\tConnected to 127.0.0.1:%1").arg(LocalPort(peer.Get())));
        QCOMPARE(lines[1].section(u'\t', 2), QStringLiteral("Tx\t2\t61 62"));
        QCOMPARE(lines[2].section(u'\t', 2), QStringLiteral("Rx\t3\t78 79 7A"));
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d{3}\t\\d+\\.\\d$"))
                    .match(lines[2].section(u'\t', 0, 1))
                    .hasMatch());
    }

    // "Keep" bounds the rows at once, says how many of how many it keeps, and a value out of
    // range is refused with a box.
    void keepBoundsTheRows() {
        ShowPage();
        CFd fd = MakeTcpLink(Sheet(), false);
        QVERIFY(fd.IsValid());
        const CScriptPeer peer(std::move(fd), {"read 3145728"});
        const QByteArray block(CConversationRows::kMaxRowBytes, 'x');
        for (int i = 0; i < 3; ++i) {
            Send(block);
        }
        QTRY_COMPARE(View()->model()->rowCount(), 4);
        Enter(IDC_CONV_KEEP, QStringLiteral("2"));
        QCOMPARE(g_settings.ConversationMiB, 2);
        QCOMPARE(View()->model()->rowCount(), 1);
        auto* pKept = qobject_cast<QLabel*>(Page().GetDlgItem(IDC_CONV_KEPT));
        QCOMPARE(pKept->text(), QStringLiteral("last 1 of 4 rows"));
        Enter(IDC_CONV_KEEP, QStringLiteral("1025"));
        QCOMPARE(Boxes().Last().text, QStringLiteral("Enter a number of MiB from 1 to 1024."));
        QCOMPARE(Boxes().Last().caption, QStringLiteral("Keep"));
        QCOMPARE(qobject_cast<QLineEdit*>(Page().GetDlgItem(IDC_CONV_KEEP))->text(),
                 QStringLiteral("2"));
        QCOMPARE(g_settings.ConversationMiB, 2);
    }

    void clearRemovesEveryRow() {
        ShowPage();
        CFd peer = MakeTcpLink(Sheet(), false);
        QVERIFY(peer.IsValid());
        Send("ab");
        QTRY_COMPARE(View()->model()->rowCount(), 2);
        qobject_cast<QAbstractButton*>(Page().GetDlgItem(IDC_CONV_CLEAR))->click();
        QCOMPARE(View()->model()->rowCount(), 0);
        Send("cd");
        QTRY_COMPARE(AccessibleRows(), QStringList{"Tx 63 64"});
    }

    // Enter sends what the line reads as, through the window's Transmit, at once; the entry
    // stays in the line, and the Tx row follows.
    void enterSendsTheEntry_data() {
        QTest::addColumn<int>("format");  // 0 Hex, 1 Text
        QTest::addColumn<int>("lineEnd"); // 0 None, 1 CR, 2 LF, 3 CR LF
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("hex") << 0 << 0 << "72 65 71" << QByteArray("req");
        QTest::newRow("text with CR LF") << 1 << 3 << "hi" << QByteArray("hi\r\n");
        QTest::newRow("Shift+Enter: a line end within") << 1 << 2 << "a\nb" << QByteArray("a\nb\n");
        QTest::newRow("an escape") << 1 << 0 << "\\x41!" << QByteArray("A!");
    }
    void enterSendsTheEntry() {
        QFETCH(int, format);
        QFETCH(int, lineEnd);
        QFETCH(QString, keys);
        QFETCH(QByteArray, sent);
        ShowPage();
        CFd peer = MakeTcpLink(Sheet(), false);
        QVERIFY(peer.IsValid());
        ChooseFormat(format, lineEnd);
        Type(keys + u'\r');
        QCOMPARE(ReadUpTo(peer.Get(), sent.size()), sent);
        QCOMPARE(SendLine()->toPlainText(), keys);
        QTRY_COMPARE(AccessibleRows().constLast(),
                     QStringLiteral("Tx ") + QString::fromLatin1(sent.toHex(' ').toUpper()));
        QCOMPARE(Note(), QString());
    }

    void enterOnWhatCannotBeSent_data() {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("box");
        QTest::newRow("not hex") << true << "01 zz"
                                 << "Cannot read line 1, column 4."
                                 << "";
        QTest::newRow("nothing") << true << ""
                                 << ""
                                 << "No data to transmit";
        QTest::newRow("no link") << false << "01"
                                 << ""
                                 << "Not connected to remote system.";
    }
    void enterOnWhatCannotBeSent() {
        QFETCH(bool, connected);
        QFETCH(QString, keys);
        QFETCH(QString, note);
        QFETCH(QString, box);
        ShowPage();
        CFd peer = connected ? MakeTcpLink(Sheet(), false) : CFd();
        Boxes().Reset();
        Type(keys + u'\r');
        QCOMPARE(Note(), note);
        QCOMPARE(Boxes().Texts(), box.isEmpty() ? QStringList() : QStringList{box});
        QCOMPARE(Page().Rows().Count(), connected ? 1u : 0u);
    }

    // The Type Data dialog's Recent entries: Up and Down recall them, and what the line sends
    // joins them.
    void upAndDownRecallTheRecentEntries() {
        ShowPage();
        CFd peer = MakeTcpLink(Sheet(), false);
        QVERIFY(peer.IsValid());
        Type(QStringLiteral("01\r"));
        SendLine()->clear();
        ChooseFormat(1, 1);
        Type(QStringLiteral("hi\r"));
        QCOMPARE(ReadUpTo(peer.Get(), 4), QByteArray("\x01hi\r"));
        SendLine()->clear();
        Type(QStringLiteral("draft"));
        QStringList seen;
        const auto press = [&](Qt::Key key) {
            QTest::keyClick(SendLine(), key);
            seen << SendLine()->toPlainText() + u'/' +
                        qobject_cast<QComboBox*>(Page().GetDlgItem(IDC_CONV_FORMAT))->currentText();
        };
        press(Qt::Key_Up);
        press(Qt::Key_Up);
        press(Qt::Key_Up);
        press(Qt::Key_Down);
        press(Qt::Key_Down);
        QCOMPARE(seen, (QStringList{"hi/Text", "01/Hex", "01/Hex", "hi/Text", "draft/Text"}));
        QSettings store = ProgramStore();
        store.beginGroup(QStringLiteral("Recent Data"));
        QCOMPARE(store.value("Count").toInt(), 2);
        QCOMPARE(store.value("Entry 1").toString(), QStringLiteral("hi"));
        QCOMPARE(store.value("Line End 1").toString(), QStringLiteral("CR"));
    }

    // A send whose Recent entry the store refuses goes out all the same, and the note under the
    // line says that Recent was not saved, with the store's file and the reason.
    void recentThatCannotBeSavedIsNoted() {
        ShowPage();
        CFd peer = MakeTcpLink(Sheet(), false);
        QVERIFY(peer.IsValid());
        Type(QStringLiteral("01\r"));
        QCOMPARE(ReadUpTo(peer.Get(), 1), QByteArray("\x01"));
        QCOMPARE(Note(), QString());
        const QString strFile = ProgramStore().fileName();
        const auto unblock = qScopeGuard([&strFile] { QDir().rmdir(strFile); });
        QVERIFY(QFile::remove(strFile) && QDir().mkpath(strFile));
        SendLine()->clear();

        Type(QStringLiteral("02\r"));

        QCOMPARE(ReadUpTo(peer.Get(), 1), QByteArray("\x02"));
        QCOMPARE(Note(),
                 QStringLiteral("Sent, but Recent could not be saved: The file \"%1\" could "
                                "not be written: Is a directory.")
                     .arg(strFile));
    }

    // Commands made in their dialog: buttons in their order, stored when it ends with OK, sent
    // by Ctrl+N and by a click.
    void savedCommandsThroughTheDialog() {
        ShowPage();
        CFd peer = MakeTcpLink(Sheet(), false);
        QVERIFY(peer.IsValid());
        QCOMPARE(CommandButtons(), QStringList());
        QStringList names;
        WhenShown<CCommandsDlg>([&](CCommandsDlg* pDlg) {
            AddCommand(pDlg, QStringLiteral("Poll"), 0, QStringLiteral("01 02"));
            AddCommand(pDlg, QStringLiteral("Greet"), 1, QStringLiteral("ok\\r\\n"));
            AddCommand(pDlg, QStringLiteral("Gone"), 0, QStringLiteral("ff"));
            Click(pDlg, IDC_COMMANDS_DELETE);
            Click(pDlg, IDC_COMMANDS_UP);
            const QAccessibleInterface* pList =
                QAccessible::queryAccessibleInterface(pDlg->GetDlgItem(IDC_COMMANDS_LIST));
            names << pList->text(QAccessible::Name);
            Click(pDlg, IDOK);
        });
        Click(&Page(), IDC_CONV_EDIT_COMMANDS);
        QCOMPARE(names, QStringList{"Commands"});
        QCOMPARE(CommandButtons(), (QStringList{"Greet", "Poll"}));
        QSettings store = ProgramStore();
        store.beginGroup(QStringLiteral("Commands"));
        QCOMPARE(store.value("Count").toInt(), 2);
        QCOMPARE(store.value("Name 1").toString(), QStringLiteral("Greet"));
        QCOMPARE(store.value("Format 1").toString(), QStringLiteral("Text"));
        QCOMPARE(store.value("Bytes 1").toString(), QStringLiteral("ok\\r\\n"));
        QCOMPARE(store.value("Bytes 2").toString(), QStringLiteral("01 02"));

        // Keys reach the page's shortcuts only in the active window, as they do for the user.
        Sheet().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&Sheet()));
        SendLine()->setFocus();
        QTest::keyClick(SendLine(), Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(ReadUpTo(peer.Get(), 2), QByteArray("\x01\x02"));
        QTest::keyClick(View(), Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(ReadUpTo(peer.Get(), 4), QByteArray("ok\r\n"));
        Click(&Page(), IDC_CONV_COMMAND + 1);
        QCOMPARE(ReadUpTo(peer.Get(), 2), QByteArray("\x01\x02"));
        // Ctrl+3 has no command: nothing is sent.
        QTest::keyClick(SendLine(), Qt::Key_3, Qt::ControlModifier);
        QTRY_COMPARE(AccessibleRows().size(), 4);
        QCOMPARE(AccessibleRows().mid(1), (QStringList{"Tx 01 02", "Tx 6F 6B 0D 0A", "Tx 01 02"}));
    }

    // OK keeps the dialog open while a command cannot be read, and says why; Cancel then leaves
    // the commands and the store as they were.
    void commandsThatCannotBeReadAreNotTaken() {
        ShowPage();
        QString problem;
        bool bStillOpen = false;
        WhenShown<CCommandsDlg>([&](CCommandsDlg* pDlg) {
            AddCommand(pDlg, QStringLiteral("Bad"), 0, QStringLiteral("0"));
            Click(pDlg, IDOK);
            bStillOpen = pDlg->isVisible();
            problem = qobject_cast<QLabel*>(pDlg->GetDlgItem(IDC_COMMANDS_PROBLEM))->text();
            Click(pDlg, IDCANCEL);
        });
        Click(&Page(), IDC_CONV_EDIT_COMMANDS);
        QVERIFY(bStillOpen);
        QCOMPARE(problem, QStringLiteral("Cannot read line 1, column 1."));
        QCOMPARE(CommandButtons(), QStringList());
        QVERIFY(!ProgramStore().contains(QStringLiteral("Commands/Count")));
    }

    // Ctrl+F finds hex or text across the rows, F3 the next; the found row is selected and
    // shown, and the found bytes selected in the pane below.
    void findAcrossTheRows() {
        const CFd peer = Exchange("hello", "lo lo");
        QVERIFY(peer.IsValid());
        Send("q");
        auto* pAscii = qobject_cast<CSelEdit*>(Page().GetDlgItem(IDC_CONV_ASCII));
        QStringList found;
        const auto look = [&] {
            std::int64_t nStart = 0;
            std::int64_t nEnd = 0;
            pAscii->GetSel(nStart, nEnd);
            found << QStringLiteral("%1:%2-%3 %4")
                         .arg(View()->currentIndex().row())
                         .arg(nStart)
                         .arg(nEnd)
                         .arg(Note());
        };
        const auto findWith = [&](const QString& text) {
            WhenShown<CFindDlg>([text](CFindDlg* pDlg) {
                auto* pField = qobject_cast<QLineEdit*>(pDlg->GetDlgItem(IDC_FIND_TEXT));
                pField->selectAll();
                QTest::keyClicks(pField, text);
                QTest::keyClick(pField, Qt::Key_Return);
            });
            PressInRows(Qt::Key_F, Qt::ControlModifier);
            look();
        };
        // Text that does not read as hex pairs finds its characters.
        findWith(QStringLiteral("lo"));
        for (int i = 0; i < 3; ++i) {
            PressInRows(Qt::Key_F3);
            look();
        }
        findWith(QStringLiteral("6C 6F 20"));
        findWith(QStringLiteral("zz"));
        QCOMPARE(found, (QStringList{"1:3-5 ", "2:0-2 ", "2:3-5 ", "1:3-5 ", "2:0-3 ",
                                     "2:0-3 Not found."}));
    }

    // Save Conversation As writes the rows as the lines that Ctrl+C copies, as the page holds
    // them now.
    void saveConversationAs() {
        const QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const CFd peer = Exchange("ab", "\r\n");
        QVERIFY(peer.IsValid());
        const QString path = folder.filePath(QStringLiteral("conversation.txt"));
        CFileDialogAnswerer dialogs({path});
        TriggerDataItem(QStringLiteral("Save Con&versation As..."));
        QCOMPARE(dialogs.Seen().size(), 1);
        QCOMPARE(dialogs.Seen()[0].caption, QStringLiteral("Save Conversation As"));
        const QStringList lines = QString::fromUtf8(ReadWholeFile(path)).split(u'\n');
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[1].section(u'\t', 2), QStringLiteral("Tx\t2\t61 62"));
        QCOMPARE(lines[2].section(u'\t', 2), QStringLiteral("Rx\t2\t0D 0A"));
        QCOMPARE(lines[3], QString());
        QCOMPARE(Boxes().Count(), 1); // the connect's
    }

    void saveWithoutRowsIsRefused() {
        CFileDialogAnswerer dialogs({QStringLiteral("/nonexistent/never")});
        TriggerDataItem(QStringLiteral("Save Con&versation As..."));
        CheckLastBox(QStringLiteral("There is no conversation to save."),
                     QStringLiteral("Save Conversation"), QMessageBox::Warning);
        QCOMPARE(dialogs.Seen().size(), 0);
    }

    // A file that cannot be written is said so, in the words of the other saves.
    void saveThatFailsSaysWhy() {
        CFd peer = MakeTcpLink(Sheet(), false);
        QVERIFY(peer.IsValid());
        const QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString blocker = folder.filePath(QStringLiteral("plain-file"));
        QVERIFY(WriteWholeFile(blocker, QByteArray("x")));
        const QString path = blocker + QStringLiteral("/saved.txt");
        CFileDialogAnswerer dialogs({path});
        TriggerDataItem(QStringLiteral("Save Con&versation As..."));
        QCOMPARE(Boxes().Last().caption, QStringLiteral("Save Conversation"));
        QCOMPARE(Boxes().Last().icon, QMessageBox::Warning);
        const QString text = Boxes().Last().text;
        QVERIFY2(
            text.startsWith(
                QStringLiteral("The conversation could not be saved to \"%1\".\n\n").arg(path)),
            qPrintable(text));
        QCOMPARE(ReadWholeFile(blocker), QByteArray("x"));
    }

    // Save Conversation as Check writes the link's rows as a check file: the link line, a send
    // for each Tx row, an expect for each reply; run against the same peer, the check passes.
    void checkFileFromTheConversationPasses() {
        const QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const CFd listener = ListenOnLoopback();
        const int nPort = LocalPort(listener.Get());
        const QStringList script{"read 3", "write ok",  "pause 10", "write !",
                                 "read 1", "write bye", "close"};
        g_settings.ConnectionType = static_cast<int>(ID_CONNECT_TCP_ACTIVE);
        g_settings.Machine = "127.0.0.1";
        g_settings.Port = std::to_string(nPort);
        Sheet().OnSystemConnect();
        {
            const CScriptPeer peer(AcceptCaller(listener.Get()), script);
            Send("req");
            QTRY_VERIFY(Page().Rows().Count() == 3 &&
                        Page().Rows().Row(Page().Rows().End() - 1).nLength == 3);
            Send("x");
            QTRY_VERIFY_WITH_TIMEOUT(peer.Done(), 20000);
            QTRY_COMPARE(Sheet().m_pCommObject, nullptr);
        }
        const QString path = folder.filePath(QStringLiteral("replay.chk"));
        CFileDialogAnswerer dialogs({path});
        TriggerDataItem(QStringLiteral("Save Conversation as Chec&k..."));
        QCOMPARE(dialogs.Seen().size(), 1);
        QCOMPARE(dialogs.Seen()[0].caption, QStringLiteral("Save Conversation as Check"));
        QCOMPARE(QString::fromUtf8(ReadWholeFile(path)),
                 QStringLiteral("tcp 127.0.0.1:%1\n# Connected to 127.0.0.1:%1\nsend-hex 72 65 71\n"
                                "expect-hex 6F 6B 21\nsend-hex 78\nexpect-hex 62 79 65\n"
                                "# Closed by the peer\n")
                     .arg(nPort));

        QProcess check;
        check.start(QStringLiteral(VEXLIN_BINARY),
                    {QStringLiteral("check"), QStringLiteral("-f"), path});
        QVERIFY(check.waitForStarted(20000));
        const CScriptPeer again(AcceptCaller(listener.Get()), script);
        QTRY_VERIFY_WITH_TIMEOUT(check.state() == QProcess::NotRunning, 30000);
        const QString output = QString::fromUtf8(check.readAllStandardOutput());
        QVERIFY2(check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0,
                 qPrintable(output + QString::fromUtf8(check.readAllStandardError())));
        QVERIFY2(output.trimmed().endsWith(QStringLiteral("PASS")), qPrintable(output));
        QCOMPARE(again.Received(), QByteArray("reqx"));
    }

    // A link whose rows do not say how to reach its far end (UDP without a remote) gives no check
    // file, and the box says why.
    void noCheckFileForALinkWithoutItsFarEnd() {
        g_settings.ConnectionType = static_cast<int>(ID_CONNECT_UDP);
        g_settings.UdpLocalPort = "";
        g_settings.Machine = "";
        Sheet().OnSystemConnect();
        QVERIFY(dynamic_cast<CUdpComm*>(Sheet().m_pCommObject) != nullptr);
        CFileDialogAnswerer dialogs({QStringLiteral("/nonexistent/never")});
        TriggerDataItem(QStringLiteral("Save Conversation as Chec&k..."));
        CheckLastBox(QStringLiteral("The rows of this link do not say how to reach its far end: no "
                                    "check can make it again."),
                     QStringLiteral("Save Conversation as Check"), QMessageBox::Warning);
        QCOMPARE(dialogs.Seen().size(), 0);
    }

    // Every field is named by its label.
    void fieldsAreNamedByTheirLabels_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("name");
        QTest::newRow("keep") << IDC_CONV_KEEP << "Keep";
        QTest::newRow("split after") << IDC_CONV_SPLIT << "Split after";
        QTest::newRow("rows") << IDC_CONV_ROWS << "Conversation";
        QTest::newRow("hex") << IDC_CONV_HEX << "Row bytes (hex)";
        QTest::newRow("ascii") << IDC_CONV_ASCII << "Row bytes (ASCII)";
        QTest::newRow("send") << IDC_CONV_SEND << "Send";
        QTest::newRow("format") << IDC_CONV_FORMAT << "Format";
        QTest::newRow("line end") << IDC_CONV_LINE_END << "Line End";
    }
    void fieldsAreNamedByTheirLabels() {
        QFETCH(int, id);
        QFETCH(QString, name);
        ShowPage();
        QAccessibleInterface* pField = QAccessible::queryAccessibleInterface(Page().GetDlgItem(id));
        QVERIFY(pField != nullptr);
        QCOMPARE(pField->text(QAccessible::Name), name);
    }
};

VEXLIN_TEST_MAIN(TestConversation)
#include "tst_conversation.moc"
