#include "support/testmain.h"

#include "mainwnd/loopback.h"
#include "mainwnd/sheetfixture.h"

#include "comm/socketcomm.h"
#include "mainwnd/passivedlg.h"
#include "resources/resource.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

// A passive link that listens again when its caller leaves: chosen in the passive dialog, made
// with the Connect button, and worked by real callers on 127.0.0.1 one after the other.
class TestListenAgain : public QObject, public CSheetTest {
    Q_OBJECT

private:
    [[nodiscard]] CSocketComm* Channel() const {
        return dynamic_cast<CSocketComm*>(m_pSheet->m_pCommObject);
    }
    // The port the current listener is bound to; -1 when the current object is not one.
    [[nodiscard]] int ListeningPort() const {
        const CSocketComm* pChannel = Channel();
        return pChannel != nullptr && pChannel->m_bConnected == 0 ? LocalPort(pChannel->m_hSocket)
                                                                  : -1;
    }
    [[nodiscard]] QPushButton* PageButton(int nId) {
        return qobject_cast<QPushButton*>(Sheet().ConnectSettingsPage().GetDlgItem(nId));
    }
    // Chooses TCP/IP Passive from the type menu and answers its dialog with the port text and
    // the switch; reports whether the switch was checked when the dialog opened.
    void ChoosePassive(const QString& port, bool bListenAgain, bool* pbWasChecked = nullptr) {
        WhenShown<CPassiveDlg>([port, bListenAgain, pbWasChecked](CPassiveDlg* pDlg) {
            auto* pCheck = qobject_cast<QCheckBox*>(pDlg->GetDlgItem(IDC_LISTEN_AGAIN));
            QVERIFY(pCheck != nullptr);
            QCOMPARE(pCheck->text(), QStringLiteral("Listen again when the caller leaves"));
            if (pbWasChecked != nullptr) {
                *pbWasChecked = pCheck->isChecked();
            }
            if (pCheck->isChecked() != bListenAgain) {
                QTest::mouseClick(pCheck, Qt::LeftButton);
            }
            QTest::keyClicks(pDlg->GetDlgItem(IDC_PASSIVE_PORT), port);
            QTest::mouseClick(qobject_cast<QPushButton*>(pDlg->GetDlgItem(IDOK)), Qt::LeftButton);
        });
        SendCommand(Sheet(), ID_CONNECT_TCP_PASSIVE);
    }
    void ClickConnect() { QTest::mouseClick(PageButton(IDC_CONNECT), Qt::LeftButton); }
    // A caller of the listener on nPort, once the window has accepted it (its box answered).
    CFd Call(int nPort) {
        const int nBoxes = Boxes().Count();
        CFd caller = ConnectToLoopback(nPort);
        if (!caller.IsValid() ||
            !QTest::qWaitFor([&] { return Boxes().Count() > nBoxes; }, 20000)) {
            return {};
        }
        const QString accepted =
            QStringLiteral("Accepted connection from:\n127.0.0.1::%1").arg(LocalPort(caller.Get()));
        return Boxes().Last().text == accepted ? std::move(caller) : CFd();
    }

private slots:
    void init() { ShowSheet(); }
    void cleanup() { CloseSheet(); }

    // Off at first; OK takes the switch, and the next run opens on it.
    void dialogKeepsTheSwitch() {
        bool bWasChecked = true;
        ChoosePassive(QStringLiteral("5000"), true, &bWasChecked);
        QVERIFY(!bWasChecked);
        QCOMPARE(g_settings.ListenAgain, 1);

        ChoosePassive(QStringLiteral("5000"), false, &bWasChecked);
        QVERIFY(bWasChecked);
        QCOMPARE(g_settings.ListenAgain, 0);
    }

    void dialogCancelKeepsTheSwitch() {
        g_settings.ListenAgain = 1;
        WhenShown<CPassiveDlg>([](CPassiveDlg* pDlg) {
            QTest::mouseClick(pDlg->GetDlgItem(IDC_LISTEN_AGAIN), Qt::LeftButton);
            QTest::keyClick(pDlg, Qt::Key_Escape);
        });
        SendCommand(Sheet(), ID_CONNECT_TCP_PASSIVE);
        QCOMPARE(g_settings.ListenAgain, 1);
    }

    void callersOneAfterTheOther_data() {
        QTest::addColumn<QString>("param"); // %P: a port that is free
        QTest::addColumn<bool>("listenAgain");
        QTest::newRow("listen again") << "%P" << true;
        QTest::newRow("listen again, trailing letters") << "%Pabc" << true;
        // Empty: the dialog is cancelled, and the system chooses the port, which is kept.
        QTest::newRow("listen again, port of the system's choice") << "" << true;
        QTest::newRow("one caller only") << "%P" << false;
    }
    void callersOneAfterTheOther() {
        QFETCH(QString, param);
        QFETCH(bool, listenAgain);
        param.replace(QStringLiteral("%P"), QString::number(UnusedPort()));
        if (param.isEmpty()) {
            g_settings.ListenAgain = listenAgain ? 1 : 0;
            WhenShown<CPassiveDlg>(
                [](CPassiveDlg* pDlg) { QTest::keyClick(pDlg, Qt::Key_Escape); });
            SendCommand(Sheet(), ID_CONNECT_TCP_PASSIVE);
        } else {
            ChoosePassive(param, listenAgain);
        }
        ClickConnect();
        const QString listening = QStringLiteral("Vexlin - [ Listening::%1 ]").arg(param);
        QCOMPARE(Sheet().Title(), listening);
        const int nPort = ListeningPort();
        QVERIFY(nPort > 0);

        CFd first = Call(nPort);
        QVERIFY(first.IsValid());
        QVERIFY(WriteAll(first.Get(), "one"));
        QTRY_COMPARE_WITH_TIMEOUT(Sheet().Received(), QByteArray("one"), 20000);
        const int nBoxes = Boxes().Count();
        first.Reset();

        if (!listenAgain) {
            QTRY_COMPARE_WITH_TIMEOUT(Sheet().m_pCommObject, nullptr, 20000);
            QCOMPARE(Sheet().Title(), QStringLiteral("Vexlin - [ Not Connected ]"));
            QVERIFY(!ConnectToLoopback(nPort).IsValid());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(ListeningPort(), nPort, 20000);
        QCOMPARE(Sheet().Title(), listening);
        QCOMPARE(Boxes().Count(), nBoxes);
        QVERIFY(PageButton(IDC_DISCONNECT)->isEnabled());
        QVERIFY(!PageButton(IDC_CONNECT)->isEnabled());

        CFd second = Call(nPort);
        QVERIFY(second.IsValid());
        QCOMPARE(Sheet().Title(), QStringLiteral("Vexlin - [ Connected ]"));
        CByteBuffer data = ToBuffer("two");
        Sheet().Transmit(&data);
        QCOMPARE(ReadUpTo(second.Get(), 3), QByteArray("two"));
        // And again after the second one.
        second.Reset();
        QTRY_COMPARE_WITH_TIMEOUT(ListeningPort(), nPort, 20000);
        QVERIFY(Call(nPort).IsValid());
    }

    // Disconnect ends the passive link: a caller that leaves afterwards brings no listener back.
    void disconnectEndsListeningAgain() {
        ChoosePassive(QString::number(UnusedPort()), true);
        ClickConnect();
        CFd caller = Call(ListeningPort());
        QVERIFY(caller.IsValid());
        QTest::mouseClick(PageButton(IDC_DISCONNECT), Qt::LeftButton);
        QCOMPARE(Sheet().m_pCommObject, nullptr);
        QVERIFY(SeesEndOfStream(caller.Get()));
        QCOMPARE(Sheet().Title(), QStringLiteral("Vexlin - [ Not Connected ]"));
    }

    // Another program took the port while the caller was linked: listening again fails with the
    // listener's box and its reason, and the window is idle.
    void portTakenMeanwhileSaysWhy() {
        ChoosePassive(QString::number(UnusedPort()), true);
        ClickConnect();
        const int nPort = ListeningPort();
        CFd caller = Call(nPort);
        QVERIFY(caller.IsValid());
        CFd other(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const int nOn = 1;
        QCOMPARE(::setsockopt(other.Get(), SOL_SOCKET, SO_REUSEADDR, &nOn, sizeof nOn), 0);
        const sockaddr_in address = LoopbackAddress(nPort);
        QCOMPARE(::bind(other.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address),
                 0);
        QCOMPARE(::listen(other.Get(), 1), 0);
        const int nBoxes = Boxes().Count();

        caller.Reset();

        QTRY_COMPARE_WITH_TIMEOUT(Boxes().Count(), nBoxes + 1, 20000);
        CheckLastBox(QStringLiteral("Listener socket creation failed."), QStringLiteral("Failed"),
                     QMessageBox::Warning);
        QCOMPARE(Boxes().Last().detail, qt_error_string(EADDRINUSE));
        QCOMPARE(Sheet().m_pCommObject, nullptr);
        QCOMPARE(Sheet().Title(), QStringLiteral("Vexlin - [ Not Connected ]"));
        QVERIFY(PageButton(IDC_CONNECT)->isEnabled());
    }
};

VEXLIN_TEST_MAIN(TestListenAgain)
#include "tst_listenagain.moc"
