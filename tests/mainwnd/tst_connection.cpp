#include "support/testmain.h"

#include "mainwnd/loopback.h"
#include "mainwnd/sheetfixture.h"

#include "app/vexlinapp.h"
#include "comm/socketcomm.h"
#include "io/namelookup.h"
#include "resources/resource.h"
#include "support/heldresolver.h"
#include "support/localhostname.h"
#include "support/silentlistener.h"
#include "support/waitwindowanswerer.h"
#include "windowing/waitwindow.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

// Counts the paint events of a widget.
class CPaintCounter : public QObject {
public:
    // Qt drops the filter when this object is destroyed, so a counter may be a local that dies
    // before the widget it watches.
    explicit CPaintCounter(QWidget* pWidget) { pWidget->installEventFilter(this); }
    [[nodiscard]] int Count() const { return m_nPaints; }

protected:
    bool eventFilter(QObject* /*pWatched*/, QEvent* pEvent) override {
        if (pEvent->type() == QEvent::Paint) {
            ++m_nPaints;
        }
        // False passes the event on, so the widget still paints and the counting does not alter
        // what is tested.
        return false;
    }

private:
    int m_nPaints = 0;
};

} // namespace

// The connection controller over real loopback sockets: every state and transition with its
// title and message box, the passive listener and its one caller, the peer closing, transmit,
// and what the nested event loops of the boxes may bring.
class TestConnection : public QObject, public CSheetTest {
    Q_OBJECT

private:
    [[nodiscard]] CSocketComm* Channel() const {
        return dynamic_cast<CSocketComm*>(m_pSheet->m_pCommObject);
    }
    [[nodiscard]] int ListeningPort() const {
        return Channel() != nullptr ? LocalPort(Channel()->m_hSocket) : -1;
    }

    // The port is passed as text, so a test can hand over empty, negative or oversized values just
    // as a user could type them.
    void ConnectActive(const std::string& machine, const std::string& port) {
        g_settings.ConnectionType = static_cast<int>(ID_CONNECT_TCP_ACTIVE);
        g_settings.Machine = machine;
        g_settings.Port = port;
        Sheet().OnSystemConnect();
    }
    // The port to listen on travels in ConnectParam, not in Port, and is text here too. An empty
    // string asks for a port chosen by the system.
    void Listen(const std::string& param) {
        g_settings.ConnectionType = static_cast<int>(ID_CONNECT_TCP_PASSIVE);
        g_settings.ConnectParam = param;
        Sheet().OnSystemConnect();
    }
    // Connected as a TCP client to a fresh loopback listener; returns the far end.
    CFd ConnectToPeer() {
        // The system completes the connection while it waits in the listener's queue, so
        // ConnectActive can succeed before AcceptCaller runs. The listener closes on return, and
        // the accepted socket lives on in the returned CFd.
        CFd listener = ListenOnLoopback();
        ConnectActive("127.0.0.1", std::to_string(LocalPort(listener.Get())));
        return AcceptCaller(listener.Get());
    }
    // Listening on a port of the system's choice, with one caller accepted; returns the caller.
    CFd AcceptOneCaller() {
        Listen("");
        CFd caller = ConnectToLoopback(ListeningPort());
        // The caller's connect succeeds before the program has accepted it. The accept needs the
        // event loop, and m_bConnected turns from 0 to 1 when it is done. On a time-out an invalid
        // CFd is returned, which the test has to check.
        const bool bAccepted = QTest::qWaitFor(
            [this] { return Channel() != nullptr && Channel()->m_bConnected == 1; }, 20000);
        return bAccepted ? std::move(caller) : CFd();
    }
    void CheckIdle() {
        QCOMPARE(Sheet().m_pCommObject, nullptr);
        QCOMPARE(Sheet().Title(), QStringLiteral("Vexlin - [ Not Connected ]"));
    }
    // A button that does not exist counts as disabled.
    [[nodiscard]] bool ButtonEnabled(int nId) {
        QWidget* pButton = Sheet().ConnectSettingsPage().GetDlgItem(nId);
        return pButton != nullptr && pButton->isEnabled();
    }

private slots:
    void init() { ShowSheet(); }
    void cleanup() { CloseSheet(); }

    void startsIdle() {
        CheckIdle();
        QCOMPARE(Boxes().Count(), 0);
        QCOMPARE(g_settings.ConnectionType, static_cast<int>(ID_CONNECT_TCP_ACTIVE));
    }

    void activeConnect_data() {
        QTest::addColumn<QString>("machine");
        QTest::addColumn<QString>("port"); // %L: the port of a local listener; %U: an unused one
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("reason"); // the box's informative text

        const QString invalid = QStringLiteral("Invalid Machine Address or IP Port");
        const QString failed = QStringLiteral("Not able to connect to remote system");
        const QString success = QStringLiteral("Connected to remote system");
        const QString config = QStringLiteral("Configuration Error");
        const QString badPort = QStringLiteral("The port must be a number from 1 to 65535");
        QTest::newRow("machine empty") << ""
                                       << "%L" << invalid << config << false << "";
        QTest::newRow("port empty") << "127.0.0.1"
                                    << "" << invalid << config << false << "";
        QTest::newRow("both empty") << ""
                                    << "" << invalid << config << false << "";
        QTest::newRow("letters only: port 0") << "127.0.0.1"
                                              << "abc" << failed << "Failed!" << false << badPort;
        QTest::newRow("refused") << "127.0.0.1"
                                 << "%U" << failed << "Failed!" << false << "Connection refused";
        QTest::newRow("above 65535") << "127.0.0.1"
                                     << "70000" << failed << "Failed!" << false << badPort;
        QTest::newRow("negative") << "127.0.0.1"
                                  << "-5" << failed << "Failed!" << false << badPort;
        QTest::newRow("beyond 32 bits") << "127.0.0.1"
                                        << "4294967297" << failed << "Failed!" << false << badPort;
        QTest::newRow("unresolvable name") << UnresolvableName() << "%L" << failed << "Failed!"
                                           << false << "The name could not be resolved";
        // Bare, as tst_linkfailure has it, or in brackets.
        QTest::newRow("IPv6 address in brackets")
            << "[::1]"
            << "%L" << failed << "Failed!" << false
            << "IPv6 addresses are not supported; use an IPv4 address or a name.";
        QTest::newRow("dotted address") << "127.0.0.1"
                                        << "%L" << success << "Success!" << true << "";
        QTest::newRow("host name") << "localhost"
                                   << "%L" << success << "Success!" << true << "";
        QTest::newRow("leading blank, trailing letters")
            << "127.0.0.1"
            << " %Lxyz" << success << "Success!" << true << "";
    }
    void activeConnect() {
        QFETCH(QString, machine);
        QFETCH(QString, port);
        QFETCH(QString, text);
        QFETCH(QString, caption);
        QFETCH(bool, connected);
        QFETCH(QString, reason);
        if (machine == QLatin1String("localhost")) {
            VEXLIN_SKIP_WITHOUT_LOCALHOST();
        }
        CFd listener = ListenOnLoopback();
        port.replace(QStringLiteral("%L"), QString::number(LocalPort(listener.Get())));
        port.replace(QStringLiteral("%U"), QString::number(UnusedPort()));

        ConnectActive(machine.toStdString(), port.toStdString());

        QCOMPARE(Boxes().Count(), 1);
        CheckLastBox(text, caption, connected ? QMessageBox::Information : QMessageBox::Warning);
        QCOMPARE(Boxes().Last().detail, reason);
        if (connected) {
            QVERIFY(Channel() != nullptr);
            QCOMPARE(Channel()->m_bConnected, 1);
            QCOMPARE(Sheet().Title(), QStringLiteral("Vexlin - [ Connected ]"));
            QVERIFY(AcceptCaller(listener.Get()).IsValid());
        } else {
            CheckIdle();
        }
    }

    void listening_data() {
        QTest::addColumn<QString>("param"); // %P: a port that is free
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("systemChoosesPort");

        // In these rows the title shows the parameter exactly as given, while the socket uses the
        // number read from it. With port 40001, "40001abc" gives the title "Listening::40001abc"
        // and a listener on 40001.
        QTest::newRow("port") << "%P"
                              << "Vexlin - [ Listening::%P ]" << false;
        QTest::newRow("leading blank kept") << " %P"
                                            << "Vexlin - [ Listening:: %P ]" << false;
        QTest::newRow("trailing letters kept") << "%Pabc"
                                               << "Vexlin - [ Listening::%Pabc ]" << false;
        QTest::newRow("empty: port 0") << ""
                                       << "Vexlin - [ Listening:: ]" << true;
        // The text starts with a letter, so it reads as port 0 and the system picks the port, yet
        // the title still shows COM1.
        QTest::newRow("serial port name: port 0") << "COM1"
                                                  << "Vexlin - [ Listening::COM1 ]" << true;
    }
    void listening() {
        QFETCH(QString, param);
        QFETCH(QString, title);
        QFETCH(bool, systemChoosesPort);
        const QString port = QString::number(UnusedPort());
        param.replace(QStringLiteral("%P"), port);
        title.replace(QStringLiteral("%P"), port);

        Listen(param.toStdString());

        QCOMPARE(Boxes().Count(), 1);
        CheckLastBox(QStringLiteral("Listening for socket connection."), QStringLiteral("Success"),
                     QMessageBox::Information);
        QCOMPARE(Sheet().Title(), title);
        QVERIFY(Channel() != nullptr);
        QCOMPARE(Channel()->m_bConnected, 0);
        if (systemChoosesPort) {
            // The number cannot be known in advance, so only a real port is required. The -1 of a
            // missing channel fails here as well.
            QVERIFY(ListeningPort() > 0);
        } else {
            QCOMPARE(ListeningPort(), port.toInt());
        }
        // A successful connect shows that the socket really listens and is not just bound to the
        // port.
        QVERIFY(ConnectToLoopback(ListeningPort()).IsValid());
    }

    void listenerCreationFails_data() {
        QTest::addColumn<QString>("param"); // %B: a port another socket listens on
        QTest::addColumn<QString>("reason");
        const QString badPort = QStringLiteral("The port must be a number from 1 to 65535");
        QTest::newRow("above 65535") << "70000" << badPort;
        QTest::newRow("negative") << "-5" << badPort;
        QTest::newRow("beyond 32 bits") << "99999999999" << badPort;
        // The expected reason is taken from the system's own text for the error, so the row does
        // not depend on its wording.
        QTest::newRow("port taken") << "%B" << qt_error_string(EADDRINUSE);
    }
    void listenerCreationFails() {
        QFETCH(QString, param);
        QFETCH(QString, reason);
        // Holds its port until the test ends. If it were closed before Listen, the "port taken"
        // row would find the port free.
        CFd other = ListenOnLoopback();
        param.replace(QStringLiteral("%B"), QString::number(LocalPort(other.Get())));

        Listen(param.toStdString());

        QCOMPARE(Boxes().Count(), 1);
        CheckLastBox(QStringLiteral("Listener socket creation failed."), QStringLiteral("Failed"),
                     QMessageBox::Warning);
        QCOMPARE(Boxes().Last().detail, reason);
        CheckIdle();
    }

    void acceptsOneCaller() {
        Listen("");
        // Kept now, because after the accept Channel() no longer stands for the listening socket
        // and the old port could not be asked for.
        const int nPort = ListeningPort();
        CFd caller = ConnectToLoopback(nPort);
        QVERIFY(caller.IsValid());

        // The first box is the one from Listen, the second reports the caller. It comes from the
        // event loop, so it has to be waited for.
        QTRY_COMPARE_WITH_TIMEOUT(Boxes().Count(), 2, 20000);
        // The box names the far end of the link. Seen from the test, that is the local port of the
        // caller's socket.
        CheckLastBox(
            QStringLiteral("Accepted connection from:\n127.0.0.1::%1").arg(LocalPort(caller.Get())),
            QStringLiteral("Connection Established"), QMessageBox::Information);
        QCOMPARE(Sheet().Title(), QStringLiteral("Vexlin - [ Connected ]"));
        QVERIFY(Channel() != nullptr);
        QCOMPARE(Channel()->m_bConnected, 1);
        // One caller per Connect: the listener is gone.
        QVERIFY(!ConnectToLoopback(nPort).IsValid());

        // The link runs both ways through the accepted channel.
        QVERIFY(WriteAll(caller.Get(), "ping"));
        QTRY_COMPARE_WITH_TIMEOUT(Sheet().Received(), QByteArray("ping"), 20000);
        CByteBuffer data = ToBuffer("pong");
        Sheet().Transmit(&data);
        QCOMPARE(ReadUpTo(caller.Get(), 4), QByteArray("pong"));
        // Still the two boxes from before: receiving and sending over a working link are silent.
        QCOMPARE(Boxes().Count(), 2);
    }

    // A caller that resets before the program gets to it is still accepted, and the box names it
    // by the address accept gave: it has no peer name any more.
    void callerThatResetAtOnceIsNamed() {
        Listen("");
        CFd caller = ConnectToLoopback(ListeningPort());
        QVERIFY(caller.IsValid());
        // Must be read before the socket is closed, since afterwards there is no local port to ask
        // for.
        const int nCallerPort = LocalPort(caller.Get());
        // Lingering switched on with a time of zero makes the close send a reset instead of an
        // orderly end of stream.
        const linger abort{1, 0};
        QCOMPARE(::setsockopt(caller.Get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort), 0);
        caller.Reset();

        // At least two, and the second is picked by its index and not as the last, so that
        // whatever the reset brings afterwards does not disturb the check.
        QTRY_VERIFY_WITH_TIMEOUT(Boxes().Count() >= 2, 20000);
        QCOMPARE(Boxes().Seen().at(1).text,
                 QStringLiteral("Accepted connection from:\n127.0.0.1::%1").arg(nCallerPort));
        QCOMPARE(Boxes().Seen().at(1).caption, QStringLiteral("Connection Established"));
    }

    // Linux hands out a caller that reset before the accept as an accepted connection, so a
    // failing accept is provoked by an accept notification with no caller waiting: the real
    // accept then fails, as it does when a caller vanishes in between.
    void failedAcceptKeepsListening() {
        Listen("4242abc");
        const QString title = Sheet().Title();
        CSocketComm* pListener = Channel();

        // The message is handled before SendMessage returns, so the failure box can be counted
        // without waiting.
        QCOMPARE(Sheet().SendMessage(WM_COMM_ACCEPT), LRESULT{1});

        QCOMPARE(Boxes().Count(), 2);
        CheckLastBox(QStringLiteral("Failed to accept connection."),
                     QStringLiteral("Connection Failure"), QMessageBox::Information);
        QCOMPARE(Sheet().Title(), title);
        // The same object must still be in place: the failed accept neither deletes the listener
        // nor sets up a new one.
        QCOMPARE(Channel(), pListener);

        // A real caller then shows that the listener still works and does not merely still exist.
        CFd caller = ConnectToLoopback(ListeningPort());
        QTRY_COMPARE_WITH_TIMEOUT(Boxes().Count(), 3, 20000);
        QVERIFY(Boxes().Last().text.startsWith(QStringLiteral("Accepted connection from:\n")));
        QCOMPARE(Sheet().Title(), QStringLiteral("Vexlin - [ Connected ]"));
    }

    // A notification may be handled when there is no object for it. Both messages must then return
    // 1 as usual, show no box and leave the idle state alone.
    void acceptWithoutObjectIsIgnored() {
        QCOMPARE(Sheet().SendMessage(WM_COMM_ACCEPT), LRESULT{1});
        QCOMPARE(Sheet().SendMessage(WM_COMM_CLOSE), LRESULT{1});
        QCOMPARE(Boxes().Count(), 0);
        CheckIdle();
    }

    // A host that never answers: after a second the window "Connecting to HOST:PORT" shows,
    // modal and owned by the main window, for as long as the system's connect time-out would
    // last; its Cancel ends in the failure box with the reason.
    void silentHostIsCancelledInTheWaitWindow() {
        CSilentListener silent;
        QVERIFY(silent.IsValid());
        const QString port = QString::number(silent.Port());
        // Has to exist before the connect, because ConnectActive does not return until the wait
        // window has been answered.
        CWaitWindowAnswerer answerer;

        ConnectActive("127.0.0.1", port.toStdString());

        QVERIFY(answerer.Clicked());
        QVERIFY(answerer.ShownAfterMs() >= CWaitWindow::kDelayMs);
        QCOMPARE(answerer.Caption(), QStringLiteral("Connecting"));
        QCOMPARE(answerer.Texts(), QStringList{QStringLiteral("Connecting to 127.0.0.1:") + port});
        QCOMPARE(answerer.Owner(), static_cast<QWidget*>(&Sheet()));
        QVERIFY(answerer.WasModal());
        // The wait window is not among the boxes, so the count is just the failure box that
        // follows the Cancel.
        QCOMPARE(Boxes().Count(), 1);
        CheckLastBox(QStringLiteral("Not able to connect to remote system"),
                     QStringLiteral("Failed!"), QMessageBox::Warning);
        QCOMPARE(Boxes().Last().detail, QStringLiteral("Cancelled"));
        CheckIdle();
    }

    // A slow name server, with the connect started from the page's button: while the lookup
    // runs the main window keeps painting, the wait window shows, a click on the page is not
    // taken, and the window's Cancel is (it is clicked after the page's button, so it is the
    // marker that the first click was handled if it was going to be).
    void slowLookupIsCancelledInTheWaitWindow() {
        CHeldResolver resolver;
        // The button pulls the page into the settings.
        CPropPg5& rPage = Sheet().ConnectSettingsPage();
        qobject_cast<QLineEdit*>(rPage.GetDlgItem(IDC_MACHINE))
            ->setText(QStringLiteral("slow.example.invalid"));
        qobject_cast<QLineEdit*>(rPage.GetDlgItem(IDC_PORT))->setText(QStringLiteral("5000"));
        auto* pConnect = qobject_cast<QPushButton*>(rPage.GetDlgItem(IDC_CONNECT));
        const CPaintCounter paints(&Sheet());
        int nPaintsAtShow = -1;
        bool bClickedPage = false;
        CWaitWindowAnswerer answerer([&](const CWaitWindow&) {
            // The one worker takes lookups in order: the page's lookup of this machine's name,
            // started as the window opened, may still hold it. A lookup cancelled before its
            // turn is never made, so the cancel waits until the resolver holds this one.
            if (resolver.Calls() < 1) {
                return false;
            }
            if (nPaintsAtShow < 0) {
                nPaintsAtShow = paints.Count();
                Sheet().update();
            }
            if (paints.Count() <= nPaintsAtShow) {
                return false;
            }
            if (!bClickedPage) {
                bClickedPage = true;
                ClickThroughWindow(pConnect);
            }
            return true;
        });

        ClickThroughWindow(pConnect);

        QVERIFY(answerer.Clicked());
        QVERIFY(bClickedPage);
        QCOMPARE(resolver.Calls(), 1);
        QCOMPARE(resolver.LastName(), QStringLiteral("slow.example.invalid"));
        QCOMPARE(answerer.Texts(),
                 QStringList{QStringLiteral("Connecting to slow.example.invalid:5000")});
        QCOMPARE(Boxes().Count(), 1);
        CheckLastBox(QStringLiteral("Not able to connect to remote system"),
                     QStringLiteral("Failed!"), QMessageBox::Warning);
        QCOMPARE(Boxes().Last().detail, QStringLiteral("Cancelled"));
        CheckIdle();
        QVERIFY(ButtonEnabled(IDC_CONNECT));
        QVERIFY(!ButtonEnabled(IDC_DISCONNECT));

        // The late answer of the cancelled lookup changes nothing. The worker answers in order,
        // so a later lookup's answer is the marker behind it.
        resolver.Release();
        bool bMarker = false;
        CNameLookup marker;
        marker.Start(QStringLiteral("127.0.0.1"),
                     [&bMarker](const std::vector<in_addr>& /*addresses*/) { bMarker = true; });
        QTRY_VERIFY_WITH_TIMEOUT(bMarker, 20000);
        QCOMPARE(Boxes().Count(), 1);
        CheckIdle();
    }

    // Closing the window while it waits for a slow name server: the wait ends as its Cancel
    // ends it, no failure box comes, and the window closes.
    void closeDuringConnectingEndsTheWaitAndCloses_data() {
        QTest::addColumn<ECloseBy>("by");
        QTest::newRow("window closed") << ECloseBy::WindowClose;
        QTest::newRow("File > Exit") << ECloseBy::FileExit;
    }
    void closeDuringConnectingEndsTheWaitAndCloses() {
        QFETCH(ECloseBy, by);
        CVexlinApp app;
        CHeldResolver resolver;
        bool bAsked = false;
        // Asked once the resolver holds the lookup; a wait that the request left running is
        // cancelled at the next look, so that the test ends (and fails) then.
        CWaitWindowAnswerer answerer([&](const CWaitWindow&) {
            if (bAsked || resolver.Calls() < 1) {
                return bAsked;
            }
            bAsked = true;
            AskToClose(Sheet(), by);
            return false;
        });

        ConnectActive("slow.example.invalid", "5000");

        QVERIFY(bAsked);
        QVERIFY(!answerer.Clicked());
        QVERIFY(!Sheet().isVisible());
        QCOMPARE(Boxes().Count(), 0);
        QVERIFY(Channel() == nullptr);
    }

    void peerCloseGoesIdle_data() {
        QTest::addColumn<bool>("accepted");
        QTest::newRow("client link") << false;
        QTest::newRow("accepted caller") << true;
    }
    void peerCloseGoesIdle() {
        QFETCH(bool, accepted);
        CFd peer = accepted ? AcceptOneCaller() : ConnectToPeer();
        QVERIFY(peer.IsValid());
        QVERIFY(Sheet().m_pCommObject != nullptr);
        // The link was not made from the page, so the buttons are brought up to date by hand here.
        // After the peer closes the test makes no such call, so the program itself must refresh
        // them.
        Sheet().ConnectSettingsPage().UpdateConnectButtons();
        QVERIFY(!ButtonEnabled(IDC_CONNECT));
        // Taken after the link is up, since the two ways leave different counts: one box for a
        // client link, two for an accepted caller.
        const int nBoxes = Boxes().Count();

        peer.Reset();

        QTRY_COMPARE_WITH_TIMEOUT(Sheet().m_pCommObject, nullptr, 20000);
        CheckIdle();
        // A close by the peer is silent. The user sees it only in the title and the buttons.
        QCOMPARE(Boxes().Count(), nBoxes);
        QVERIFY(ButtonEnabled(IDC_CONNECT));
        QVERIFY(!ButtonEnabled(IDC_DISCONNECT));
    }

    void disconnect_data() {
        QTest::addColumn<int>("state"); // 0 idle, 1 listening, 2 connected
        QTest::addColumn<QString>("text");
        QTest::newRow("idle") << 0 << "Communication object was not connected";
        QTest::newRow("listening") << 1 << "Communication object has been disconnected";
        QTest::newRow("connected") << 2 << "Communication object has been disconnected";
    }
    void disconnect() {
        QFETCH(int, state);
        QFETCH(QString, text);
        CFd peer;
        int nListenPort = -1;
        if (state == 1) {
            Listen("");
            // Must be asked for while the listener exists. After the disconnect ListeningPort()
            // would give -1, and the check that the port is closed would mean nothing.
            nListenPort = ListeningPort();
        } else if (state == 2) {
            peer = ConnectToPeer();
        }
        // Zero boxes when idle, one after listening or connecting, so the disconnect's own box is
        // checked as one more.
        const int nBoxes = Boxes().Count();

        SendCommand(Sheet(), ID_SYSTEM_DISCONNECT);

        QCOMPARE(Boxes().Count(), nBoxes + 1);
        CheckLastBox(text, QStringLiteral("Information"), QMessageBox::Information);
        CheckIdle();
        if (state == 1) {
            // The box and the title are not enough. The listening socket itself must be closed,
            // and in the connected case the peer must see the stream end.
            QVERIFY(!ConnectToLoopback(nListenPort).IsValid());
        } else if (state == 2) {
            QVERIFY(SeesEndOfStream(peer.Get()));
        }
    }

    void connectReplacesCurrentObject() {
        // Held open for the whole test, so an end of stream on it can only come from the program's
        // side.
        CFd first = ConnectToPeer();
        CFd second = ConnectToPeer();
        QVERIFY(SeesEndOfStream(first.Get()));
        // Just the two success boxes: dropping the first link to make room for the second is not
        // announced.
        QCOMPARE(Boxes().Texts(), QStringList({QStringLiteral("Connected to remote system"),
                                               QStringLiteral("Connected to remote system")}));
        QVERIFY(Channel() != nullptr);
        QCOMPARE(Sheet().Title(), QStringLiteral("Vexlin - [ Connected ]"));
    }

    void transmit() {
        CFd peer = ConnectToPeer();
        const QByteArray bytes = Pattern(300000);
        CByteBuffer data = ToBuffer(bytes);
        const int nBoxes = Boxes().Count();

        Sheet().Transmit(&data);

        // The peer reads nothing until Transmit has returned, and still all 300000 bytes must
        // arrive complete and in order.
        QCOMPARE(ReadUpTo(peer.Get(), bytes.size()), bytes);
        QCOMPARE(Boxes().Count(), nBoxes);
    }

    void transmitWithoutLink() {
        CByteBuffer data = ToBuffer("x");
        Sheet().Transmit(&data);
        QCOMPARE(Boxes().Count(), 1);
        CheckLastBox(QStringLiteral("Not connected to remote system."),
                     QStringLiteral("Transmit Failure"), QMessageBox::Warning);
    }

    // A null buffer gives the same message as a missing link, but the existing link must survive
    // it.
    void transmitWithoutData() {
        CFd peer = ConnectToPeer();
        Sheet().Transmit(nullptr);
        CheckLastBox(QStringLiteral("Not connected to remote system."),
                     QStringLiteral("Transmit Failure"), QMessageBox::Warning);
        QVERIFY(Channel() != nullptr);
    }

    // Nothing can go before a caller is there, and the user is told so.
    void transmitWhileListening() {
        Listen("");
        CByteBuffer data = ToBuffer("x");
        // The return value is the number of bytes sent. An object exists here, so the box reports
        // an incomplete transmission, unlike the idle case, which says that there is no
        // connection.
        QCOMPARE(Sheet().Transmit(&data), 0U);
        QCOMPARE(Boxes().Count(), 2);
        CheckLastBox(QStringLiteral("Transmission incomplete."), QStringLiteral("Transmit Failure"),
                     QMessageBox::Warning);
        QCOMPARE(Boxes().Last().detail,
                 QStringLiteral("Sent 0 of 1 bytes. The link is not connected."));
        QVERIFY(Channel() != nullptr);
        QVERIFY(Sheet().Title().startsWith(QStringLiteral("Vexlin - [ Listening::")));
    }

    // A caller arrives while "Listening for socket connection." is still shown: it is accepted
    // inside that box, and Connect ends connected.
    void callerAcceptedWhileListeningBoxShown() {
        Boxes().Hold();
        // Declared outside the callback so that the socket stays open after it, for the write
        // further down.
        CFd caller;
        WhenBoxShown(QStringLiteral("Listening for socket connection."),
                     [this, &caller] { caller = ConnectToLoopback(ListeningPort()); });
        // A count of two means that the accept box has opened while the listening box is still up.
        // The title must already say connected at that point. Only then are the boxes released,
        // which lets Listen return.
        WhenTrue([this] { return Boxes().Count() == 2; },
                 [this] {
                     QCOMPARE(Sheet().Title(), QStringLiteral("Vexlin - [ Connected ]"));
                     Boxes().Release();
                 });

        Listen("");

        // The texts are in the order in which the boxes appeared, so this also proves that the
        // listening box came first.
        const QStringList texts = Boxes().Texts();
        QCOMPARE(texts.size(), 2);
        QCOMPARE(texts[0], QStringLiteral("Listening for socket connection."));
        QVERIFY(texts[1].startsWith(QStringLiteral("Accepted connection from:\n")));
        QCOMPARE(Sheet().Title(), QStringLiteral("Vexlin - [ Connected ]"));
        QVERIFY(Channel() != nullptr);
        QCOMPARE(Channel()->m_bConnected, 1);
        // Data sent now shows that the link works after both boxes have closed, so the rest of the
        // outer Connect has not undone the accept made inside it.
        QVERIFY(WriteAll(caller.Get(), "after"));
        QTRY_COMPARE_WITH_TIMEOUT(Sheet().Received(), QByteArray("after"), 20000);
    }

    // The peer closes while "Connected to remote system" is still shown: the link is torn down
    // inside that box, and Connect ends with no object.
    void peerClosesWhileConnectedBoxShown() {
        CFd listener = ListenOnLoopback();
        Boxes().Hold();
        WhenBoxShown(QStringLiteral("Connected to remote system"), [this, &listener] {
            AcceptCaller(listener.Get()).Reset();
            // Registered from inside the box's callback, because m_pCommObject is also null before
            // the connect. Set up any earlier, the condition would be true at once and release the
            // boxes too soon.
            WhenTrue([this] { return Sheet().m_pCommObject == nullptr; },
                     [this] { Boxes().Release(); });
        });

        ConnectActive("127.0.0.1", std::to_string(LocalPort(listener.Get())));

        QCOMPARE(Boxes().Count(), 1);
        CheckIdle();
    }

    void minimizeKeepsLink() {
        CFd peer = ConnectToPeer();
        SendCommand(Sheet(), ID_MINIMIZE);
        QTRY_VERIFY(Sheet().isMinimized());
        // Sent only once the window is minimised, so what arrives was received in that state.
        QVERIFY(WriteAll(peer.Get(), "while minimised"));
        QTRY_COMPARE_WITH_TIMEOUT(Sheet().Received(), QByteArray("while minimised"), 20000);
        QCOMPARE(Sheet().Title(), QStringLiteral("Vexlin - [ Connected ]"));
    }

    void closingWindowDeletesObjectSilently_data() {
        QTest::addColumn<bool>("listening");
        QTest::newRow("connected") << false;
        QTest::newRow("listening") << true;
    }
    void closingWindowDeletesObjectSilently() {
        QFETCH(bool, listening);
        CFd peer;
        int nListenPort = -1;
        if (listening) {
            Listen("");
            // Kept for the check at the end, when there is no sheet left to ask for the port.
            nListenPort = ListeningPort();
        } else {
            peer = ConnectToPeer();
        }
        const int nBoxes = Boxes().Count();

        Sheet().close();
        QVERIFY(!Sheet().isVisible());
        // Destroys the sheet, so neither Sheet() nor Channel() may be used from here on. The
        // cleanup that follows finds the pointer already empty.
        m_pSheet.reset();

        QCOMPARE(Boxes().Count(), nBoxes);
        // The destroyed window must no longer be registered as the main window, or later code
        // would be handed a dangling pointer.
        QCOMPARE(AfxGetMainWnd(), nullptr);
        if (listening) {
            QVERIFY(!ConnectToLoopback(nListenPort).IsValid());
        } else {
            QVERIFY(SeesEndOfStream(peer.Get()));
        }
    }
};

VEXLIN_TEST_MAIN(TestConnection)
#include "tst_connection.moc"
