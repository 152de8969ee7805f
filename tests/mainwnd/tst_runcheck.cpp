#include "support/testmain.h"

#include "mainwnd/loopback.h"
#include "mainwnd/sheetfixture.h"

#include "support/filedialoganswerer.h"
#include "support/testfiles.h"

#include <QMenuBar>
#include <QRegularExpression>

namespace {

// Data > Run Check... in the window's menu bar.
QAction* RunCheckItem(QMenuBar* pBar) {
    for (QAction* pTop : pBar->actions()) {
        for (QAction* pItem : pTop->menu()->actions()) {
            if (pItem->text() == QStringLiteral("Run &Check...")) {
                return pItem;
            }
        }
    }
    return nullptr;
}

// What the far end has been sent and not read yet; none when it waits for nothing.
QByteArray Pending(int fd) {
    return ReadUpTo(fd, 1 << 20, 0);
}

} // namespace

// Data > Run Check... through the real menu, file dialog and boxes, over a real loopback link.
class TestRunCheck : public QObject, public CSheetTest {
    Q_OBJECT

private:
    CFd m_peer;
    QByteArray m_sent; // what the far end read so far

    // Everything that the window sent.
    const QByteArray& Sent() {
        m_sent += Pending(m_peer.Get());
        return m_sent;
    }

    // Connected as a TCP client to a fresh loopback listener; m_peer is the far end.
    void Connect() {
        m_peer = ConnectToLoopbackPeer(Sheet());
        QVERIFY(m_peer.IsValid() && Sheet().m_pCommObject != nullptr);
        Boxes().Reset();
    }
    // Picks Data > Run Check... and answers the file dialog with the check file of this text.
    void RunCheckFile(const QByteArray& text) {
        const QString strFile = Folder().filePath(QStringLiteral("check.txt"));
        QVERIFY(WriteWholeFile(strFile, text));
        CFileDialogAnswerer dialogs({strFile});
        QAction* pItem = RunCheckItem(Sheet().m_pMenuBar);
        QVERIFY(pItem != nullptr && pItem->isEnabled());
        pItem->trigger();
        QCOMPARE(dialogs.Seen().size(), 1);
        QCOMPARE(dialogs.Seen()[0].caption, QStringLiteral("Run Check"));
        QCOMPARE(dialogs.Seen()[0].acceptMode, QFileDialog::AcceptOpen);
        QCOMPARE(dialogs.Seen()[0].filters, QStringList{"All Files (*)"});
        QCOMPARE(dialogs.Seen()[0].pOwner, static_cast<QWidget*>(&Sheet()));
    }
    // The box at the run's end, and its lines.
    QStringList EndBox(const QString& text, QMessageBox::Icon icon) {
        if (!QTest::qWaitFor([this] { return Boxes().Count() > 0; }, 20000)) {
            return {QStringLiteral("no box")};
        }
        CheckLastBox(text, QStringLiteral("Run Check"), icon);
        return Boxes().Last().detail.split(u'\n');
    }

private slots:
    void init() { ShowSheetWithFolder(); }
    void cleanup() {
        m_peer.Reset();
        m_sent.clear();
        CloseSheet();
    }

    void runsTheStepsOverTheLink_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("last"); // the last line of the box; a pattern
        QTest::newRow("passes") << QByteArray("ok") << "Check passed."
                                << R"(PASS expect 2 bytes in \d+\.\d ms)";
        QTest::newRow("fails")
            << QByteArray("no") << "Check failed."
            << QRegularExpression::escape(
                   "FAIL step 2 expect-hex: first difference at offset 0 (0x0): "
                   "received [6E] 6F, expected 6F; received 2 bytes, expected 2");
    }
    // The window sends, sees the answer on its page as ever, and ends with the box of the lines;
    // the link stays, and so does the window's event loop meanwhile.
    void runsTheStepsOverTheLink() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, text);
        QFETCH(QString, last);
        Connect();
        RunCheckFile("send-text hi\\r\\n\nexpect-hex 6F 6B\n");
        // The run goes on in the window's loop, as this test's own waits turn it.
        QTRY_COMPARE(Sent(), QByteArray("hi\r\n"));
        QVERIFY(!RunCheckItem(Sheet().m_pMenuBar)->isEnabled());
        QVERIFY(WriteAll(m_peer.Get(), answer));

        const QStringList lines =
            EndBox(text, text.endsWith(QLatin1String("passed.")) ? QMessageBox::Information
                                                                 : QMessageBox::Warning);
        QCOMPARE(lines.size(), 2);
        QVERIFY2(
            QRegularExpression(R"(^PASS send 4 bytes in \d+\.\d ms$)").match(lines[0]).hasMatch(),
            qPrintable(lines[0]));
        QVERIFY2(QRegularExpression('^' + last + '$').match(lines[1]).hasMatch(),
                 qPrintable(lines[1]));
        QCOMPARE(Sheet().Received(), answer);
        QVERIFY(Sheet().m_pCommObject != nullptr && Sheet().m_pCommObject->m_bConnected);
        QTRY_VERIFY(RunCheckItem(Sheet().m_pMenuBar)->isEnabled());
    }

    // Over a UDP link each expect takes one datagram whole: an answer in two datagrams is not
    // the three bytes that one expect wants.
    void overUdpEachExpectTakesOneDatagram() {
        CFd peer = UdpOnLoopback();
        g_settings.ConnectionType = static_cast<int>(ID_CONNECT_UDP);
        g_settings.UdpLocalPort.clear(); // any port
        g_settings.Machine = "127.0.0.1";
        g_settings.Port = std::to_string(LocalPort(peer.Get()));
        Sheet().OnSystemConnect();
        QVERIFY(Sheet().m_pCommObject != nullptr);
        Boxes().Reset();
        RunCheckFile("send-text abc\nexpect-text abc\n");
        // The run sends from the window's loop, which this wait turns.
        std::optional<SDatagram> request;
        const auto received = [&request, &peer] {
            if (!request) {
                request = ReceiveDatagram(peer.Get(), 0);
            }
            return request.has_value();
        };
        QTRY_VERIFY(received());
        QCOMPARE(request->bytes, QByteArray("abc"));
        QVERIFY(SendDatagram(peer.Get(), "ab", request->nFromPort) &&
                SendDatagram(peer.Get(), "c", request->nFromPort));

        const QStringList lines = EndBox(QStringLiteral("Check failed."), QMessageBox::Warning);
        QCOMPARE(lines.value(1), QStringLiteral("FAIL step 2 expect-text: the datagram ended; "
                                                "received 2 bytes, expected 3"));
    }

    // The peer that closes fails the step under way; the window's link is gone, no other box.
    void linkThatClosesFailsTheRun() {
        Connect();
        RunCheckFile("expect-text never\n");
        m_peer.Reset();
        const QStringList lines = EndBox(QStringLiteral("Check failed."), QMessageBox::Warning);
        QCOMPARE(lines, QStringList{QStringLiteral("FAIL step 1 expect-text: the peer closed the "
                                                   "link; received 0 bytes, expected 5")});
        QCOMPARE(Boxes().Count(), 1);
        QVERIFY(Sheet().m_pCommObject == nullptr);
    }

    void checkFileThatCannotBeReadIsSaid() {
        Connect();
        RunCheckFile("send-text hi\nsend-hex 01 [crc17]\n");
        QCOMPARE(Boxes().Count(), 1);
        CheckLastBox(QStringLiteral("The check file could not be read."),
                     QStringLiteral("Run Check"), QMessageBox::Warning);
        QCOMPARE(Boxes().Last().detail,
                 Folder().filePath(QStringLiteral("check.txt")) +
                     QStringLiteral(R"(:2:13: send-hex: unknown field "[crc17]")"));
        QCOMPARE(Sent(), QByteArray());
    }

    // Without a link nothing is asked: the box says why.
    void withoutALinkNothingRuns() {
        CFileDialogAnswerer dialogs({Folder().filePath(QStringLiteral("none.txt"))});
        RunCheckItem(Sheet().m_pMenuBar)->trigger();
        QCOMPARE(dialogs.Seen().size(), 0);
        QCOMPARE(Boxes().Count(), 1);
        CheckLastBox(QStringLiteral("Not connected to remote system."), QStringLiteral("Run Check"),
                     QMessageBox::Warning);
    }
};

VEXLIN_TEST_MAIN(TestRunCheck)
#include "tst_runcheck.moc"
