#include "support/testmain.h"

#include "mainwnd/loopback.h"
#include "mainwnd/sheetfixture.h"

#include "app/vexlinapp.h"
#include "mainwnd/persistedsettings.h"
#include "mainwnd/responderdlg.h"
#include "resources/resource.h"
#include "support/filedialoganswerer.h"
#include "support/programstore.h"
#include "support/testfiles.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTreeWidget>

#include <fcntl.h>

namespace {

const QByteArray kRules = "# a device that answers ID and echoes a counter\n"
                          "on-text *IDN?\\n\n"
                          "reply-text VEXLIN,SIM\\n\n"
                          "on-hex 10 <n:1>\n"
                          "reply-hex 11 <n> [sum8]\n";

// What the dialog showed when the test looked.
struct SSeen {
    QString file;
    QString text;
    QString problem;
    bool bAnswer = false;
    QStringList hits; // "LINE REQUEST HITS"
};

SSeen Look(CResponderDlg* pDlg) {
    SSeen seen;
    seen.file = qobject_cast<QLineEdit*>(pDlg->GetDlgItem(IDC_RESPONDER_FILE))->text();
    seen.text = qobject_cast<QPlainTextEdit*>(pDlg->GetDlgItem(IDC_RESPONDER_TEXT))->toPlainText();
    seen.problem = qobject_cast<QLabel*>(pDlg->GetDlgItem(IDC_RESPONDER_PROBLEM))->text();
    seen.bAnswer = qobject_cast<QCheckBox*>(pDlg->GetDlgItem(IDC_RESPONDER_ANSWER))->isChecked();
    auto* pHits = qobject_cast<QTreeWidget*>(pDlg->GetDlgItem(IDC_RESPONDER_HITS));
    for (int n = 0; n < pHits->topLevelItemCount(); ++n) {
        const QTreeWidgetItem* pItem = pHits->topLevelItem(n);
        seen.hits << QStringLiteral("%1 %2 %3").arg(pItem->text(0), pItem->text(1), pItem->text(2));
    }
    return seen;
}

void Click(CResponderDlg* pDlg, int nId) {
    QTest::mouseClick(qobject_cast<QAbstractButton*>(pDlg->GetDlgItem(nId)), Qt::LeftButton);
}

// What the descriptor holds now, without waiting.
QByteArray ReadNow(int fd) {
    QByteArray bytes;
    char chunk[4096];
    ssize_t n = 0;
    while ((n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT)) > 0) {
        bytes.append(chunk, n);
    }
    return bytes;
}

// Nothing is waiting to be read on the descriptor now.
bool NothingPending(int fd) {
    char byte = 0;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) < 0 && errno == EAGAIN;
}

// The next datagram on fd, waited for while the window runs; empty when none came.
QByteArray NextDatagram(int fd) {
    std::optional<SDatagram> datagram;
    (void)QTest::qWaitFor([&] { return (datagram = ReceiveDatagram(fd, 0)).has_value(); }, 10000);
    return datagram.value_or(SDatagram{}).bytes;
}

} // namespace

// The responder in the window: its dialog from the Data menu, driven through its controls while
// it runs modally, and the answers over a real link, also with the dialog closed.
class TestResponderDlg : public QObject, public CSheetTest {
    Q_OBJECT

private:
    // Opens the dialog from the Data menu; act runs on it once it is shown, and closes it.
    void RunDialog(std::function<void(CResponderDlg*)> act) {
        bool bShown = false;
        WhenShown<CResponderDlg>([&bShown, act = std::move(act)](CResponderDlg* pDlg) {
            bShown = true;
            act(pDlg);
            Click(pDlg, IDOK);
        });
        for (QAction* pTop : Sheet().m_pMenuBar->actions()) {
            for (QAction* pItem : pTop->menu()->actions()) {
                if (pItem->text() == QStringLiteral("Res&ponder...")) {
                    pItem->trigger();
                }
            }
        }
        QVERIFY(bShown);
    }
    // Connected as a TCP client to a fresh loopback listener; the far end, or none.
    CFd Connect() {
        const CFd listener = ListenOnLoopback();
        g_settings.ConnectionType = static_cast<int>(ID_CONNECT_TCP_ACTIVE);
        g_settings.Machine = "127.0.0.1";
        g_settings.Port = std::to_string(LocalPort(listener.Get()));
        Sheet().OnSystemConnect();
        return AcceptCaller(listener.Get());
    }
    [[nodiscard]] QString RulesPath() const { return Folder().filePath(QStringLiteral("r.rules")); }

private slots:
    void init() {
        ShowSheetWithFolder();
        ProgramStore().clear();
    }
    void cleanup() { CloseSheet(); }

    void rulesTypedAndSavedAnswerWithTheDialogClosed();
    void rulesFileChosenWithBrowse();
    void rulesThatCannotBeReadAreShownAndAnswerNothing();
    void answerOffAnswersNothing();
    void storedRulesAnswerFromTheStart();
    void eachDatagramIsARequestAnsweredToItsSender();
};

void TestResponderDlg::rulesTypedAndSavedAnswerWithTheDialogClosed() {
    const CFd peer = Connect();
    QVERIFY(peer.IsValid());
    SSeen first;
    RunDialog([&](CResponderDlg* pDlg) {
        qobject_cast<QLineEdit*>(pDlg->GetDlgItem(IDC_RESPONDER_FILE))->setText(RulesPath());
        auto* pText = qobject_cast<QPlainTextEdit*>(pDlg->GetDlgItem(IDC_RESPONDER_TEXT));
        pText->setFocus();
        QTest::keyClicks(pText, QString::fromUtf8(kRules).replace(u'\n', u'\r'));
        Click(pDlg, IDC_RESPONDER_SAVE);
        Click(pDlg, IDC_RESPONDER_ANSWER);
        first = Look(pDlg);
    });
    QCOMPARE(ReadWholeFile(RulesPath()), kRules);
    QCOMPARE(first.problem, QString());
    QVERIFY(first.bAnswer);
    QCOMPARE(first.hits,
             (QStringList{"2 *IDN?\\n 0", "4 10 <n:1> 0", " no rule matched (bytes) 0"}));
    QCOMPARE(g_settings.ResponderFile, RulesPath().toStdString());
    QCOMPARE(g_settings.ResponderOn, 1);

    // The dialog is closed: the window answers all the same, through its Transmit and its logs.
    QVERIFY(WriteAll(peer.Get(), QByteArray("*IDN?\n") + QByteArray::fromHex("1005") + "?"));
    QByteArray answer;
    QTRY_COMPARE(answer += ReadNow(peer.Get()),
                 QByteArray("VEXLIN,SIM\n") + QByteArray::fromHex("110516"));
    QTRY_COMPARE(Sheet().Received().size(), 9);

    SSeen second;
    RunDialog([&](CResponderDlg* pDlg) { second = Look(pDlg); });
    QCOMPARE(second.file, RulesPath());
    QCOMPARE(second.text, QString::fromUtf8(kRules));
    QCOMPARE(second.hits,
             (QStringList{"2 *IDN?\\n 1", "4 10 <n:1> 1", " no rule matched (bytes) 1"}));
}

void TestResponderDlg::rulesFileChosenWithBrowse() {
    QVERIFY(WriteWholeFile(RulesPath(), "on-text ping\nreply-text pong\n"));
    const CFd peer = Connect();
    CFileDialogAnswerer files({RulesPath()});
    SSeen seen;
    RunDialog([&](CResponderDlg* pDlg) {
        Click(pDlg, IDC_RESPONDER_BROWSE);
        Click(pDlg, IDC_RESPONDER_ANSWER);
        seen = Look(pDlg);
    });
    QCOMPARE(files.Seen().size(), 1);
    QCOMPARE(seen.file, RulesPath());
    QCOMPARE(seen.text, QStringLiteral("on-text ping\nreply-text pong\n"));
    QVERIFY(WriteAll(peer.Get(), "ping"));
    QByteArray answer;
    QTRY_COMPARE(answer += ReadNow(peer.Get()), QByteArray("pong"));
}

void TestResponderDlg::rulesThatCannotBeReadAreShownAndAnswerNothing() {
    const CFd peer = Connect();
    SSeen seen;
    RunDialog([&](CResponderDlg* pDlg) {
        qobject_cast<QLineEdit*>(pDlg->GetDlgItem(IDC_RESPONDER_FILE))->setText(RulesPath());
        qobject_cast<QPlainTextEdit*>(pDlg->GetDlgItem(IDC_RESPONDER_TEXT))
            ->setPlainText(QStringLiteral("on-text a\nreply-texts b\n"));
        Click(pDlg, IDC_RESPONDER_SAVE);
        Click(pDlg, IDC_RESPONDER_ANSWER);
        seen = Look(pDlg);
    });
    QCOMPARE(seen.problem, RulesPath() + QStringLiteral(":2:1: unknown line \"reply-texts\" "
                                                        "(on-hex, on-text, on-regex, reply-hex, "
                                                        "reply-text, reply-file, delay)"));
    QCOMPARE(seen.hits, QStringList());
    QVERIFY(WriteAll(peer.Get(), "a"));
    QTRY_COMPARE(Sheet().Received(), QByteArray("a"));
    // An answer would have gone within that delivery.
    QVERIFY(NothingPending(peer.Get()));
}

void TestResponderDlg::answerOffAnswersNothing() {
    QVERIFY(WriteWholeFile(RulesPath(), "on-text a\nreply-text b\n"));
    const CFd peer = Connect();
    QVERIFY(peer.IsValid());
    SSeen loaded;
    RunDialog([&](CResponderDlg* pDlg) {
        qobject_cast<QLineEdit*>(pDlg->GetDlgItem(IDC_RESPONDER_FILE))->setText(RulesPath());
        Click(pDlg, IDC_RESPONDER_LOAD);
        loaded = Look(pDlg);
    });
    QCOMPARE(loaded.problem, QString());
    QVERIFY(!loaded.bAnswer);
    QCOMPARE(loaded.hits, (QStringList{"1 a 0", " no rule matched (bytes) 0"}));
    QCOMPARE(g_settings.ResponderOn, 0);

    // A request while Answer is off: an answer would go within its delivery, before the page has
    // shown it.
    QVERIFY(WriteAll(peer.Get(), "a"));
    QTRY_COMPARE(Sheet().Received(), QByteArray("a"));
    QVERIFY(NothingPending(peer.Get()));

    // Answer on: the next request is answered, once, and only it counts as a hit.
    SSeen on;
    RunDialog([&](CResponderDlg* pDlg) {
        Click(pDlg, IDC_RESPONDER_ANSWER);
        on = Look(pDlg);
    });
    QVERIFY(on.bAnswer);
    QCOMPARE(g_settings.ResponderOn, 1);
    QVERIFY(WriteAll(peer.Get(), "a"));
    QByteArray answer;
    QTRY_COMPARE(answer += ReadNow(peer.Get()), QByteArray("b"));
    QTRY_COMPARE(Sheet().Received(), QByteArray("aa"));
    SSeen after;
    RunDialog([&](CResponderDlg* pDlg) { after = Look(pDlg); });
    QCOMPARE(after.hits, (QStringList{"1 a 1", " no rule matched (bytes) 0"}));
    QVERIFY(NothingPending(peer.Get()));
}

// "Responder File" and "Responder On" are written by Update Registry and answer at the next start.
void TestResponderDlg::storedRulesAnswerFromTheStart() {
    QVERIFY(WriteWholeFile(RulesPath(), "on-hex 01\nreply-hex 02\n"));
    CVexlinApp app;
    app.SetRegistryKey(QStringLiteral("Quorvane Systems"));
    g_settings.ResponderFile = RulesPath().toStdString();
    g_settings.ResponderOn = 1;
    SendCommand(Sheet(), ID_UPDATE_REGISTRY);
    QSettings store = ProgramStore();
    QCOMPARE(store.value("App Info/Responder File").toString(), RulesPath());
    QCOMPARE(store.value("App Info/Responder On").toInt(), 1);

    Settings settings = FirstRunSettings();
    LoadPersistedSettings(app, settings);
    m_pSheet = ShowMainWindow(settings);
    const CFd peer = Connect();
    QVERIFY(WriteAll(peer.Get(), QByteArray::fromHex("01")));
    QByteArray answer;
    QTRY_COMPARE(answer += ReadNow(peer.Get()), QByteArray::fromHex("02"));

    // A stored file that is gone is said at the start.
    QVERIFY(QFile::remove(RulesPath()));
    m_pSheet = ShowMainWindow(settings);
    CheckLastBox(QStringLiteral("The responder's rules could not be read."),
                 QStringLiteral("Responder"), QMessageBox::Warning);
    QCOMPARE(Boxes().Last().detail,
             QStringLiteral("cannot read %1: No such file or directory").arg(RulesPath()));
}

// A UDP link without a machine: each answer goes to the sender of its request, and a request split
// over two datagrams is two that no rule matched.
void TestResponderDlg::eachDatagramIsARequestAnsweredToItsSender() {
    QVERIFY(WriteWholeFile(RulesPath(), kRules));
    const int nLocal = UnusedUdpPort();
    g_settings.ConnectionType = static_cast<int>(ID_CONNECT_UDP);
    g_settings.Machine.clear();
    g_settings.UdpLocalPort = std::to_string(nLocal);
    Sheet().OnSystemConnect();
    CheckLastBox(QStringLiteral("UDP socket ready."), QStringLiteral("Success"),
                 QMessageBox::Information);
    RunDialog([this](CResponderDlg* pDlg) {
        qobject_cast<QLineEdit*>(pDlg->GetDlgItem(IDC_RESPONDER_FILE))->setText(RulesPath());
        Click(pDlg, IDC_RESPONDER_LOAD);
        Click(pDlg, IDC_RESPONDER_ANSWER);
    });
    const CFd first = UdpOnLoopback();
    const CFd second = UdpOnLoopback();
    QVERIFY(SendDatagram(first.Get(), "*IDN?\n", nLocal));
    QCOMPARE(NextDatagram(first.Get()), QByteArray("VEXLIN,SIM\n"));
    QVERIFY(SendDatagram(second.Get(), QByteArray::fromHex("1005"), nLocal));
    QCOMPARE(NextDatagram(second.Get()), QByteArray::fromHex("110516"));
    QVERIFY(SendDatagram(first.Get(), "*ID", nLocal));
    QVERIFY(SendDatagram(first.Get(), "N?\n", nLocal));
    QVERIFY(SendDatagram(first.Get(), QByteArray::fromHex("1007"), nLocal));
    QCOMPARE(NextDatagram(first.Get()), QByteArray::fromHex("110718"));

    SSeen seen;
    RunDialog([&](CResponderDlg* pDlg) { seen = Look(pDlg); });
    QCOMPARE(seen.hits,
             (QStringList{"2 *IDN?\\n 1", "4 10 <n:1> 2", " no rule matched (bytes) 6"}));
}

VEXLIN_TEST_MAIN(TestResponderDlg)
#include "tst_responderdlg.moc"
