#include "support/testmain.h"

#include "mainwnd/loopback.h"
#include "mainwnd/sheetfixture.h"

#include "app/vexlinapp.h"
#include "resources/resource.h"
#include "support/testfiles.h"
#include "support/waitwindowanswerer.h"
#include "windowing/waitwindow.h"

#include <QAbstractButton>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <pty.h>
#include <termios.h>

#include <memory>

namespace {

constexpr qsizetype kSendBytes = 16 * 1024 * 1024;
constexpr qsizetype kPeerTakes = 1024 * 1024;
const QString kSentPattern = QStringLiteral("^Sent (\\d+) of (\\d+) bytes");

// What the far end of a TCP link does with what it is sent.
enum class EPeer { Reads, ResetsAfterSome, ClosesAfterSome, Stalls, ReadsSlowly };

// The far end of the link, on the test's thread: it reads from the event loop, so it takes bytes
// while the program's send waits.
class CLinkPeer {
public:
    CLinkPeer(CFd fd, EPeer eKind) : m_fd(std::move(fd)), m_eKind(eKind) {
        ::fcntl(m_fd.Get(), F_SETFL, ::fcntl(m_fd.Get(), F_GETFL) | O_NONBLOCK);
        if (eKind == EPeer::ReadsSlowly) {
            // A little at a time, so that the sender waits again and again.
            m_pTimer = std::make_unique<QTimer>();
            m_pTimer->setInterval(20);
            QObject::connect(m_pTimer.get(), &QTimer::timeout, [this] { Take(256 * 1024); });
            m_pTimer->start();
        } else if (eKind != EPeer::Stalls) {
            m_pNotifier = std::make_unique<QSocketNotifier>(m_fd.Get(), QSocketNotifier::Read);
            QObject::connect(m_pNotifier.get(), &QSocketNotifier::activated,
                             [this] { Take(kSendBytes); });
        }
    }

    [[nodiscard]] int Fd() const { return m_fd.Get(); }
    [[nodiscard]] const QByteArray& Received() const { return m_received; }
    void Write(const QByteArray& bytes) const { QVERIFY(WriteAll(m_fd.Get(), bytes)); }

private:
    void Take(qsizetype nMax) {
        char chunk[64 * 1024];
        for (qsizetype nTaken = 0; nTaken < nMax && m_fd.IsValid();) {
            const ssize_t n = ::recv(m_fd.Get(), chunk, sizeof chunk, 0);
            if (n <= 0) {
                return;
            }
            m_received.append(chunk, n);
            nTaken += n;
            if (m_received.size() >= kPeerTakes && m_eKind != EPeer::Reads &&
                m_eKind != EPeer::ReadsSlowly) {
                End();
            }
        }
    }
    void End() {
        m_pNotifier.reset();
        if (m_eKind == EPeer::ResetsAfterSome) {
            const linger abort{1, 0};
            ::setsockopt(m_fd.Get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        }
        m_fd.Reset();
    }

    CFd m_fd;
    EPeer m_eKind;
    std::unique_ptr<QSocketNotifier> m_pNotifier;
    std::unique_ptr<QTimer> m_pTimer;
    QByteArray m_received;
};

// The numbers of a "Sent N of M bytes" text; -1, -1 when it is not one.
std::pair<qint64, qint64> SentCounts(const QString& text) {
    const QRegularExpressionMatch match = QRegularExpression(kSentPattern).match(text);
    if (!match.hasMatch()) {
        return {-1, -1};
    }
    return {match.captured(1).toLongLong(), match.captured(2).toLongLong()};
}

} // namespace

// Send All through the real page and main window over real links: what the user sees when a send
// stops short, the wait window of a long send, and what the transmit log then holds.
class TestTransmit : public QObject, public CSheetTest {
    Q_OBJECT

private:
    QByteArray m_data;

    [[nodiscard]] QString TxLog() const { return Folder().filePath(QStringLiteral("tx.log")); }
    [[nodiscard]] QString RxLog() const { return Folder().filePath(QStringLiteral("rx.log")); }

    // Connected as a TCP client to a fresh loopback listener; the far end is the peer.
    std::unique_ptr<CLinkPeer> ConnectTo(EPeer eKind) {
        CFd listener = ListenOnLoopback();
        g_settings.ConnectionType = static_cast<int>(ID_CONNECT_TCP_ACTIVE);
        g_settings.Machine = "127.0.0.1";
        g_settings.Port = std::to_string(LocalPort(listener.Get()));
        Sheet().OnSystemConnect();
        CFd peer = AcceptCaller(listener.Get());
        if (!peer.IsValid() || Sheet().m_pCommObject == nullptr) {
            return nullptr;
        }
        return std::make_unique<CLinkPeer>(std::move(peer), eKind);
    }
    // Connected over AsyncSerial to a fresh raw pseudo-terminal; the test holds both of its ends.
    void ConnectToTerminal(CFd& rMaster, CFd& rTerminal, const std::string& strLine) {
        int hMaster = -1;
        int hTerminal = -1;
        QCOMPARE(openpty(&hMaster, &hTerminal, nullptr, nullptr, nullptr), 0);
        rMaster.Reset(hMaster);
        rTerminal.Reset(hTerminal);
        termios tio{};
        tcgetattr(hMaster, &tio);
        cfmakeraw(&tio);
        tcsetattr(hMaster, TCSANOW, &tio);
        g_settings.ConnectionType = static_cast<int>(ID_CONNECT_ASYNC_SERIAL);
        g_settings.ConnectParam = ttyname(hTerminal);
        g_settings.LineSettings = strLine;
        Sheet().OnSystemConnect();
    }
    // Both logs on, the bytes in the transmit pane, and Send All clicked as the user does.
    void FillAndSendAll(const QByteArray& bytes) {
        m_data = bytes;
        // Leaving the Connect Settings page takes its fields into the settings, so the logs are
        // switched on after.
        QVERIFY(Sheet().SetActivePage(1));
        g_settings.LogTxFile = 1;
        g_settings.TxLogPath = TxLog().toStdString();
        g_settings.LogRxFile = 1;
        g_settings.RxLogPath = RxLog().toStdString();
        CPropPg4& page = Sheet().TestDataPage();
        CByteBuffer buffer = ToBuffer(bytes);
        QVERIFY(page.m_txPane.AddData(&buffer, nullptr));
        auto* pSendAll = qobject_cast<QAbstractButton*>(page.GetDlgItem(IDC_SEND_ALL));
        QVERIFY(pSendAll != nullptr);
        Boxes().Reset();
        pSendAll->click();
    }
    // The one box of a send that stopped short; what it says went, or -1.
    qint64 CheckIncompleteBox(const QStringList& reasons) {
        if (Boxes().Count() != 1) {
            qWarning() << "boxes:" << Boxes().Texts();
            return -1;
        }
        CheckLastBox(QStringLiteral("Transmission incomplete."), QStringLiteral("Transmit Failure"),
                     QMessageBox::Warning);
        const QString detail = Boxes().Last().detail;
        const auto [nSent, nTotal] = SentCounts(detail);
        const QString reason = detail.mid(detail.indexOf(QStringLiteral(" bytes. ")) + 8);
        if (nTotal != m_data.size() || nSent < 0 || nSent >= nTotal || !reasons.contains(reason)) {
            qWarning() << "detail:" << detail;
            return -1;
        }
        return nSent;
    }

private slots:
    void init() { ShowSheetWithFolder(); }
    void cleanup() { CloseSheet(); }

    // A full send shows no box and logs every byte.
    void fullSendShowsNothingAndLogsAll() {
        const auto pPeer = ConnectTo(EPeer::Reads);
        QVERIFY(pPeer);

        FillAndSendAll(Pattern(4 * 1024 * 1024));

        QCOMPARE(Boxes().Count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(pPeer->Received().size(), m_data.size(), 20000);
        QVERIFY(pPeer->Received() == m_data);
        QVERIFY(ReadWholeFile(TxLog()) == m_data);
    }

    void shortSendSaysHowFarItGot_data() {
        QTest::addColumn<EPeer>("eKind");
        QTest::addColumn<QStringList>("reasons");
        QTest::newRow("peer resets")
            << EPeer::ResetsAfterSome << QStringList{"The connection was reset by the peer."};
        // Closing with bytes unread resets the connection; one that read all would be a close.
        QTest::newRow("peer closes") << EPeer::ClosesAfterSome
                                     << QStringList{"The connection was reset by the peer.",
                                                    "The peer closed the connection."};
        QTest::newRow("peer stalls, user cancels")
            << EPeer::Stalls << QStringList{"The send was cancelled."};
    }
    // The box says how many bytes went and why it stopped; the log holds exactly those bytes.
    void shortSendSaysHowFarItGot() {
        QFETCH(EPeer, eKind);
        QFETCH(QStringList, reasons);
        const auto pPeer = ConnectTo(eKind);
        QVERIFY(pPeer);
        const CWaitWindowAnswerer answerer;
        // Whoever looks at the log while the box is open must find the bytes that went.
        QByteArray loggedWhileShown;
        Boxes().Hold();
        WhenBoxShown(QStringLiteral("Transmission incomplete."), [&] {
            loggedWhileShown = ReadWholeFile(TxLog());
            Boxes().Release();
        });

        FillAndSendAll(Pattern(kSendBytes));

        const qint64 nSent = CheckIncompleteBox(reasons);
        QVERIFY(nSent >= 0);
        QVERIFY(loggedWhileShown == m_data.left(nSent));
        QVERIFY(ReadWholeFile(TxLog()) == m_data.left(nSent));
        if (eKind == EPeer::Stalls) {
            // Still connected, and the peer gets exactly those bytes: the next send's byte comes
            // right after them.
            QVERIFY(answerer.Clicked());
            QCOMPARE(Sheet().Title(), QStringLiteral("Vexlin - [ Connected ]"));
            CByteBuffer marker = ToBuffer("!");
            QCOMPARE(Sheet().Transmit(&marker), 1U);
            QVERIFY(ReadUpTo(pPeer->Fd(), nSent + 1) == m_data.left(nSent) + "!");
        } else {
            QVERIFY(nSent >= pPeer->Received().size());
            QVERIFY(pPeer->Received() == m_data.left(pPeer->Received().size()));
            QTRY_COMPARE_WITH_TIMEOUT(Sheet().Title(), QStringLiteral("Vexlin - [ Not Connected ]"),
                                      20000);
        }
    }

    // Closing the window while a send waits for a stalled peer: the send ends as its Cancel
    // ends it, no box comes, the window closes, and the log and the peer hold what went.
    void closeDuringSendingEndsTheSendAndCloses_data() {
        QTest::addColumn<ECloseBy>("by");
        QTest::newRow("window closed") << ECloseBy::WindowClose;
        QTest::newRow("File > Exit") << ECloseBy::FileExit;
    }
    void closeDuringSendingEndsTheSendAndCloses() {
        QFETCH(ECloseBy, by);
        CVexlinApp app;
        const auto pPeer = ConnectTo(EPeer::Stalls);
        QVERIFY(pPeer);
        bool bAsked = false;
        // A send that the request left running is cancelled at the next look, so that the test
        // ends (and fails) then.
        CWaitWindowAnswerer answerer([&](const CWaitWindow&) {
            if (!bAsked) {
                bAsked = true;
                AskToClose(Sheet(), by);
                return false;
            }
            return true;
        });

        FillAndSendAll(Pattern(kSendBytes));

        QVERIFY(bAsked);
        QVERIFY(!answerer.Clicked());
        QVERIFY(!Sheet().isVisible());
        QCOMPARE(Boxes().Count(), 0);
        const QByteArray logged = ReadWholeFile(TxLog());
        QVERIFY(!logged.isEmpty() && logged.size() < m_data.size());
        QVERIFY(logged == m_data.left(logged.size()));
        QVERIFY(ReadUpTo(pPeer->Fd(), logged.size()) == logged);
    }

    // A send that waits shows "Sending" with its count going up, owned by the main window.
    void waitWindowCountsUp() {
        const auto pPeer = ConnectTo(EPeer::ReadsSlowly);
        QVERIFY(pPeer);
        CWaitWindowAnswerer answerer(
            [&answerer](const CWaitWindow&) { return answerer.Texts().size() >= 3; });

        FillAndSendAll(Pattern(kSendBytes * 4));

        QVERIFY(answerer.Clicked());
        QCOMPARE(answerer.Caption(), QStringLiteral("Sending"));
        QCOMPARE(answerer.Owner(), static_cast<QWidget*>(&Sheet()));
        QVERIFY(answerer.WasModal());
        qint64 nShown = -1;
        for (const QString& text : answerer.Texts()) {
            const auto [nDone, nTotal] = SentCounts(text);
            QCOMPARE(nTotal, m_data.size());
            QVERIFY2(nDone > nShown, qPrintable(text));
            nShown = nDone;
        }
        const qint64 nSent = CheckIncompleteBox({QStringLiteral("The send was cancelled.")});
        QVERIFY(nSent >= nShown);
        QVERIFY(ReadWholeFile(TxLog()) == m_data.left(nSent));
    }

    // While the window shows, what the peer sends is still read, shown and logged.
    void receivingGoesOnDuringTheWait() {
        const auto pPeer = ConnectTo(EPeer::Stalls);
        QVERIFY(pPeer);
        bool bAnswered = false;
        CWaitWindowAnswerer answerer([&](const CWaitWindow&) {
            if (!bAnswered) {
                bAnswered = true;
                pPeer->Write("answer");
            }
            return Sheet().Received() == "answer";
        });

        FillAndSendAll(Pattern(kSendBytes));

        QVERIFY(answerer.Clicked());
        QCOMPARE(Sheet().Received(), QByteArray("answer"));
        QCOMPARE(BufferBytes(Sheet().TestDataPage().m_rxPane.Data()), QByteArray("answer"));
        QCOMPARE(ReadWholeFile(RxLog()), QByteArray("answer"));
        QVERIFY(CheckIncompleteBox({QStringLiteral("The send was cancelled.")}) >= 0);
    }

    // A serial line that takes nothing (flow control, a device paused in a debugger) waits as
    // long as it takes, until the user cancels.
    void serialSendWaitsUntilCancelled() {
        CFd master;
        CFd terminal;
        ConnectToTerminal(master, terminal, "9600,N,8,1");
        QCOMPARE(Sheet().Title(), QStringLiteral("Vexlin - [ Connected ]"));
        const CWaitWindowAnswerer answerer;

        FillAndSendAll(Pattern(kPeerTakes));

        QVERIFY(answerer.Clicked());
        const qint64 nSent = CheckIncompleteBox({QStringLiteral("The send was cancelled.")});
        QVERIFY(nSent > 0);
        QVERIFY(ReadWholeFile(TxLog()) == m_data.left(nSent));
        QVERIFY(ReadUpTo(master.Get(), nSent) == m_data.left(nSent));
    }

    // The device goes away while a send waits on a line that nothing reads: the box tells of it,
    // and the link always closes, after the bytes that came before. The write and the reader see
    // the hang-up in either order, so the scenario runs several times.
    void serialHangUpDuringTheWaitAlwaysCloses_data() {
        QTest::addColumn<bool>("windowShown"); // the hang-up comes once the wait window shows
        QTest::addColumn<int>("runs");
        QTest::newRow("at once") << false << 12;
        QTest::newRow("window shown") << true << 6;
    }
    void serialHangUpDuringTheWaitAlwaysCloses() {
        QFETCH(bool, windowShown);
        QFETCH(int, runs);
        for (int nRun = 0; nRun < runs; ++nRun) {
            CFd master;
            CFd terminal;
            QVERIFY(Sheet().SetActivePage(0));
            ConnectToTerminal(master, terminal, "115200,N,8,1");
            QCOMPARE(Sheet().Title(), QStringLiteral("Vexlin - [ Connected ]"));
            const QByteArray before = QByteArray("before the end ") + QByteArray::number(nRun);
            QCOMPARE(::write(master.Get(), before.constData(), before.size()), before.size());
            QTRY_VERIFY_WITH_TIMEOUT(Sheet().Received().endsWith(before), 20000);
            Sheet().TestDataPage().m_txPane.Clear();
            std::unique_ptr<CWaitWindowAnswerer> pAnswerer;
            if (windowShown) {
                pAnswerer = std::make_unique<CWaitWindowAnswerer>([&master](const CWaitWindow&) {
                    master.Reset();
                    return false;
                });
            } else {
                QTimer::singleShot(0, [&master] { master.Reset(); });
            }

            FillAndSendAll(Pattern(kPeerTakes));

            QVERIFY(!master.IsValid());
            QVERIFY2(CheckIncompleteBox({QStringLiteral("The device reported an input/output "
                                                        "error."),
                                         QStringLiteral("The link was closed during the send.")}) >=
                         0,
                     qPrintable(QStringLiteral("run %1").arg(nRun)));
            QTRY_VERIFY2_WITH_TIMEOUT(Sheet().m_pCommObject == nullptr,
                                      qPrintable(QStringLiteral("run %1").arg(nRun)), 20000);
            QCOMPARE(Sheet().Title(), QStringLiteral("Vexlin - [ Not Connected ]"));
            QVERIFY(Sheet().Received().endsWith(before));
        }
    }
};

VEXLIN_TEST_MAIN(TestTransmit)
#include "tst_transmit.moc"
