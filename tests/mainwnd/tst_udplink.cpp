/*
 * Works the UDP link through the window itself: helpers answer the port dialog, type into the
 * page's edits and click its buttons, and the tests read the message boxes, title, channel object
 * and deliveries that follow. ChooseUdp picks the type and the local port, ConnectUdp builds on it
 * with the remote, and CheckReady confirms the link before a test uses the channel. Boxes add up
 * over a test, so their count tells whether a step brought a new one. Each test gets a fresh sheet
 * from init, and cleanup closes it.
 */
#include "support/testmain.h"

#include "mainwnd/loopback.h"
#include "mainwnd/sheetfixture.h"

#include "app/vexlinapp.h"
#include "comm/udpcomm.h"
#include "mainwnd/persistedsettings.h"
#include "mainwnd/udpdlg.h"
#include "resources/resource.h"
#include "support/localhostname.h"
#include "support/programstore.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// The UDP/IP link in the window: chosen from the type menu, its local port from its dialog, its
// remote from the page's Machine Name and Machine Port, made with the Connect button, and worked
// with real peers on 127.0.0.1: an echo, a port where nothing listens, a sender without a remote.
class TestUdpLink : public QObject, public CSheetTest {
    Q_OBJECT

private:
    // Null both when the sheet has no link and when its link is of another type, so the check in
    // CheckReady covers the two cases at once.
    [[nodiscard]] CUdpComm* Channel() const {
        return dynamic_cast<CUdpComm*>(m_pSheet->m_pCommObject);
    }
    // A control of another class gives null, which TypeInto reports as a failure before it touches
    // an edit.
    template <class T> [[nodiscard]] T* PageItem(int nId) {
        return qobject_cast<T*>(Sheet().ConnectSettingsPage().GetDlgItem(nId));
    }
    static void TypeInto(QLineEdit* pEdit, const QString& text) {
        // QVERIFY returns from this helper alone: after a failure the caller runs on, with the
        // test already marked as failed.
        QVERIFY(pEdit != nullptr && pEdit->isEnabled());
        // The old text is selected and deleted before typing, so an empty text leaves the edit
        // empty instead of keeping what the dialog or page had put there.
        pEdit->selectAll();
        QTest::keyClick(pEdit, Qt::Key_Delete);
        QTest::keyClicks(pEdit, text);
    }
    // Chooses UDP/IP from the type menu and answers its dialog with the local port.
    void ChooseUdp(const QString& localPort) {
        // The answer is set up before the command is sent, because the dialog opens while
        // SendCommand runs. The port is captured by value, so the answer does not depend on the
        // caller's string.
        WhenShown<CUdpDlg>([localPort](CUdpDlg* pDlg) {
            TypeInto(qobject_cast<QLineEdit*>(pDlg->GetDlgItem(IDC_UDP_PORT)), localPort);
            QTest::mouseClick(pDlg->GetDlgItem(IDOK), Qt::LeftButton);
        });
        SendCommand(Sheet(), ID_CONNECT_UDP);
    }
    // The UDP link made with the Connect button, to machine:port from the page (none when
    // machine is empty), bound to localPort.
    void ConnectUdp(const QString& machine, const QString& port,
                    const QString& localPort = QString()) {
        // The type comes first: TypeInto insists on enabled edits, and choosing UDP leaves Machine
        // Name and Machine Port enabled, as typeMenuChoosesUdp checks.
        ChooseUdp(localPort);
        TypeInto(PageItem<QLineEdit>(IDC_MACHINE), machine);
        TypeInto(PageItem<QLineEdit>(IDC_PORT), port);
        QTest::mouseClick(PageItem<QPushButton>(IDC_CONNECT), Qt::LeftButton);
    }
    void CheckReady() {
        CheckLastBox(QStringLiteral("UDP socket ready."), QStringLiteral("Success"),
                     QMessageBox::Information);
        // Has to come before the next check, which reads the port through the channel.
        QVERIFY(Channel() != nullptr);
        // The expected port is asked of the channel itself, so this also holds when the local port
        // was left empty and the system picked one.
        QCOMPARE(Boxes().Last().detail,
                 QStringLiteral("Local port %1.").arg(Channel()->LocalPort()));
        QCOMPARE(Sheet().Title(), QStringLiteral("Vexlin - [ Connected ]"));
        QVERIFY(PageItem<QPushButton>(IDC_DISCONNECT)->isEnabled());
    }
    // Sends the bytes; the detail of the box it brought, or nothing when it brought none.
    std::optional<QString> Transmit(const QByteArray& bytes) {
        // Taken before the send, since earlier boxes stay in the list: one more afterwards means
        // that this send brought it.
        const int nBoxes = Boxes().Count();
        CByteBuffer data = ToBuffer(bytes);
        Sheet().Transmit(&data);
        if (Boxes().Count() == nBoxes) {
            return std::nullopt;
        }
        const SeenMessageBox& box = Boxes().Last();
        const bool bFailureBox = box.text == QLatin1String("Transmission incomplete.") &&
                                 box.caption == QLatin1String("Transmit Failure") &&
                                 box.icon == QMessageBox::Warning;
        // A box with any other text, caption or icon gives a fixed string that matches no expected
        // detail, so the caller's comparison fails instead of passing on the wrong box.
        return bFailureBox ? box.detail : QStringLiteral("(another box)");
    }

private slots:
    void init() { ShowSheet(); }
    void cleanup() { CloseSheet(); }

    // The fourth type: its label, the remote's edits enabled, and the dialog's caption.
    void typeMenuChoosesUdp() {
        QString caption;
        WhenShown<CUdpDlg>([&caption](CUdpDlg* pDlg) {
            caption = pDlg->windowTitle();
            QTest::keyClick(pDlg, Qt::Key_Escape);
        });
        SendCommand(Sheet(), ID_CONNECT_UDP);
        QCOMPARE(caption, QStringLiteral("UDP Local Port"));
        // Escape abandons the port dialog only; the type picked from the menu holds all the same.
        QCOMPARE(g_settings.ConnectionType, static_cast<int>(ID_CONNECT_UDP));
        QCOMPARE(PageItem<QLabel>(IDC_CONNECT_TYPE)->text(), QStringLiteral("UDP/IP datagrams"));
        QVERIFY(PageItem<QLineEdit>(IDC_MACHINE)->isEnabled());
        QVERIFY(PageItem<QLineEdit>(IDC_PORT)->isEnabled());
    }

    void localPortDialog_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("empty: any") << "" << true;
        QTest::newRow("zero: any") << "0" << true;
        QTest::newRow("port") << "5000" << true;
        QTest::newRow("highest") << "65535" << true;
        // Blanks are allowed and kept: the setting is expected to be " 5000 " as typed, not the
        // trimmed number.
        QTest::newRow("blanks around") << " 5000 " << true;
        QTest::newRow("above 65535") << "65536" << false;
        QTest::newRow("negative") << "-5" << false;
        QTest::newRow("letters") << "abc" << false;
        QTest::newRow("trailing letters") << "80abc" << false;
    }
    void localPortDialog() {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        // A value that none of the rows types, so a refused text, which must leave it alone, can
        // be told from an accepted one.
        g_settings.UdpLocalPort = "4000";
        QString opened;
        bool bStayedOpen = false;
        WhenShown<CUdpDlg>([&](CUdpDlg* pDlg) {
            auto* pEdit = qobject_cast<QLineEdit*>(pDlg->GetDlgItem(IDC_UDP_PORT));
            opened = pEdit->text();
            TypeInto(pEdit, text);
            QTest::mouseClick(pDlg->GetDlgItem(IDOK), Qt::LeftButton);
            // An accepted text closes the dialog on OK. A refused one leaves it open, and Cancel
            // then has to end it, without storing anything.
            bStayedOpen = pDlg->isVisible();
            if (bStayedOpen) {
                QTest::mouseClick(pDlg->GetDlgItem(IDCANCEL), Qt::LeftButton);
            }
        });
        SendCommand(Sheet(), ID_CONNECT_UDP);
        // Each run opens on the port confirmed last.
        QCOMPARE(opened, QStringLiteral("4000"));
        QCOMPARE(bStayedOpen, !accepted);
        QCOMPARE(g_settings.UdpLocalPort, accepted ? text.toStdString() : std::string("4000"));
        QCOMPARE(Boxes().Count(), accepted ? 0 : 1);
        if (!accepted) {
            QCOMPARE(Boxes().Last().text,
                     QStringLiteral(
                         "Port value must be a number from 0 to 65535, or empty for any port."));
            QCOMPARE(Boxes().Last().caption, QStringLiteral("Port Value Error"));
            QCOMPARE(Boxes().Last().icon, QMessageBox::Warning);
        }
    }

    // Each Transmit is one datagram and each datagram that comes back one delivery, an empty one
    // and one of the most bytes a datagram holds too.
    void echoedDatagramsKeepTheirBoundaries() {
        CUdpEcho echo;
        ConnectUdp(QStringLiteral("127.0.0.1"), QString::number(echo.Port()));
        // The one box is the success box. The count is compared with 1 again at the end, so no box
        // may come while the datagrams go out and back.
        QCOMPARE(Boxes().Count(), 1);
        CheckReady();

        // Lengths 4, 2, 65507 and 3: short ones around the longest show that neighbours are
        // neither joined nor cut.
        const QList<QByteArray> sent{"ping", "ab", Pattern(CUdpComm::kMaxDatagram), "cde"};
        for (const QByteArray& datagram : sent) {
            QCOMPARE(Transmit(datagram), std::nullopt);
        }
        // The echoes come back through the event loop, so the count is waited for first. Comparing
        // the lists afterwards checks contents, boundaries and order together.
        QTRY_COMPARE_WITH_TIMEOUT(Sheet().m_deliveries.size(), sent.size(), 20000);
        QCOMPARE(Sheet().m_deliveries, sent);
        QCOMPARE(Boxes().Count(), 1);
    }

    void datagramsFromThePeer_data() {
        QTest::addColumn<int>("length");
        QTest::newRow("empty") << 0;
        QTest::newRow("one byte") << 1;
        QTest::newRow("the most a datagram holds") << CUdpComm::kMaxDatagram;
    }
    void datagramsFromThePeer() {
        QFETCH(int, length);
        CFd peer = UdpOnLoopback();
        ConnectUdp(QStringLiteral("127.0.0.1"), QString::number(LocalPort(peer.Get())));
        CheckReady();
        // No local port was asked for, so the peer has to learn from the channel which one the
        // link was given.
        const int nPort = static_cast<int>(Channel()->LocalPort());
        QVERIFY(SendDatagram(peer.Get(), Pattern(length), nPort));
        // The second datagram makes an empty first one visible: with length 0 the deliveries must
        // be an empty array and then "end", while a lost or swallowed empty datagram would leave
        // the count at 1.
        QVERIFY(SendDatagram(peer.Get(), "end", nPort));
        QTRY_COMPARE_WITH_TIMEOUT(Sheet().m_deliveries.size(), 2, 20000);
        QCOMPARE(Sheet().m_deliveries, (QList<QByteArray>{Pattern(length), "end"}));
    }

    // Above the limit nothing goes, and the box says why; the link stays.
    void datagramAboveTheLimitIsRefused() {
        CFd peer = UdpOnLoopback();
        ConnectUdp(QStringLiteral("127.0.0.1"), QString::number(LocalPort(peer.Get())));
        CheckReady();
        // One byte over the limit: 65507 + 1 = 65508. The message names the size asked for and the
        // limit, and 0 sent means that no shortened datagram went out in its place.
        QCOMPARE(Transmit(Pattern(CUdpComm::kMaxDatagram + 1)),
                 QStringLiteral("Sent 0 of 65508 bytes. A datagram holds at most 65507 bytes."));
        QCOMPARE(Transmit("after"), std::nullopt);
        // The first datagram the peer reads is "after", which shows that nothing of the refused
        // one reached it.
        QCOMPARE(ReceiveDatagram(peer.Get())->bytes, QByteArray("after"));
        QCOMPARE(Sheet().Title(), QStringLiteral("Vexlin - [ Connected ]"));
    }

    // Without a machine the link answers whoever sent the last datagram; before any came there is
    // no one to answer.
    void withoutMachineTheLastSenderIsAnswered() {
        // The port is picked in advance and typed into the dialog, so the sender further down
        // knows where to aim; the check after connecting confirms that the link really is bound to
        // it.
        const int nLocal = UnusedUdpPort();
        ConnectUdp(QString(), QString(), QString::number(nLocal));
        CheckReady();
        QCOMPARE(static_cast<int>(Channel()->LocalPort()), nLocal);
        // The link counts as ready without a remote, and it is the send that fails: 0 of the 5
        // bytes of "hello".
        QCOMPARE(Transmit("hello"),
                 QStringLiteral("Sent 0 of 5 bytes. No datagram has arrived yet, so there is no "
                                "one to answer."));

        CFd sender = UdpOnLoopback();
        QVERIFY(SendDatagram(sender.Get(), "hi", nLocal));
        // The delivery must have been seen before the reply is sent, because the link learns from
        // that datagram whom to answer.
        QTRY_COMPARE_WITH_TIMEOUT(Sheet().Received(), QByteArray("hi"), 20000);
        QCOMPARE(Transmit("back"), std::nullopt);
        QCOMPARE(ReceiveDatagram(sender.Get())->bytes, QByteArray("back"));
    }

    // A remote port where nothing listens: the system's report is the reason of the next send,
    // once, and the link stays open.
    void closedRemotePortIsReportedOnce() {
        ConnectUdp(QStringLiteral("127.0.0.1"), QString::number(UnusedUdpPort()));
        CheckReady();
        // The first send succeeds, as UDP does not wait for the far side. The system's report that
        // the port is unreachable comes back afterwards and is met by the next send.
        QCOMPARE(Transmit("a"), std::nullopt);
        // This send pays for the one before it: 0 of its own 1 byte goes out. The report is used
        // up by that, so the third send brings no box.
        QCOMPARE(Transmit("b"), QStringLiteral("Sent 0 of 1 bytes. Nothing listens on the peer's "
                                               "port: the system reported it unreachable."));
        QCOMPARE(Transmit("c"), std::nullopt);
        QVERIFY(Channel() != nullptr);
        QCOMPARE(Sheet().Title(), QStringLiteral("Vexlin - [ Connected ]"));
    }

    void linkThatCannotBeMade_data() {
        QTest::addColumn<QString>("machine");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("localPort"); // %B: a port another socket holds
        QTest::addColumn<QString>("reason");
        // The reason is the system's own text for EADDRINUSE, asked for at run time, so it fits
        // whatever wording the system uses.
        QTest::newRow("local port in use") << "127.0.0.1"
                                           << "9"
                                           << "%B" << qt_error_string(EADDRINUSE);
        QTest::newRow("name that does not resolve") << UnresolvableName() << "9"
                                                    << ""
                                                    << "The name could not be resolved";
        // Machine and port both empty make a link without a remote, but a machine alone is
        // refused. The remote's range starts at 1, while 0 is a valid entry for the local port.
        QTest::newRow("machine without a port") << "127.0.0.1"
                                                << ""
                                                << ""
                                                << "The port must be a number from 1 to 65535";
        QTest::newRow("port above 65535") << "127.0.0.1"
                                          << "70000"
                                          << ""
                                          << "The port must be a number from 1 to 65535";
    }
    void linkThatCannotBeMade() {
        QFETCH(QString, machine);
        QFETCH(QString, port);
        QFETCH(QString, localPort);
        QFETCH(QString, reason);
        // Holds its port until the test ends, which keeps it in use while the link is tried. Rows
        // without "%B" are untouched by the replacement.
        CFd other = UdpOnLoopback();
        localPort.replace(QStringLiteral("%B"), QString::number(LocalPort(other.Get())));

        ConnectUdp(machine, port, localPort);

        QCOMPARE(Boxes().Count(), 1);
        CheckLastBox(QStringLiteral("Not able to connect to remote system"),
                     QStringLiteral("Failed!"), QMessageBox::Warning);
        QCOMPARE(Boxes().Last().detail, reason);
        // A failed attempt leaves no half-made link behind: the pointer is null, the title says
        // so, and Connect can be pressed again.
        QCOMPARE(Sheet().m_pCommObject, nullptr);
        QCOMPARE(Sheet().Title(), QStringLiteral("Vexlin - [ Not Connected ]"));
        QVERIFY(PageItem<QPushButton>(IDC_CONNECT)->isEnabled());
    }

    void disconnectEndsTheLink() {
        CUdpEcho echo;
        ConnectUdp(QStringLiteral("127.0.0.1"), QString::number(echo.Port()));
        CheckReady();
        QTest::mouseClick(PageItem<QPushButton>(IDC_DISCONNECT), Qt::LeftButton);
        CheckLastBox(QStringLiteral("Communication object has been disconnected"),
                     QStringLiteral("Information"), QMessageBox::Information);
        QCOMPARE(Sheet().m_pCommObject, nullptr);
        QCOMPARE(Sheet().Title(), QStringLiteral("Vexlin - [ Not Connected ]"));
    }

    // The type is stored by its command id, the local port as typed; a stored port that is not
    // one gives the default, any port.
    void typeAndLocalPortAreStored() {
        CVexlinApp app;
        app.SetRegistryKey(QStringLiteral("Quorvane Systems"));
        ChooseUdp(QStringLiteral("5000"));
        SendCommand(Sheet(), ID_UPDATE_REGISTRY);
        QSettings store = ProgramStore();
        store.beginGroup(QStringLiteral("App Info"));
        // The number is written out instead of being taken from ID_CONNECT_UDP: a changed id would
        // no longer fit settings already stored, and this line would then fail.
        QCOMPARE(store.value("Connection Type").toString(), QStringLiteral("32782"));
        QCOMPARE(store.value("UDP Local Port").toString(), QStringLiteral("5000"));

        Settings reloaded;
        LoadPersistedSettings(app, reloaded);
        QCOMPARE(reloaded.ConnectionType, static_cast<int>(ID_CONNECT_UDP));
        QCOMPARE(reloaded.UdpLocalPort, std::string("5000"));
        // 70000 is above 65535. The sync writes it out, so that the load that follows finds it in
        // the store.
        store.setValue("UDP Local Port", QStringLiteral("70000"));
        store.sync();
        LoadPersistedSettings(app, reloaded);
        // The settings object still held "5000" from the first load, so an empty value shows that
        // the default replaced it and that the bad port was not merely skipped.
        QCOMPARE(reloaded.UdpLocalPort, std::string());
    }
};

VEXLIN_TEST_MAIN(TestUdpLink)
#include "tst_udplink.moc"
