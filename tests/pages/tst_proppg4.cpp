#include "support/testmain.h"

#include "common/bytebuffer.h"
#include "common/messages.h"
#include "common/settings.h"
#include "pages/connectionhost.h"
#include "pages/finddlg.h"
#include "pages/pagefixture.h"
#include "pages/proppg4.h"
#include "panes/panelayout.h"
#include "panes/paneposition.h"
#include "panes/seledit.h"
#include "panes/viewtext.h"
#include "resources/resource.h"
#include "support/filedialoganswerer.h"
#include "support/fulldevice.h"
#include "support/loadlengths.h"
#include "support/msgboxanswerer.h"
#include "support/progressprobe.h"
#include "support/settingsapp.h"
#include "support/testbytes.h"
#include "support/testfiles.h"
#include "windowing/msgbox.h"
#include "windowing/progressctrl.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

// Bytes nSeed, nSeed + 7, nSeed + 14, ...: a run in which a lost or moved byte shows.
QByteArray Pattern(qsizetype nLength, int nSeed = 0) {
    // Values wrap at 256, so byte 37 is 259 - 256 = 3. The rows below depend on the step of 7:
    // byte 10 is 70 (0x46), byte 20 is 140 (0x8C) and byte 30 is 210 (0xD2), the figures in the
    // expected comparison reports.
    return SteppedBytes(nLength, nSeed, 7);
}

// The main window as far as the page sees it: Transmit records what it is given, says that the
// link took m_nAccepted bytes of it (all when negative), has the page record them and tells the
// page, as a traffic listener, that they went, as the connection controller does; without a link
// it warns, as the controller does, and takes nothing.
class CHostStandIn : public CWnd, public CConnectionHost {
public:
    void OnSystemConnect() override {}
    void OnSystemDisconnect() override {}
    std::uint32_t Transmit(const CByteBuffer* pData) override {
        m_sent << BufferBytes(pData);
        if (!m_bConnected) {
            AfxMessageBoxEx(this, QStringLiteral("Not connected to remote system."),
                            QStringLiteral("Transmit Failure"), MB_ICONWARNING);
            return 0;
        }
        const std::uint32_t nTaken =
            m_nAccepted < 0 ? pData->GetLength() : static_cast<std::uint32_t>(m_nAccepted);
        if (auto* pPage = findChild<CPropPg4*>()) {
            const auto accepted = TrafficClock::now();
            pPage->RecordSent(*pData, nTaken);
            if (nTaken > 0) {
                pPage->OnTraffic({ETrafficDirection::Sent, {pData->GetData(), nTaken}, accepted});
            }
        }
        return nTaken;
    }
    [[nodiscard]] bool HasCommObject() const override { return m_bConnected; }

    bool m_bConnected = true;
    // How much of each send the link takes. 0 is not the same as no link: nothing is taken, but
    // there is no warning and the page still gets its report.
    int m_nAccepted = -1;
    // The buffers handed to Transmit(), in order, each one whole even when the link took less of
    // it.
    QList<QByteArray> m_sent;
};

} // namespace

class TestPropPg4 : public QObject, public CPageTest<CPropPg4, CHostStandIn> {
    Q_OBJECT

private:
    // Owns the folder for imported files and logs. It must outlive the page, which may hold a log
    // open in it.
    std::unique_ptr<QTemporaryDir> m_pDir;

    [[nodiscard]] QString Path(const QString& name) const { return m_pDir->filePath(name); }
    // Ends the whole test program on failure: QVERIFY leaves a function with a plain return, which
    // one that gives back a path cannot use. The full path is returned so that the result can go
    // straight to a dialog answerer.
    QString WriteFile(const QString& name, const QByteArray& bytes) {
        if (!WriteWholeFile(Path(name), bytes)) {
            qFatal("cannot write %s", qPrintable(name));
        }
        return Path(name);
    }
    CProgressCtrl* Progress() { return Item<CProgressCtrl>(IDC_PROGRESS); }
    void Click(int nId) { Item<QAbstractButton>(nId)->click(); }

    void LeaveAndComeBack() {
        QCOMPARE(m_pPage->OnKillActive(), TRUE);
        QCOMPARE(m_pPage->OnSetActive(), TRUE);
    }
    void Import(const QString& path) {
        CFileDialogAnswerer dialogs({path});
        Click(IDC_IMPORT_FILE);
        QCOMPARE(dialogs.Seen().size(), 1);
    }
    // One delivery as the connection controller hands it on: to the page, then to the page as a
    // traffic listener.
    void Receive(const QByteArray& bytes) {
        const auto read = TrafficClock::now();
        CByteBuffer buffer = ToBuffer(bytes);
        m_pPage->OnDataReceived(&buffer);
        m_pPage->OnTraffic(
            {ETrafficDirection::Received, {buffer.GetData(), buffer.GetLength()}, read});
    }
    // The page shows new data in the next frame: the receive boxes' scroll range then fits the
    // text they read.
    void WaitForTheReceiveView() {
        const CSelEdit* pEdit = m_pPage->m_rxPane.m_editAscii;
        const QScrollBar* pBar = pEdit->verticalScrollBar();
        QTRY_COMPARE(pBar->maximum(), std::max(0, pEdit->GetLineCount() - pBar->pageStep()));
    }
    void ReceiveShown(const QByteArray& bytes) {
        Receive(bytes);
        WaitForTheReceiveView();
    }
    // The bytes the box has selected.
    static QPair<std::uint32_t, std::uint32_t> SelectedBytes(const CSelEdit* pEdit, bool bHex) {
        std::int64_t nStart = 0;
        std::int64_t nEnd = 0;
        pEdit->GetSel(nStart, nEnd);
        return bHex ? qMakePair(CPaneLayout::HexToByte(nStart), CPaneLayout::HexToByte(nEnd))
                    : qMakePair(CPaneLayout::AsciiToByte(nStart), CPaneLayout::AsciiToByte(nEnd));
    }
    // Selects bytes [nStart, nEnd) in the receive pane's ASCII box, as the user does.
    void SelectReceived(std::uint32_t nStart, std::uint32_t nEnd) {
        SelectIn(m_pPage->m_rxPane, false, nStart, nEnd);
    }
    // Selects bytes [nStart, nEnd) in a box of the pane, as the user does, the box keeping the
    // focus.
    void SelectIn(const CDataPane& pane, bool bHex, std::uint32_t nStart, std::uint32_t nEnd) {
        CSelEdit* pEdit = bHex ? pane.m_editHex : pane.m_editAscii;
        Focus(pEdit);
        if (bHex) {
            pEdit->SetSel(static_cast<std::int64_t>(CPaneLayout::HexPos(nStart)) - 1,
                          static_cast<std::int64_t>(CPaneLayout::HexPos(nEnd)) - 1);
        } else {
            pEdit->SetSel(static_cast<std::int64_t>(CPaneLayout::AsciiPos(nStart)),
                          static_cast<std::int64_t>(CPaneLayout::AsciiPos(nEnd)));
        }
        QTRY_COMPARE(qMakePair(pane.m_nSelStart, pane.m_nSelEnd), qMakePair(nStart, nEnd));
    }
    void Focus(QWidget* pWidget) {
        m_pHost->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_pHost.get()));
        pWidget->setFocus();
        QTRY_VERIFY(pWidget->hasFocus());
    }
    QString PositionLine(int nId) { return Item<QLineEdit>(nId)->text(); }
    // Answers the Find dialog once it is open, from a timer inside its loop: records what its
    // field starts with and whether that is all selected, types text over it and presses Enter;
    // a null text presses Escape.
    void AnswerFind(const QString& text) {
        auto* pTimer = new QTimer(m_pHost.get());
        pTimer->setInterval(2);
        connect(pTimer, &QTimer::timeout, pTimer, [this, pTimer, text] {
            auto* pDlg = qobject_cast<CFindDlg*>(QApplication::activeModalWidget());
            if (pDlg == nullptr || !pDlg->isVisible()) {
                return;
            }
            pTimer->stop();
            pTimer->deleteLater();
            auto* pField = qobject_cast<QLineEdit*>(pDlg->GetDlgItem(IDC_FIND_TEXT));
            m_findShown << pField->text();
            m_bFindSelected = pField->selectedText() == pField->text();
            if (text.isNull()) {
                QTest::keyClick(pField, Qt::Key_Escape);
                return;
            }
            QTest::keyClicks(pField, text);
            QTest::keyClick(pField, Qt::Key_Return);
        });
        pTimer->start();
    }
    // Presses key (Ctrl+F, F3) in the box; with a text, answers the Find dialog with it.
    void FindKey(CSelEdit* pEdit, const QKeySequence& key, const QString& text = QString()) {
        Focus(pEdit);
        const qsizetype nShown = m_findShown.size();
        if (!text.isNull()) {
            AnswerFind(text);
        }
        QTest::keySequence(pEdit, key);
        QCOMPARE(m_findShown.size(), nShown + (text.isNull() ? 0 : 1));
    }
    QStringList m_findShown; // what the Find dialog's field started with, each time it opened
    bool m_bFindSelected = false;
    // A file of the test's folder that holds nLength zero bytes without taking room on the disk.
    [[nodiscard]] QString SparseFile(const QString& name, qint64 nLength) {
        QFile file(Path(name));
        if (!file.open(QIODevice::WriteOnly) || !file.resize(nLength)) {
            qFatal("cannot make the sparse file %s", qPrintable(file.fileName()));
        }
        return file.fileName();
    }
    // Switches a log on, into rx.log or tx.log of the test's folder.
    void LogReceivedToRxLog() {
        g_settings.LogRxFile = 1;
        g_settings.RxLogPath = Path(QStringLiteral("rx.log")).toStdString();
    }
    void LogSentToTxLog() {
        g_settings.LogTxFile = 1;
        g_settings.TxLogPath = Path(QStringLiteral("tx.log")).toStdString();
    }
    // The pane's texts are the ones its edits show.
    void VerifyEditsShow(const CDataPane& pane) {
        QCOMPARE(Text(pane.m_editHex->Source()), Text(pane.m_strHex));
        QCOMPARE(Text(pane.m_editAscii->Source()), Text(pane.m_strAscii));
    }

private slots:
    void init() {
        g_settings = Settings{};
        g_settings.LogRxView = 1;
        g_settings.LogTxView = 1;
        m_findShown.clear();
        m_pDir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_pDir->isValid());
        CreatePage();
    }
    void cleanup() {
        DestroyPage();
        m_pDir.reset();
    }

    void Import_data() {
        AddLoadLengthRows();
        QTest::newRow("17 bytes") << 17u;
        QTest::newRow("empty file") << 0u;
    }
    void Import() {
        QFETCH(uint, length);
        ShowPage();
        const QByteArray bytes = Pattern(length);
        QSignalSpy values(Progress(), &QProgressBar::valueChanged);
        CFileDialogAnswerer dialogs({WriteFile(QStringLiteral("data.bin"), bytes)});
        CMessageBoxAnswerer boxes;
        Click(IDC_IMPORT_FILE);

        QCOMPARE(dialogs.Seen().size(), 1);
        const SeenFileDialog& seen = dialogs.Seen()[0];
        QCOMPARE(seen.filters, QStringList{"All Files (*)"});
        QCOMPARE(seen.fileMode, QFileDialog::ExistingFile);
        QCOMPARE(seen.acceptMode, QFileDialog::AcceptOpen);
        QCOMPARE(seen.pOwner, m_pPage.get());
        QCOMPARE(boxes.Count(), 0);

        // The bar's range is the real length, reached exactly at the end, then back to 0.
        QCOMPARE(CProgressProbe::Upper(*Progress()), length);
        QCOMPARE(CProgressProbe::Pos(*Progress()), 0u);
        QCOMPARE(Progress()->value(), 0);
        if (length > 0) {
            QVERIFY(values.size() >= 2);
            QCOMPARE(values[values.size() - 2][0].toInt(), Progress()->maximum());
        }
        const CDataPane& pane = m_pPage->m_txPane;
        QCOMPARE(BufferBytes(pane.Data()), bytes);
        QCOMPARE(static_cast<std::uint64_t>(Text(pane.m_strHex).size()),
                 CPaneLayout::HexLength(length));
        VerifyEditsShow(pane);
    }

    // The bar follows the read of a file of several blocks, and the pane shows the file at once.
    void ImportProgressFollowsTheRead() {
        ShowPage();
        // 3 MiB and 5 bytes, 3145733 in all, so that the file does not end on a round boundary.
        const QByteArray bytes = Pattern((3 << 20) + 5);
        QSignalSpy values(Progress(), &QProgressBar::valueChanged);
        CFileDialogAnswerer dialogs({WriteFile(QStringLiteral("data.bin"), bytes)});
        Click(IDC_IMPORT_FILE);
        QCOMPARE(dialogs.Seen().size(), 1);
        QList<int> seen;
        for (const QList<QVariant>& value : values) {
            seen << value[0].toInt();
        }
        const int nMax = Progress()->maximum();
        // Two values strictly between 0 and the end show that the bar moved during the read; a bar
        // set only at the start and at the end would give none.
        QVERIFY2(std::count_if(seen.cbegin(), seen.cend(),
                               [nMax](int n) { return n > 0 && n < nMax; }) >= 2,
                 qPrintable(QString::number(seen.size())));
        // The last value is left out because it is the drop back to 0. Up to there the bar may
        // stand still but not go back.
        QVERIFY(std::is_sorted(seen.cbegin(), seen.cend() - 1));
        QCOMPARE(seen.back(), 0);
        QCOMPARE(seen[seen.size() - 2], nMax);
        QCOMPARE(BufferBytes(m_pPage->m_txPane.Data()), bytes);
        VerifyEditsShow(m_pPage->m_txPane);
    }

    void ImportWithTheViewSwitchOff() {
        ShowPage();
        // Something must be in the pane first, or the check below could not tell a cleared pane
        // from one that was never filled.
        Import(WriteFile(QStringLiteral("first.bin"), Pattern(40)));
        g_settings.LogTxView = 0;
        Import(WriteFile(QStringLiteral("second.bin"), Pattern(30)));
        // With the switch off an import drops the 40 old bytes and keeps none of the 30 new ones.
        // There is then nothing to send, so Send All warns and the host gets no call.
        QVERIFY(!m_pPage->m_txPane.HasData());
        QVERIFY(Text(m_pPage->m_txPane.m_strHex).isEmpty());
        VerifyEditsShow(m_pPage->m_txPane);

        CMessageBoxAnswerer boxes;
        Click(IDC_SEND_ALL);
        QCOMPARE(boxes.Texts(), QStringList{"No data to transmit"});
        QVERIFY(m_pHost->m_sent.isEmpty());
    }

    void CancelKeepsTheData() {
        ShowPage();
        const QByteArray bytes = Pattern(100);
        Import(WriteFile(QStringLiteral("data.bin"), bytes));
        Progress()->SetRange(0, 77);
        CFileDialogAnswerer dialogs({QString()});
        CMessageBoxAnswerer boxes;
        Click(IDC_IMPORT_FILE);
        QCOMPARE(dialogs.Seen().size(), 1);
        QCOMPARE(boxes.Count(), 0);
        QCOMPARE(BufferBytes(m_pPage->m_txPane.Data()), bytes);
        QCOMPARE(CProgressProbe::Upper(*Progress()), 77u);
    }

    // A file that cannot be opened is refused with one box that names it and the system's
    // reason, and the pane keeps what it showed: here it vanished after it was chosen, or was
    // replaced by a link to nothing or to itself.
    void UnreadableFileIsRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("vanished") << "gone"
                                  << "No such file or directory";
        QTest::newRow("link to nothing") << "dangling"
                                         << "No such file or directory";
        QTest::newRow("link to itself") << "loop"
                                        << "Too many levels of symbolic links";
    }
    void UnreadableFileIsRefused() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        ShowPage();
        const QByteArray bytes = Pattern(50);
        Import(WriteFile(QStringLiteral("old.bin"), bytes));
        // The dialog takes only a file that is there: what the path names changes after it was
        // chosen.
        const QString path = WriteFile(QStringLiteral("gone.bin"), Pattern(10));
        CFileDialogAnswerer dialogs({path});
        dialogs.m_afterAccept = [path, kind] {
            QFile::remove(path);
            const QByteArray name = QFile::encodeName(path);
            if (kind == QStringLiteral("loop")) {
                QVERIFY(symlink(name.constData(), name.constData()) == 0);
            } else if (kind == QStringLiteral("dangling")) {
                QVERIFY(symlink("nowhere.bin", name.constData()) == 0);
            }
        };
        CMessageBoxAnswerer boxes;
        Click(IDC_IMPORT_FILE);

        QCOMPARE(dialogs.Seen().size(), 1);
        QCOMPARE(boxes.Count(), 1);
        QCOMPARE(boxes.Last().text, QStringLiteral("The file \"%1\" cannot be read: %2.")
                                        .arg(QFileInfo(path).fileName(), reason));
        QCOMPARE(boxes.Last().caption, QStringLiteral("Cannot Read File"));
        QCOMPARE(boxes.Last().icon, QMessageBox::Warning);
        QCOMPARE(boxes.Last().owner.data(), m_pPage.get());
        QCOMPARE(BufferBytes(m_pPage->m_txPane.Data()), bytes);
        QCOMPARE(CProgressProbe::Pos(*Progress()), 0u);
    }

    // Something that is not a regular file is refused before it is opened, with one box that
    // says so: a pipe would block the window until a writer came, a device might never end.
    // Both panes stay as they were. (A folder typed into the file dialog opens the folder there;
    // the reader's own test refuses one.)
    void NotAFileIsRefused_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("kind");
        // Import and expected data have to refuse the same things in the same words, so each kind
        // is tried with both buttons: four rows.
        for (const auto& [nButton, pszButton] :
             {std::pair{IDC_IMPORT_FILE, "import"}, std::pair{IDC_EXPECTED_DATA, "expected"}}) {
            for (const char* pszKind : {"pipe", "device"}) {
                QTest::addRow("%s: %s", pszButton, pszKind) << nButton << pszKind;
            }
        }
    }
    void NotAFileIsRefused() {
        QFETCH(int, button);
        QFETCH(QString, kind);
        ShowPage();
        const QByteArray bytes = Pattern(64);
        Import(WriteFile(QStringLiteral("small.bin"), bytes));
        // Expected data needs something to compare with: on a receive pane without data the page
        // warns before it opens a dialog, and the file would not be looked at.
        Receive("abc");
        QString path = QStringLiteral("/dev/zero");
        if (kind == QStringLiteral("pipe")) {
            path = Path(QStringLiteral("fifo"));
            // No process opens the other end of this pipe. A page that tried to read it would stop
            // inside Click(), and the test would not reach its checks.
            QCOMPARE(mkfifo(path.toLocal8Bit().constData(), 0600), 0);
        }

        CFileDialogAnswerer dialogs({path});
        CMessageBoxAnswerer boxes;
        Click(button);

        QCOMPARE(dialogs.Seen().size(), 1);
        QCOMPARE(boxes.Count(), 1);
        QCOMPARE(boxes.Last().text,
                 QStringLiteral("\"%1\" is not a file that can be loaded: folders, pipes and "
                                "devices cannot be read.")
                     .arg(QFileInfo(path).fileName()));
        QCOMPARE(boxes.Last().caption, QStringLiteral("Not a File"));
        QCOMPARE(boxes.Last().icon, QMessageBox::Warning);
        QCOMPARE(boxes.Last().owner.data(), m_pPage.get());
        QCOMPARE(BufferBytes(m_pPage->m_txPane.Data()), bytes);
        QCOMPARE(BufferBytes(m_pPage->m_rxPane.Data()), QByteArray("abc"));
    }

    // A file the panes cannot hold is refused at import with one box of its own, before
    // anything changes: the bytes to send stay. The file is sparse: it takes no room on the disk.
    void TooLargeFileIsRefused() {
        ShowPage();
        const QByteArray bytes = Pattern(64);
        Import(WriteFile(QStringLiteral("small.bin"), bytes));
        Receive("abc");
        // The limit is 4294967295 bytes and this file is one byte longer. The braces make the sum
        // 64 bits wide; in 32 unsigned bits it would wrap to 0 and the file would be empty.
        const QString huge =
            SparseFile(QStringLiteral("huge.bin"), qint64{CPropPg4::kMaxFileLength} + 1);

        CFileDialogAnswerer dialogs({huge});
        CMessageBoxAnswerer boxes;
        Click(IDC_IMPORT_FILE);
        QCOMPARE(dialogs.Seen().size(), 1);
        QCOMPARE(boxes.Count(), 1);
        QCOMPARE(boxes.Last().caption, QStringLiteral("File Too Large"));
        QCOMPARE(boxes.Last().icon, QMessageBox::Warning);
        QCOMPARE(boxes.Last().owner.data(), m_pPage.get());
        QVERIFY(boxes.Last().text.contains(QStringLiteral("huge.bin")));
        QCOMPARE(BufferBytes(m_pPage->m_txPane.Data()), bytes);
        QCOMPARE(BufferBytes(m_pPage->m_rxPane.Data()), QByteArray("abc"));
    }

    // As expected data, a file longer than a pane can hold differs from whatever was received:
    // the comparison says so and where, and only its head is read (one of the files is larger
    // than any pane's memory could be).
    void ExpectedFileLongerThanAPane_data() {
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<int>("selStart"); // -1: all data
        QTest::addColumn<int>("selEnd");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<QString>("detail");

        const qint64 nJustOver = qint64{CPropPg4::kMaxFileLength} + 1;
        // The file is all zeros and "abc" has none, so all 3 bytes differ. Only the 3 pairs that
        // exist on both sides are counted, not the rest of the file.
        QTest::newRow("differs at once")
            << QByteArray("abc") << -1 << -1 << nJustOver
            << "First difference at offset 0 (0x0): received 0x61, expected 0x00.\n"
               "Received 3 bytes, expected 4294967296 bytes.\n"
               "Bytes compared: 3, of which 3 differ.";
        // Equal as far as the data goes, so the first difference is where it ends: offset 3, with
        // 0 differing bytes. Equal bytes do not make a match when the lengths differ.
        QTest::newRow("the file starts with the data")
            << QByteArray(3, '\0') << -1 << -1 << nJustOver
            << "First difference at offset 3 (0x3): received end of data, expected 0x00.\n"
               "Received 3 bytes, expected 4294967296 bytes.\n"
               "Bytes compared: 3, of which 0 differ.";
        // Selected bytes 10 to 19 are 70, 77 and so on up to 133, none of them zero, so all 10
        // differ. Offset 0 counts from the selection's start; the report adds the place in the
        // pane, 10 + 0 = 10 (0xA).
        QTest::newRow("selection 10..20")
            << Pattern(40) << 10 << 20 << nJustOver
            << "First difference at offset 0 (0x0) of the selection (received byte 10 (0xA)): "
               "received 0x46, expected 0x00.\n"
               "Received 10 bytes, expected 4294967296 bytes.\n"
               "Bytes compared: 10, of which 10 differ.";
        // 5 GiB is 5368709120, more than 32 bits hold. A length cut to 32 bits would be reported
        // as 1073741824, so this row shows that the full length reaches the report.
        QTest::newRow("beyond 4 GiB")
            << QByteArray(3, '\0') << -1 << -1 << qint64{5} * 1024 * 1024 * 1024
            << "First difference at offset 3 (0x3): received end of data, expected 0x00.\n"
               "Received 3 bytes, expected 5368709120 bytes.\n"
               "Bytes compared: 3, of which 0 differ.";
    }
    void ExpectedFileLongerThanAPane() {
        QFETCH(QByteArray, received);
        QFETCH(int, selStart);
        QFETCH(int, selEnd);
        QFETCH(qint64, length);
        QFETCH(QString, detail);
        ShowPage();
        Receive(received);
        // The mode is switched before the bytes are selected, so that the mouse click cannot take
        // the focus from the box once the selection stands.
        if (selStart >= 0) {
            QTest::mouseClick(Item<QAbstractButton>(IDC_RX_SELECTION), Qt::LeftButton);
            SelectReceived(static_cast<std::uint32_t>(selStart),
                           static_cast<std::uint32_t>(selEnd));
        }
        const QString huge = SparseFile(QStringLiteral("huge.bin"), length);

        CFileDialogAnswerer dialogs({huge});
        CMessageBoxAnswerer boxes;
        Click(IDC_EXPECTED_DATA);

        QCOMPARE(dialogs.Seen().size(), 1);
        QCOMPARE(boxes.Count(), 1);
        QCOMPARE(boxes.Last().text, QStringLiteral("Comparison resulted in differences."));
        QCOMPARE(boxes.Last().caption, QStringLiteral("Failure"));
        QCOMPARE(boxes.Last().icon, QMessageBox::Critical);
        QCOMPARE(boxes.Last().owner.data(), m_pPage.get());
        QCOMPARE(boxes.Last().detail, detail);
        QCOMPARE(BufferBytes(m_pPage->m_rxPane.Data()), received);
    }

    void SendAllAndSendSelection() {
        ShowPage();
        const QByteArray bytes = Pattern(300);
        Import(WriteFile(QStringLiteral("data.bin"), bytes));
        CMessageBoxAnswerer boxes;
        // No selection: Send Selection sends everything.
        Click(IDC_SEND_SELECTION);
        Click(IDC_SEND_ALL);
        Click(IDC_SEND_ALL);
        // Sending does not use the data up: the same bytes go out three times and are still in the
        // pane.
        QCOMPARE(m_pHost->m_sent, (QList<QByteArray>{bytes, bytes, bytes}));
        QCOMPARE(BufferBytes(m_pPage->m_txPane.Data()), bytes);

        // The range is set in the pane itself, without the boxes. Its end is exclusive: 5 to 25 is
        // 20 bytes, which is what mid(5, 20) takes.
        m_pPage->m_txPane.m_nSelStart = 5;
        m_pPage->m_txPane.m_nSelEnd = 25;
        Click(IDC_SEND_SELECTION);
        QCOMPARE(m_pHost->m_sent.last(), bytes.mid(5, 20));
        QCOMPARE(boxes.Count(), 0);
    }

    // Without a link the controller warns, and nothing reaches the transmit log: nothing left.
    void SendWhileNotConnectedLogsNothing() {
        LogSentToTxLog();
        m_pHost->m_bConnected = false;
        ShowPage();
        const QByteArray bytes = Pattern(20);
        Import(WriteFile(QStringLiteral("data.bin"), bytes));
        CMessageBoxAnswerer boxes;
        Click(IDC_SEND_ALL);
        Click(IDC_SEND_ALL);
        QCOMPARE(boxes.Texts(), (QStringList{"Not connected to remote system.",
                                             "Not connected to remote system."}));
        // Both sends reached the host, so the two warnings come from there and the page adds none
        // of its own.
        QCOMPARE(m_pHost->m_sent.size(), 2);
        // The log file is created only when there are bytes to record. An empty file would already
        // mean that the page had opened the log for a send that failed.
        QVERIFY(!QFile::exists(Path(QStringLiteral("tx.log"))));
    }

    // The transmit log holds exactly the bytes the link took, of each send in turn.
    void TransmitLogHoldsWhatTheLinkTook_data() {
        QTest::addColumn<int>("nAccepted");
        QTest::addColumn<bool>("bSelection");
        QTest::newRow("all of Send All") << -1 << false;
        QTest::newRow("the first 7 of Send All") << 7 << false;
        QTest::newRow("the first byte of a selection") << 1 << true;
        QTest::newRow("none") << 0 << false;
    }
    void TransmitLogHoldsWhatTheLinkTook() {
        QFETCH(int, nAccepted);
        QFETCH(bool, bSelection);
        LogSentToTxLog();
        ShowPage();
        const QByteArray bytes = Pattern(20);
        Import(WriteFile(QStringLiteral("data.bin"), bytes));
        // Selection 5 to 15 gives 10 bytes, the first of them 5 * 7 = 35. If the link takes one
        // byte, the log holds two after both clicks; if it takes 7 of 20, the log holds 14.
        const QByteArray given = bSelection ? bytes.mid(5, 10) : bytes;
        if (bSelection) {
            m_pPage->m_txPane.m_nSelStart = 5;
            m_pPage->m_txPane.m_nSelEnd = 15;
        }
        m_pHost->m_nAccepted = nAccepted;
        // Sent twice to show that the log adds the second send to the first instead of starting
        // over.
        Click(bSelection ? IDC_SEND_SELECTION : IDC_SEND_ALL);
        Click(bSelection ? IDC_SEND_SELECTION : IDC_SEND_ALL);

        QCOMPARE(m_pHost->m_sent, (QList<QByteArray>{given, given}));
        const QByteArray took = nAccepted < 0 ? given : given.left(nAccepted);
        // When the link took nothing the log is not even created, although the page was told of
        // both sends.
        if (took.isEmpty()) {
            QVERIFY(!QFile::exists(Path(QStringLiteral("tx.log"))));
        } else {
            QCOMPARE(ReadWholeFile(Path(QStringLiteral("tx.log"))), took + took);
        }
    }

    void NothingToTransmit_data() {
        QTest::addColumn<int>("button");
        QTest::newRow("send all") << IDC_SEND_ALL;
        QTest::newRow("send selection") << IDC_SEND_SELECTION;
    }
    void NothingToTransmit() {
        QFETCH(int, button);
        // The log is on so that an attempt to record an empty send would show as a file.
        LogSentToTxLog();
        ShowPage();
        CMessageBoxAnswerer boxes;
        Click(button);
        QCOMPARE(boxes.Count(), 1);
        QCOMPARE(boxes.Last().text, QStringLiteral("No data to transmit"));
        QCOMPARE(boxes.Last().caption, QStringLiteral("Data Error"));
        QCOMPARE(boxes.Last().icon, QMessageBox::Warning);
        QCOMPARE(boxes.Last().owner.data(), m_pPage.get());
        QCOMPARE(boxes.Last().buttonCount, 1);
        QVERIFY(m_pHost->m_sent.isEmpty());
        QVERIFY(!QFile::exists(Path(QStringLiteral("tx.log"))));
    }

    // Before its first showing the page keeps every byte; showing it displays them all, and
    // from then on the pane keeps the newest 500. Until then an arrival renders no text, so
    // that each costs only its own bytes however many came before it.
    void ReceivedBeforeThePageWasShown() {
        QByteArray early;
        // Two sizes make the block edges fall at uneven places in the text. 67 blocks of 1000
        // bytes and 133 of 37 make 71921 bytes, far above the 500 a shown pane keeps. The seed n
        // gives each block a start of its own.
        for (int n = 0; n < 200; ++n) {
            const QByteArray block = Pattern(n % 3 == 0 ? 1000 : 37, n);
            Receive(block);
            early += block;
        }
        // An empty delivery at the end must neither clear the pane nor add to it.
        Receive(QByteArray());
        QVERIFY(!m_pPage->GetSafeHwnd());
        QCOMPARE(BufferBytes(m_pPage->m_rxPane.Data()), early);
        ShowPage();
        QCOMPARE(BufferBytes(m_pPage->m_rxPane.Data()), early);
        // A second pane that gets all the bytes in one call is the yardstick: the text the page
        // builds at its first showing must be the same as if the data had come in one piece.
        CDataPane allAtOnce;
        const CByteBuffer earlyBuffer = ToBuffer(early);
        QVERIFY(allAtOnce.AddData(&earlyBuffer, nullptr));
        QCOMPARE(Text(m_pPage->m_rxPane.m_strHex), Text(allAtOnce.m_strHex));
        QCOMPARE(Text(m_pPage->m_rxPane.m_strAscii), Text(allAtOnce.m_strAscii));
        VerifyEditsShow(m_pPage->m_rxPane);

        const QByteArray late = Pattern(10, 3);
        Receive(late);
        // The first arrival after the showing brings the limit into force: 490 of the early bytes
        // and the 10 late ones remain.
        QCOMPARE(BufferBytes(m_pPage->m_rxPane.Data()), (early + late).right(500));
        VerifyEditsShow(m_pPage->m_rxPane);
    }

    // Before the first display the pane keeps the newest 16 MiB (or the window, when larger).
    void ReceivedBeforeThePageWasShownKeepsTheNewest16MiB() {
        const QByteArray block = Pattern(64 * 1024);
        // 16 blocks of 64 KiB make 1 MiB, so the 259 blocks bring 16973824 bytes, 196608 more than
        // the pane keeps. The label checked below must name that total, not just the kept part.
        constexpr int kBlocks = 16 * 16 + 3; // 16 MiB and three blocks more
        for (int n = 0; n < kBlocks; ++n) {
            Receive(block);
        }
        QCOMPARE(m_pPage->m_rxPane.Data()->GetLength(), 16u << 20);
        ShowPage();
        QCOMPARE(m_pPage->m_rxPane.Data()->GetLength(), 16u << 20);
        QCOMPARE(Item<QLabel>(IDC_RX_KEPT)->text(),
                 QStringLiteral("last 16777216 of %1 bytes").arg(qint64{kBlocks} * block.size()));
        VerifyEditsShow(m_pPage->m_rxPane);
    }

    // "Keep last" sets how many received bytes the pane keeps: a new value applies at once, the
    // text beside it tells how much of what came the pane holds, and Rx All compares that.
    void KeepLastSizesTheReceiveWindow() {
        ShowPage();
        auto* pKeep = Item<QLineEdit>(IDC_RX_KEEP);
        auto* pKept = Item<QLabel>(IDC_RX_KEPT);
        QCOMPARE(pKeep->text(), QStringLiteral("500"));
        QCOMPARE(pKeep->accessibleName(), QStringLiteral("Keep last"));
        // The label is empty while the pane holds all that came; it speaks only once bytes have
        // been dropped.
        QVERIFY(pKept->text().isEmpty());
        const QByteArray answer = Pattern(5120, 1);
        Receive(answer);
        QCOMPARE(BufferBytes(m_pPage->m_rxPane.Data()), answer.right(500));
        // The bytes are cut on arrival, but the label is put right together with the view in a
        // later frame, so it is polled.
        QTRY_COMPARE(pKept->text(), QStringLiteral("last 500 of 5120 bytes"));

        m_pHost->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_pHost.get()));
        pKeep->setFocus();
        pKeep->selectAll();
        QTest::keyClicks(pKeep, QStringLiteral("5120"));
        QTest::keyClick(pKeep, Qt::Key_Return);
        QCOMPARE(g_settings.RxViewBytes, 5120);
        QCOMPARE(m_pPage->m_rxPane.m_nMaxBytes, 5120u);
        // Clearing also restarts the count of received bytes. Otherwise the 5120 from before would
        // still count, and the label would speak of 10240 after the next two deliveries.
        Click(IDC_CLEAR_RX);
        QVERIFY(pKept->text().isEmpty());
        // 3000 and 2120 bytes fill the new window exactly, so nothing is dropped and the label has
        // nothing to say.
        Receive(answer.left(3000));
        Receive(answer.mid(3000));
        QCOMPARE(BufferBytes(m_pPage->m_rxPane.Data()), answer);
        QVERIFY(pKept->text().isEmpty());
        {
            CFileDialogAnswerer dialogs({WriteFile(QStringLiteral("answer.bin"), answer)});
            CMessageBoxAnswerer boxes;
            Click(IDC_EXPECTED_DATA);
            QCOMPARE(boxes.Texts(), QStringList{"Comparison resulted in no differences."});
        }
        QVERIFY(pKept->text().isEmpty()); // the comparison showed the pane first

        // A smaller window drops the oldest bytes as soon as the field is left.
        m_pHost->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_pHost.get()));
        pKeep->setFocus();
        QVERIFY(pKeep->hasFocus());
        pKeep->selectAll();
        QTest::keyClicks(pKeep, QStringLiteral("100"));
        // Moving the focus is enough to commit the value. The button serves only as a place for
        // the focus to go; it is not clicked, so the data is cut and not cleared.
        Item<QAbstractButton>(IDC_CLEAR_RX)->setFocus();
        QCOMPARE(m_pPage->m_rxPane.m_nMaxBytes, 100u);
        QCOMPARE(BufferBytes(m_pPage->m_rxPane.Data()), answer.right(100));
        // The total counts from the last clearing, so it stays at 5120 while the kept part shrinks
        // to 100.
        QCOMPARE(pKept->text(), QStringLiteral("last 100 of 5120 bytes"));
        VerifyEditsShow(m_pPage->m_rxPane);
        // Every activation takes the window from the settings.
        g_settings.RxViewBytes = 64;
        // The new value is written straight to the settings, past the field, so only the
        // activation can bring it to the field and to the pane.
        LeaveAndComeBack();
        QCOMPARE(pKeep->text(), QStringLiteral("64"));
        QCOMPARE(m_pPage->m_rxPane.m_nMaxBytes, 64u);
    }

    // The field shows its unit after it, on its line, before the text that tells how much of
    // what came the pane holds.
    void KeepLastShowsItsUnit() {
        ShowPage();
        const QRect keep = Item<QLineEdit>(IDC_RX_KEEP)->geometry();
        const QList<QLabel*> units = m_pPage->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
        const auto pUnit = std::find_if(units.begin(), units.end(), [](const QLabel* pLabel) {
            return pLabel->text() == QStringLiteral("bytes");
        });
        QVERIFY(pUnit != units.end());
        const QRect unit = (*pUnit)->geometry();
        QVERIFY((*pUnit)->isVisible());
        QVERIFY(unit.left() > keep.right());
        QVERIFY(unit.right() < Item<QLabel>(IDC_RX_KEPT)->geometry().left());
        QVERIFY(unit.top() >= keep.top() && unit.bottom() <= keep.bottom());
        QVERIFY((*pUnit)->width() >= (*pUnit)->sizeHint().width());
    }

    void KeepLastRefusesWhatIsNotAWindow_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("empty") << "";
        QTest::newRow("negative") << "-5";
        QTest::newRow("not a number") << "abc";
        QTest::newRow("zero") << "0";
        // The largest window is 268435456 bytes, or 256 MiB, and this is the first value beyond
        // it. The row "zero" tests the other edge, where 1 is the smallest.
        QTest::newRow("one past the largest") << "268435457";
    }
    void KeepLastRefusesWhatIsNotAWindow() {
        QFETCH(QString, typed);
        ShowPage();
        const QByteArray bytes = Pattern(700);
        Receive(bytes);
        auto* pKeep = Item<QLineEdit>(IDC_RX_KEEP);
        m_pHost->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_pHost.get()));
        pKeep->setFocus();
        pKeep->selectAll();
        // Deleted with a key of its own because keyClicks() types nothing in the empty row: the
        // selected 500 would stay in the field and be accepted.
        QTest::keyClick(pKeep, Qt::Key_Delete);
        QTest::keyClicks(pKeep, typed);
        // Must exist before Return is pressed, since the box opens and is answered within the key
        // press.
        CMessageBoxAnswerer boxes;
        QTest::keyClick(pKeep, Qt::Key_Return);
        QCOMPARE(boxes.Count(), 1);
        QCOMPARE(boxes.Last().text, QStringLiteral("Enter a number of bytes from 1 to 268435456."));
        QCOMPARE(boxes.Last().caption, QStringLiteral("Keep last"));
        QCOMPARE(boxes.Last().icon, QMessageBox::Warning);
        QCOMPARE(boxes.Last().owner.data(), m_pPage.get());
        // Nothing changed, and the field shows the window again.
        QCOMPARE(pKeep->text(), QStringLiteral("500"));
        QCOMPARE(g_settings.RxViewBytes, 500);
        QCOMPARE(m_pPage->m_rxPane.m_nMaxBytes, 500u);
        QCOMPARE(BufferBytes(m_pPage->m_rxPane.Data()), bytes.right(500));
        // Leaving the field afterwards asks nothing more.
        Item<QAbstractButton>(IDC_CLEAR_RX)->setFocus();
        QVERIFY(!pKeep->hasFocus());
        // Leaving the field commits it once more. By then it holds the valid 500 again, so no
        // second box appears.
        QCOMPARE(boxes.Count(), 1);
    }

    void ReceiveViewSwitch() {
        LogReceivedToRxLog();
        ShowPage();
        Receive("abc");
        g_settings.LogRxView = 0;
        // With the switch off a delivery leaves the pane as it is, unlike an import, which clears
        // the transmit pane.
        Receive("defgh");
        Receive(QByteArray());
        QCOMPARE(BufferBytes(m_pPage->m_rxPane.Data()), QByteArray("abc"));
        VerifyEditsShow(m_pPage->m_rxPane);
        // The receive log records every delivery, shown or not.
        QCOMPARE(ReadWholeFile(Path(QStringLiteral("rx.log"))), QByteArray("abcdefgh"));
        // Coming back with the switch off clears the pane.
        LeaveAndComeBack();
        QVERIFY(!m_pPage->m_rxPane.HasData());
        VerifyEditsShow(m_pPage->m_rxPane);
    }

    void TransmitViewSwitchOffClearsOnActivation() {
        ShowPage();
        Import(WriteFile(QStringLiteral("data.bin"), Pattern(30)));
        g_settings.LogTxView = 0;
        // No import follows the change of the switch, so the clearing checked here must come from
        // the page's activation.
        LeaveAndComeBack();
        QVERIFY(!m_pPage->m_txPane.HasData());
        VerifyEditsShow(m_pPage->m_txPane);
    }

    void ClearRxData() {
        ShowPage();
        Receive("0123456789");
        Click(IDC_CLEAR_RX);
        QVERIFY(!m_pPage->m_rxPane.HasData());
        VerifyEditsShow(m_pPage->m_rxPane);
        // Clearing drops the data but leaves the window size alone.
        QCOMPARE(m_pPage->m_rxPane.m_nMaxBytes, 500u);
    }

    void ComparisonModeStaysOpposite() {
        ShowPage();
        // A click on either button swaps the two checks, whichever of them is checked. In an
        // ordinary radio group a click on the checked button does nothing, so both are clicked
        // here while checked, and one also while unchecked.
        auto* pAll = Item<QAbstractButton>(IDC_RX_ALL);
        auto* pSelection = Item<QAbstractButton>(IDC_RX_SELECTION);
        QVERIFY(pAll->isChecked());
        QVERIFY(!pSelection->isChecked());
        QTest::mouseClick(pAll, Qt::LeftButton); // the checked one: the check moves away
        QVERIFY(!pAll->isChecked());
        QVERIFY(pSelection->isChecked());
        QTest::mouseClick(pSelection, Qt::LeftButton);
        QVERIFY(pAll->isChecked());
        QVERIFY(!pSelection->isChecked());
        QTest::mouseClick(pSelection, Qt::LeftButton);
        QVERIFY(pSelection->isChecked());
        QVERIFY(!pAll->isChecked());
        // Every activation returns to Rx All.
        LeaveAndComeBack();
        QVERIFY(pAll->isChecked());
        QVERIFY(!pSelection->isChecked());
    }

    // One row per kind of outcome; every click shows exactly one box, and the pane's bytes are
    // left as they were. A box says when the pane holds less than it received since the last
    // Clear; once a box of differences is closed, the first difference is selected.
    void ExpectedData_data() {
        QTest::addColumn<QList<QByteArray>>("deliveries");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<int>("selStart"); // -1: no selection
        QTest::addColumn<int>("selEnd");
        QTest::addColumn<QString>("file"); // "-": no dialog expected; "": cancel; "<gone>"
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("detail");
        // The bytes selected once the box is closed: the first differing one, or the caret where
        // the received bytes end short; -1: the selection stays as it was.
        QTest::addColumn<int>("shownStart");
        QTest::addColumn<int>("shownEnd");

        const int W = QMessageBox::Warning;
        const int I = QMessageBox::Information;
        const int E = QMessageBox::Critical;
        const QString fail = QStringLiteral("Comparison resulted in differences.");
        const QString same = QStringLiteral("Comparison resulted in no differences.");
        const QByteArray b520 = Pattern(520);
        const QList<QByteArray> got520{b520.left(300), b520.mid(300)};
        const QByteArray b40 = Pattern(40);
        const QString kept = QStringLiteral(
            "The receive pane keeps the last 500 of 520 bytes received; Keep last sets how many.");

        QTest::newRow("selection mode without a selection, no data")
            << QList<QByteArray>{} << false << -1 << -1 << "-" << QByteArray()
            << "Select text in Data Received window."
            << "No Selection" << W << "" << -1 << -1;
        QTest::newRow("selection mode without a selection")
            << QList<QByteArray>{b40} << false << -1 << -1 << "-" << QByteArray()
            << "Select text in Data Received window."
            << "No Selection" << W << "" << -1 << -1;
        QTest::newRow("no received data") << QList<QByteArray>{} << true << -1 << -1 << "-"
                                          << QByteArray() << "No data in receive buffer to compare."
                                          << "File Compare Error" << W << "" << -1 << -1;
        QTest::newRow("dialog cancelled") << QList<QByteArray>{b40} << true << -1 << -1 << ""
                                          << QByteArray() << "Select file for comparison."
                                          << "File Select Error" << W << "" << -1 << -1;
        QTest::newRow("whole: the last 500 of 520")
            << got520 << true << -1 << -1 << "f" << b520.right(500) << same << "Success" << I
            << kept << -1 << -1;
        QTest::newRow("whole: all 520 against the 500 kept")
            << got520 << true << -1 << -1 << "f" << b520 << fail << "Failure" << E
            << "First difference at offset 0 (0x0): received 0x8C, expected 0x00.\n"
               "Received 500 bytes, expected 520 bytes.\n"
               "Bytes compared: 500, of which 500 differ.\n" +
                   kept
            << 0 << 1;
        QTest::newRow("whole: one byte differs")
            << QList<QByteArray>{b40} << true << -1 << -1 << "f"
            << QByteArray(b40).replace(30, 1, "\xFF") << fail << "Failure" << E
            << "First difference at offset 30 (0x1E): received 0xD2, expected 0xFF.\n"
               "Received 40 bytes, expected 40 bytes.\n"
               "Bytes compared: 40, of which 1 differs."
            << 30 << 31;
        QTest::newRow("whole: empty delivery and empty file")
            << QList<QByteArray>{QByteArray()} << true << -1 << -1 << "f" << QByteArray() << same
            << "Success" << I << "" << -1 << -1;
        QTest::newRow("whole: data and an empty file")
            << QList<QByteArray>{b40} << true << -1 << -1 << "f" << QByteArray() << fail
            << "Failure" << E
            << "First difference at offset 0 (0x0): received 0x00, expected end of data.\n"
               "Received 40 bytes, expected 0 bytes.\n"
               "Bytes compared: 0, of which 0 differ."
            << 0 << 1;
        // A file that vanished between choosing and opening is not compared at all: it reads
        // as nothing, and an empty pane would otherwise "match" it.
        const QString gone =
            QStringLiteral("The file \"expected.bin\" cannot be read: No such file or directory.");
        QTest::newRow("whole: the file vanished")
            << QList<QByteArray>{b40} << true << -1 << -1 << "<gone>" << b40 << gone
            << "Cannot Read File" << W << "" << -1 << -1;
        QTest::newRow("whole: empty delivery and a vanished file")
            << QList<QByteArray>{QByteArray()} << true << -1 << -1 << "<gone>" << QByteArray()
            << gone << "Cannot Read File" << W << "" << -1 << -1;
        QTest::newRow("selection 10..20: equal")
            << QList<QByteArray>{b40} << false << 10 << 20 << "f" << b40.mid(10, 10) << same
            << "Success" << I << "" << -1 << -1;
        QTest::newRow("selection 10..20 of the 500 kept: equal")
            << got520 << false << 10 << 20 << "f" << b520.mid(30, 10) << same << "Success" << I
            << kept << -1 << -1;
        QTest::newRow("selection 10..20: 11 bytes")
            << QList<QByteArray>{b40} << false << 10 << 20 << "f" << b40.mid(10, 11) << fail
            << "Failure" << E
            << "First difference at offset 10 (0xA) of the selection (received byte 20 (0x14)): "
               "received end of data, expected 0x8C.\n"
               "Received 10 bytes, expected 11 bytes.\n"
               "Bytes compared: 10, of which 0 differ."
            << 20 << 20;
        QTest::newRow("selection 10..20: 9 bytes")
            << QList<QByteArray>{b40} << false << 10 << 20 << "f" << b40.mid(10, 9) << fail
            << "Failure" << E << "" << 19 << 20;
    }
    void ExpectedData() {
        QFETCH(QList<QByteArray>, deliveries);
        QFETCH(bool, whole);
        QFETCH(int, selStart);
        QFETCH(int, selEnd);
        QFETCH(QString, file);
        QFETCH(QByteArray, expected);
        QFETCH(QString, text);
        QFETCH(QString, caption);
        QFETCH(int, icon);
        QFETCH(QString, detail);
        QFETCH(int, shownStart);
        QFETCH(int, shownEnd);

        ShowPage();
        for (const QByteArray& bytes : deliveries) {
            Receive(bytes);
        }
        if (!whole) {
            QTest::mouseClick(Item<QAbstractButton>(IDC_RX_SELECTION), Qt::LeftButton);
        }
        if (selStart >= 0) {
            SelectReceived(static_cast<std::uint32_t>(selStart),
                           static_cast<std::uint32_t>(selEnd));
        }
        const CDataPane& pane = m_pPage->m_rxPane;
        const QByteArray before = BufferBytes(pane.Data());
        const std::uint32_t nSelStart = pane.m_nSelStart;
        const std::uint32_t nSelEnd = pane.m_nSelEnd;

        QStringList answers;
        if (file == QStringLiteral("<gone>") || file == QStringLiteral("f")) {
            answers << WriteFile(QStringLiteral("expected.bin"), expected);
        } else if (file.isEmpty()) {
            answers << QString();
        }
        CFileDialogAnswerer dialogs(answers);
        if (file == QStringLiteral("<gone>")) {
            const QString path = answers[0];
            dialogs.m_afterAccept = [path] { QFile::remove(path); };
        }
        CMessageBoxAnswerer boxes;
        Click(IDC_EXPECTED_DATA);

        QCOMPARE(dialogs.Seen().size(), file == QStringLiteral("-") ? 0 : 1);
        QCOMPARE(boxes.Count(), 1);
        QCOMPARE(boxes.Last().text, text);
        QCOMPARE(boxes.Last().caption, caption);
        QCOMPARE(static_cast<int>(boxes.Last().icon), icon);
        QCOMPARE(boxes.Last().owner.data(), m_pPage.get());
        QCOMPARE(boxes.Last().buttonCount, 1);
        if (!detail.isEmpty()) {
            QCOMPARE(boxes.Last().detail, detail);
        } else if (text == QStringLiteral("Comparison resulted in differences.")) {
            QVERIFY(boxes.Last().detail.startsWith(QStringLiteral("First difference at offset")));
        } else {
            QVERIFY(boxes.Last().detail.isEmpty());
        }
        QCOMPARE(BufferBytes(pane.Data()), before);
        const auto shown = shownStart < 0 ? qMakePair(nSelStart, nSelEnd)
                                          : qMakePair(static_cast<std::uint32_t>(shownStart),
                                                      static_cast<std::uint32_t>(shownEnd));
        QCOMPARE(qMakePair(pane.m_nSelStart, pane.m_nSelEnd), shown);
        QCOMPARE(SelectedBytes(pane.m_editAscii, false), shown);
        QCOMPARE(SelectedBytes(pane.m_editHex, true), shown);
    }

    // Bytes pushed out of the receive pane take its selection down with them: both boxes keep
    // highlighting the bytes the user chose, and "Rx Selection" compares exactly those.
    void ReceiveSelectionStaysOnItsBytes() {
        ShowPage();
        const QByteArray first = Pattern(500);
        Receive(first);
        QTest::mouseClick(Item<QAbstractButton>(IDC_RX_SELECTION), Qt::LeftButton);
        SelectReceived(100, 120); // the ASCII box keeps the focus and reports its selection
        // The pane is full at 500, so 40 new bytes push out the first 40 and the selection goes
        // from 100..120 to 60..80.
        Receive(Pattern(40, 9));
        const CDataPane& pane = m_pPage->m_rxPane;
        QCOMPARE(pane.m_nSelStart, 60u);
        QCOMPARE(pane.m_nSelEnd, 80u);
        QTRY_COMPARE(SelectedBytes(pane.m_editAscii, false), qMakePair(60u, 80u));
        QCoreApplication::sendPostedEvents(); // the edit's own report must not undo the move
        QCOMPARE(pane.m_nSelStart, 60u);
        QCOMPARE(pane.m_nSelEnd, 80u);
        QCOMPARE(SelectedBytes(pane.m_editAscii, false), qMakePair(60u, 80u));
        QCOMPARE(SelectedBytes(pane.m_editHex, true), qMakePair(60u, 80u));

        // These are the bytes chosen at first, 100 to 119 of the first delivery. A comparison that
        // used the old offsets in the moved data would take bytes 140 to 159 and fail.
        CFileDialogAnswerer dialogs(
            {WriteFile(QStringLiteral("expected.bin"), first.mid(100, 20))});
        CMessageBoxAnswerer boxes;
        Click(IDC_EXPECTED_DATA);
        QCOMPARE(boxes.Count(), 1);
        QCOMPARE(boxes.Last().text, QStringLiteral("Comparison resulted in no differences."));

        // Once its bytes are gone the selection is empty in the pane and in both boxes.
        Receive(Pattern(80, 4));
        // 80 more bytes push out everything up to the selection's end at 80. The checks ask only
        // for an empty range, not for where it lies.
        QCOMPARE(pane.m_nSelStart, pane.m_nSelEnd);
        const auto selectsNothing = [](const CSelEdit* pEdit) {
            std::int64_t nStart = 0;
            std::int64_t nEnd = 0;
            pEdit->GetSel(nStart, nEnd);
            return nStart == nEnd;
        };
        QTRY_VERIFY(selectsNothing(pane.m_editAscii));
        QVERIFY(selectsNothing(pane.m_editHex));
    }

    // A burst of deliveries puts the boxes and the window text right once, in the next frame;
    // the bytes and what a comparison sees are right after every delivery.
    void BurstOfDeliveriesShowsOnce() {
        g_settings.RxViewBytes = 1000;
        ShowPage();
        const CDataPane& pane = m_pPage->m_rxPane;
        const QScrollBar* pBar = pane.m_editAscii->verticalScrollBar();
        // Counts how often the scroll range changes. If each delivery updated the box, the range
        // would grow step by step and give many signals.
        QSignalSpy ranges(pBar, &QScrollBar::rangeChanged);
        // 40 deliveries of 32 bytes make 1280, of which the window keeps the last 1000.
        const QByteArray bytes = Pattern(40 * 32, 3);
        for (qsizetype nAt = 0; nAt < bytes.size(); nAt += 32) {
            Receive(bytes.mid(nAt, 32));
        }
        QCOMPARE(BufferBytes(pane.Data()), bytes.right(1000));
        {
            CFileDialogAnswerer dialogs({WriteFile(QStringLiteral("all.bin"), bytes.right(1000))});
            CMessageBoxAnswerer boxes;
            // Nothing has waited for a frame yet, so the comparison must go by the newest bytes.
            // It also brings the view up to date, and the later frame must not change the scroll
            // range again: the count below is 1.
            Click(IDC_EXPECTED_DATA);
            QCOMPARE(boxes.Texts(), QStringList{"Comparison resulted in no differences."});
        }
        QTRY_COMPARE(Item<QLabel>(IDC_RX_KEPT)->text(), QStringLiteral("last 1000 of 1280 bytes"));
        QVERIFY(pBar->maximum() > 0);
        QCOMPARE(pane.m_editAscii->GetFirstVisibleLine(), pBar->maximum());
        QCOMPARE(pane.m_editHex->GetFirstVisibleLine(), pBar->maximum());
        QCOMPARE(ranges.count(), 1);
        VerifyEditsShow(pane);
    }

    // Keys in a receive box act on the bytes as they are, even before the frame showed the
    // deliveries that moved the selection.
    void CopyRightAfterDeliveriesTakesTheSelectedBytes_data() {
        QTest::addColumn<bool>("hex");
        QTest::newRow("ASCII box") << false;
        QTest::newRow("hex box") << true;
    }
    void CopyRightAfterDeliveriesTakesTheSelectedBytes() {
        QFETCH(bool, hex);
        g_settings.RxViewBytes = 100;
        ShowPage();
        QByteArray letters;
        // The alphabet lets a copied text tell its own place: letter 10 is K, 0x4B in hex.
        for (int n = 0; n < 105; ++n) {
            letters += static_cast<char>('A' + n % 26);
        }
        Receive(letters.left(100));
        SelectReceived(10, 20);
        CSelEdit* pEdit = hex ? m_pPage->m_rxPane.m_editHex : m_pPage->m_rxPane.m_editAscii;
        pEdit->setFocus();
        QTRY_VERIFY(pEdit->hasFocus());
        // 5 letters beyond the window of 100 move the selection from 10..20 to 5..15. Nothing
        // waits for a frame between this and the key press, so the key has to work on boxes that
        // may not have been updated yet.
        Receive(letters.mid(100));
        // Emptied first, so that a key press that copies nothing cannot pass on an older text.
        QApplication::clipboard()->clear();
        QTest::keyClick(pEdit, Qt::Key_C, Qt::ControlModifier);
        const CDataPane& pane = m_pPage->m_rxPane;
        QCOMPARE(pane.m_nSelStart, 5u);
        QCOMPARE(pane.m_nSelEnd, 15u);
        const QString copied = QApplication::clipboard()->text();
        if (hex) {
            // The copy begins with the blank before its first byte, hence the position less 1. The
            // length is the distance between bytes 5 and 15, so the text ends one character before
            // the position of byte 15.
            QCOMPARE(copied, QString::fromLatin1(Text(pane.m_strHex))
                                 .mid(static_cast<qsizetype>(CPaneLayout::HexPos(5)) - 1,
                                      static_cast<qsizetype>(CPaneLayout::HexPos(15) -
                                                             CPaneLayout::HexPos(5))));
            QVERIFY(copied.startsWith(QStringLiteral(" 4B")));
        } else {
            QCOMPARE(copied, QString::fromLatin1(letters.mid(10, 10)));
        }
    }

    // A click in a receive box right after deliveries that moved the selection extends the
    // selection from where its bytes are now.
    void ShiftClickRightAfterDeliveriesExtendsFromTheBytes() {
        g_settings.RxViewBytes = 100;
        ShowPage();
        Receive(Pattern(100));
        SelectReceived(10, 20);
        Receive(Pattern(5, 2));
        CSelEdit* pEdit = m_pPage->m_rxPane.m_editAscii;
        // A click near the upper left corner hits byte 0. The 5 new bytes moved the selection to
        // 5..15, so it must now run from 0 to 5; an anchor left at its old place would give 0 to
        // 10.
        QTest::mouseClick(pEdit->viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(1, 2));
        const CDataPane& pane = m_pPage->m_rxPane;
        QTRY_COMPARE(SelectedBytes(pEdit, false), qMakePair(0u, 5u));
        QTRY_COMPARE(pane.m_nSelStart, 0u);
        QCOMPARE(pane.m_nSelEnd, 5u);
    }

    // The receive boxes show the newest line after each delivery while the user has not scrolled
    // away from the end; a box scrolled up stays where it is.
    void NewDataComesIntoView_data() {
        QTest::addColumn<QList<QByteArray>>("before");
        QTest::addColumn<bool>("clear");
        QTest::addColumn<int>("scrollTo"); // -1: the user does not scroll
        QTest::addColumn<int>("lastLength");
        QTest::newRow("first delivery larger than the boxes")
            << QList<QByteArray>{} << false << -1 << 480;
        QTest::newRow("after Clear Rx Data")
            << QList<QByteArray>{Pattern(480)} << true << -1 << 480;
        QTest::newRow("growing a line at a time")
            << QList<QByteArray>{Pattern(200), Pattern(100)} << false << -1 << 16;
        QTest::newRow("scrolled up stays put")
            << QList<QByteArray>{Pattern(480)} << false << 2 << 16;
    }
    void NewDataComesIntoView() {
        QFETCH(QList<QByteArray>, before);
        QFETCH(bool, clear);
        QFETCH(int, scrollTo);
        QFETCH(int, lastLength);
        ShowPage();
        // Each delivery is shown before the next comes, because the rule looks at where the box
        // stood: the view must have settled at its end first.
        for (const QByteArray& bytes : before) {
            ReceiveShown(bytes);
        }
        if (clear) {
            Click(IDC_CLEAR_RX);
        }
        const CDataPane& pane = m_pPage->m_rxPane;
        if (scrollTo >= 0) {
            pane.m_editAscii->verticalScrollBar()->setValue(scrollTo);
        }
        ReceiveShown(Pattern(lastLength, 5));
        const QScrollBar* pBar = pane.m_editAscii->verticalScrollBar();
        // Without a range to scroll, the check that follows would compare 0 with 0 and prove
        // nothing.
        QVERIFY(pBar->maximum() > 0);
        QCOMPARE(pane.m_editAscii->GetFirstVisibleLine(),
                 scrollTo >= 0 ? scrollTo : pBar->maximum());
        QCOMPARE(pane.m_editHex->GetFirstVisibleLine(), pane.m_editAscii->GetFirstVisibleLine());
    }

    // New bytes to send show from their start, in both boxes: also after bytes that fitted the
    // boxes (which then showed their end) and after a view the user scrolled down.
    void NewTransmitDataShowsFromItsStart_data() {
        QTest::addColumn<bool>("typed"); // Type Data instead of Import File
        QTest::addColumn<int>("firstLength");
        QTest::addColumn<int>("scrollTo"); // -1: the user does not scroll
        QTest::newRow("small import, then 5,000 bytes") << false << 40 << -1;
        QTest::newRow("a view scrolled to line 100, then a new file") << false << 5000 << 100;
        QTest::newRow("small typed data, then 5,000 bytes") << true << 40 << -1;
        QTest::newRow("a view scrolled to line 100, then typed data") << true << 5000 << 100;
    }
    void NewTransmitDataShowsFromItsStart() {
        QFETCH(bool, typed);
        QFETCH(int, firstLength);
        QFETCH(int, scrollTo);
        ShowPage();
        const auto load = [this, typed](const QByteArray& bytes) {
            if (typed) {
                m_pPage->ReplaceTxData(ToBuffer(bytes));
            } else {
                Import(WriteFile(QStringLiteral("data.bin"), bytes));
            }
        };
        const CDataPane& pane = m_pPage->m_txPane;
        load(Pattern(firstLength));
        if (scrollTo >= 0) {
            pane.m_editAscii->verticalScrollBar()->setValue(scrollTo);
            QCOMPARE(pane.m_editHex->GetFirstVisibleLine(), scrollTo);
        }
        load(Pattern(5000, 3));
        QCOMPARE(BufferBytes(pane.Data()), Pattern(5000, 3));
        QVERIFY(pane.m_editAscii->verticalScrollBar()->maximum() > 100);
        QCOMPARE(pane.m_editAscii->GetFirstVisibleLine(), 0);
        QCOMPARE(pane.m_editHex->GetFirstVisibleLine(), 0);
        QCOMPARE(SelectedBytes(pane.m_editAscii, false), qMakePair(0u, 0u));
        QCOMPARE(PositionLine(IDC_TX_POSITION), QStringLiteral("Caret at 0x0 (0)"));
    }

    // The line under each pane says where its selection is, as the user selects in either box
    // and as arriving bytes move the received selection.
    void PositionLineFollowsTheSelection_data() {
        QTest::addColumn<bool>("rx");
        QTest::addColumn<bool>("hex");
        QTest::addColumn<uint>("start");
        QTest::addColumn<uint>("end");
        QTest::addColumn<QString>("text");
        QTest::newRow("to send, ASCII box")
            << false << false << 418u << 430u << "Selected 12 bytes at 0x1A2 (418)";
        QTest::newRow("to send, hex box, caret")
            << false << true << 418u << 418u << "Caret at 0x1A2 (418)";
        QTest::newRow("received, hex box, one byte")
            << true << true << 255u << 256u << "Selected 1 byte at 0xFF (255)";
        QTest::newRow("received, ASCII box, to the end")
            << true << false << 400u << 500u << "Selected 100 bytes at 0x190 (400)";
    }
    void PositionLineFollowsTheSelection() {
        QFETCH(bool, rx);
        QFETCH(bool, hex);
        QFETCH(uint, start);
        QFETCH(uint, end);
        QFETCH(QString, text);
        ShowPage();
        const int nLine = rx ? IDC_RX_POSITION : IDC_TX_POSITION;
        const int nOther = rx ? IDC_TX_POSITION : IDC_RX_POSITION;
        QCOMPARE(PositionLine(nLine), QString()); // no bytes, no position
        if (rx) {
            ReceiveShown(Pattern(500));
        } else {
            m_pPage->ReplaceTxData(ToBuffer(Pattern(500)));
        }
        QCOMPARE(PositionLine(nLine), QStringLiteral("Caret at 0x0 (0)"));
        SelectIn(rx ? m_pPage->m_rxPane : m_pPage->m_txPane, hex, start, end);
        QTRY_COMPARE(PositionLine(nLine), text);
        QCOMPARE(PositionLine(nOther), QString());
        if (rx) {
            // 40 more bytes push 40 out: the selection and its line move with its bytes.
            Receive(Pattern(40, 9));
            const QString moved = CPanePosition::Text(start - 40, end - 40, 500);
            QTRY_COMPARE(PositionLine(nLine), moved);
        }
    }

    // The position lines are read-only lines that assistive tools find by name.
    void PositionLinesAreNamed_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("name");
        QTest::newRow("to send") << IDC_TX_POSITION << "Data to Send position";
        QTest::newRow("received") << IDC_RX_POSITION << "Data Received position";
    }
    void PositionLinesAreNamed() {
        QFETCH(int, id);
        QFETCH(QString, name);
        ShowPage();
        m_pPage->ReplaceTxData(ToBuffer(Pattern(20)));
        ReceiveShown(Pattern(20));
        auto* pLine = Item<QLineEdit>(id);
        QVERIFY(pLine->isReadOnly());
        QVERIFY(pLine->isVisible());
        QAccessibleInterface* pInterface = QAccessible::queryAccessibleInterface(pLine);
        QVERIFY(pInterface != nullptr);
        QCOMPARE(pInterface->text(QAccessible::Name), name);
        QTRY_COMPARE(pInterface->text(QAccessible::Value), QStringLiteral("Caret at 0x0 (0)"));
    }

    // Leaving the page and coming back keeps both selections, in the boxes, on the lines and
    // for Send Selection.
    void SelectionSurvivesASwitchOfPages() {
        ShowPage();
        m_pPage->ReplaceTxData(ToBuffer(Pattern(300)));
        ReceiveShown(Pattern(300, 1));
        SelectIn(m_pPage->m_txPane, false, 5, 9);
        SelectIn(m_pPage->m_rxPane, true, 100, 140);
        QTRY_COMPARE(PositionLine(IDC_RX_POSITION),
                     QStringLiteral("Selected 40 bytes at 0x64 (100)"));
        Focus(Item<QAbstractButton>(IDC_IMPORT_FILE));

        LeaveAndComeBack();
        QCoreApplication::sendPostedEvents();

        const CDataPane& tx = m_pPage->m_txPane;
        const CDataPane& rx = m_pPage->m_rxPane;
        for (const CSelEdit* pEdit : {tx.m_editAscii, tx.m_editHex}) {
            QCOMPARE(SelectedBytes(pEdit, pEdit == tx.m_editHex), qMakePair(5u, 9u));
        }
        for (const CSelEdit* pEdit : {rx.m_editAscii, rx.m_editHex}) {
            QCOMPARE(SelectedBytes(pEdit, pEdit == rx.m_editHex), qMakePair(100u, 140u));
        }
        QCOMPARE(PositionLine(IDC_TX_POSITION), QStringLiteral("Selected 4 bytes at 0x5 (5)"));
        QCOMPARE(PositionLine(IDC_RX_POSITION), QStringLiteral("Selected 40 bytes at 0x64 (100)"));
        Click(IDC_SEND_SELECTION);
        QCOMPARE(m_pHost->m_sent, QList<QByteArray>{Pattern(300).mid(5, 4)});
    }

    // Ctrl+F finds in the pane whose box has the focus: hex pairs in a hex box, text anywhere
    // else. The match is selected in both boxes.
    void FindSelectsTheMatch_data() {
        QTest::addColumn<bool>("rx");
        QTest::addColumn<bool>("hex");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("start"); // -1: not found
        QTest::addColumn<int>("end");
        QTest::newRow("text in the ASCII box") << false << false << "HTTP" << 6 << 10;
        QTest::newRow("hex pairs in the hex box") << false << true << "0d 0a" << 14 << 16;
        QTest::newRow("hex pairs in the ASCII box are text")
            << false << false << "0d 0a" << -1 << -1;
        QTest::newRow("text in the hex box") << false << true << "Host" << 16 << 20;
        QTest::newRow("in the received pane") << true << false << "ost: x" << 17 << 23;
        QTest::newRow("hex in the received pane") << true << true << "3A20" << 20 << 22;
        QTest::newRow("case counts") << true << false << "host" << -1 << -1;
    }
    void FindSelectsTheMatch() {
        QFETCH(bool, rx);
        QFETCH(bool, hex);
        QFETCH(QString, typed);
        QFETCH(int, start);
        QFETCH(int, end);
        ShowPage();
        const QByteArray bytes("GET / HTTP/1.0\r\nHost: x\r\n\r\n");
        m_pPage->ReplaceTxData(ToBuffer(bytes));
        ReceiveShown(bytes);
        const CDataPane& pane = rx ? m_pPage->m_rxPane : m_pPage->m_txPane;
        const int nLine = rx ? IDC_RX_POSITION : IDC_TX_POSITION;
        SelectIn(pane, hex, 2, 2);
        CMessageBoxAnswerer boxes;

        FindKey(hex ? pane.m_editHex : pane.m_editAscii, QKeySequence(Qt::CTRL | Qt::Key_F), typed);

        QCOMPARE(m_findShown, QStringList{QString()});
        const auto expected = start < 0 ? qMakePair(2u, 2u)
                                        : qMakePair(static_cast<std::uint32_t>(start),
                                                    static_cast<std::uint32_t>(end));
        QCOMPARE(qMakePair(pane.m_nSelStart, pane.m_nSelEnd), expected);
        QCOMPARE(SelectedBytes(pane.m_editAscii, false), expected);
        QCOMPARE(SelectedBytes(pane.m_editHex, true), expected);
        QCOMPARE(PositionLine(nLine),
                 start < 0 ? QStringLiteral("Not found.")
                           : CPanePosition::Text(expected.first, expected.second, 32));
        QCOMPARE(PositionLine(rx ? IDC_TX_POSITION : IDC_RX_POSITION),
                 QStringLiteral("Caret at 0x0 (0)"));
        QCOMPARE(boxes.Count(), 0);
    }

    // F3 finds the next match and goes round to the first; before any Find it asks what to find,
    // and Ctrl+F offers the last text again. "Not found." stays until the position changes.
    void FindNextGoesOnAndRound() {
        ShowPage();
        QByteArray bytes = Pattern(5000);
        bytes.replace(100, 3, "GET").replace(4000, 3, "GET");
        m_pPage->ReplaceTxData(ToBuffer(bytes));
        const CDataPane& pane = m_pPage->m_txPane;
        CSelEdit* pAscii = pane.m_editAscii;
        const auto selected = [&pane] { return qMakePair(pane.m_nSelStart, pane.m_nSelEnd); };
        CMessageBoxAnswerer boxes;

        FindKey(pAscii, QKeySequence(Qt::Key_F3), QStringLiteral("GET"));
        QCOMPARE(selected(), qMakePair(100u, 103u));
        FindKey(pAscii, QKeySequence(Qt::Key_F3));
        QCOMPARE(selected(), qMakePair(4000u, 4003u));
        // The match far down is in view in both boxes.
        const int nRows = pAscii->verticalScrollBar()->pageStep();
        const int nFirst = pAscii->GetFirstVisibleLine();
        QVERIFY2(nFirst <= 4000 / 16 && 4000 / 16 < nFirst + nRows,
                 qPrintable(QString::number(nFirst)));
        QCOMPARE(pane.m_editHex->GetFirstVisibleLine(), nFirst);
        QCOMPARE(PositionLine(IDC_TX_POSITION), QStringLiteral("Selected 3 bytes at 0xFA0 (4000)"));
        FindKey(pAscii, QKeySequence(Qt::Key_F3));
        QCOMPARE(selected(), qMakePair(100u, 103u));
        QCOMPARE(pAscii->GetFirstVisibleLine(), 100 / 16);

        FindKey(pAscii, QKeySequence(Qt::CTRL | Qt::Key_F), QStringLiteral("GOT"));
        QCOMPARE(m_findShown.back(), QStringLiteral("GET"));
        QVERIFY(m_bFindSelected);
        QCOMPARE(selected(), qMakePair(100u, 103u));
        QCOMPARE(PositionLine(IDC_TX_POSITION), QStringLiteral("Not found."));
        FindKey(pAscii, QKeySequence(Qt::Key_F3));
        QCOMPARE(PositionLine(IDC_TX_POSITION), QStringLiteral("Not found."));
        // Escape asks nothing and finds nothing.
        AnswerFind(QString());
        QTest::keySequence(pAscii, QKeySequence(Qt::CTRL | Qt::Key_F));
        QCOMPARE(m_findShown.back(), QStringLiteral("GOT"));
        QCOMPARE(selected(), qMakePair(100u, 103u));
        Focus(pAscii);
        QTest::keyClick(pAscii, Qt::Key_Right);
        QTRY_COMPARE(PositionLine(IDC_TX_POSITION), QStringLiteral("Caret at 0x67 (103)"));
        QCOMPARE(boxes.Count(), 0);
    }

    // After "Comparison resulted in differences." the first differing byte is selected in the
    // receive pane and both boxes show it, also when deliveries moved it while the box was open.
    void FirstDifferenceIsShown_data() {
        QTest::addColumn<int>("arriving"); // bytes that arrive while the box is open
        QTest::addColumn<int>("shown");    // -1: the byte left the pane, nothing is selected
        QTest::newRow("nothing arrives") << 0 << 1000;
        QTest::newRow("100 bytes arrive") << 100 << 900;
        QTest::newRow("the byte leaves the pane") << 1100 << -1;
    }
    void FirstDifferenceIsShown() {
        QFETCH(int, arriving);
        QFETCH(int, shown);
        g_settings.RxViewBytes = 3000;
        ShowPage();
        const QByteArray bytes = Pattern(3000);
        ReceiveShown(bytes);
        const CDataPane& pane = m_pPage->m_rxPane;
        const int nEnd = pane.m_editAscii->GetFirstVisibleLine();
        QVERIFY(nEnd > 1000 / 16 + 20);
        QByteArray expected = bytes;
        expected[1000] = static_cast<char>(~expected[1000]);
        CFileDialogAnswerer dialogs({WriteFile(QStringLiteral("expected.bin"), expected)});
        CMessageBoxAnswerer boxes;
        boxes.Hold();
        auto* pTimer = new QTimer(m_pHost.get());
        pTimer->setInterval(2);
        connect(pTimer, &QTimer::timeout, pTimer, [&, pTimer] {
            if (boxes.IsBoxOpen()) {
                pTimer->stop();
                Receive(Pattern(arriving, 5));
                boxes.Release();
            }
        });
        pTimer->start();

        Click(IDC_EXPECTED_DATA);

        QCOMPARE(boxes.Texts(), QStringList{"Comparison resulted in differences."});
        if (shown < 0) {
            QCOMPARE(qMakePair(pane.m_nSelStart, pane.m_nSelEnd), qMakePair(0u, 0u));
            QCOMPARE(pane.m_editAscii->GetFirstVisibleLine(),
                     pane.m_editAscii->verticalScrollBar()->maximum());
            return;
        }
        const auto nShown = static_cast<std::uint32_t>(shown);
        QCOMPARE(qMakePair(pane.m_nSelStart, pane.m_nSelEnd), qMakePair(nShown, nShown + 1));
        QCOMPARE(BufferBytes(pane.Data()).at(shown), bytes.at(1000));
        QCOMPARE(SelectedBytes(pane.m_editAscii, false), qMakePair(nShown, nShown + 1));
        QCOMPARE(SelectedBytes(pane.m_editHex, true), qMakePair(nShown, nShown + 1));
        const int nFirst = pane.m_editAscii->GetFirstVisibleLine();
        const int nRows = pane.m_editAscii->verticalScrollBar()->pageStep();
        QVERIFY(nFirst <= shown / 16 && shown / 16 < nFirst + nRows);
        QCOMPARE(pane.m_editHex->GetFirstVisibleLine(), nFirst);
        QCOMPARE(PositionLine(IDC_RX_POSITION), CPanePosition::Text(nShown, nShown + 1, 3000));
    }

    void SelectionReportsReachThePanes() {
        ShowPage();
        // A report with both parameters 0, on a page without data, must still be answered with 1.
        QCOMPARE(m_pPage->SendMessage(WM_SEL_REPORT, 0, 0), LRESULT{1});
        Receive(Pattern(64));
        SelectReceived(3, 40);
        // The hex box shows the same bytes selected.
        std::int64_t nStart = 0;
        std::int64_t nEnd = 0;
        m_pPage->m_rxPane.m_editHex->GetSel(nStart, nEnd);
        QCOMPARE(CPaneLayout::HexToByte(nStart), 3u);
        QCOMPARE(CPaneLayout::HexToByte(nEnd), 40u);
        // A selection in the receive pane must leave the transmit pane's range alone.
        QCOMPARE(m_pPage->m_txPane.m_nSelEnd, 0u);
    }

    void ScrollingTheAsciiBoxScrollsTheHexBox_data() {
        QTest::addColumn<bool>("rx");
        QTest::newRow("receive pane") << true;
        QTest::newRow("transmit pane") << false;
    }
    void ScrollingTheAsciiBoxScrollsTheHexBox() {
        QFETCH(bool, rx);
        ShowPage();
        const QByteArray bytes = Pattern(480);
        // Received data needs the frame that sets the scroll range: before it, setValue(12) would
        // be cut to the old maximum. An import has filled its boxes by the time the click returns,
        // so it needs no wait.
        if (rx) {
            ReceiveShown(bytes);
        } else {
            Import(WriteFile(QStringLiteral("data.bin"), bytes));
        }
        const CDataPane& pane = rx ? m_pPage->m_rxPane : m_pPage->m_txPane;
        pane.m_editAscii->verticalScrollBar()->setValue(12);
        QCOMPARE(pane.m_editAscii->GetFirstVisibleLine(), 12);
        QCOMPARE(pane.m_editHex->GetFirstVisibleLine(), 12);
        const CDataPane& other = rx ? m_pPage->m_txPane : m_pPage->m_rxPane;
        QCOMPARE(other.m_editAscii->GetFirstVisibleLine(), 0);
    }

    // The hex box has no scroll bar, but the wheel over it scrolls it: the ASCII box follows.
    void WheelOverTheHexBoxScrollsTheAsciiBox() {
        ShowPage();
        ReceiveShown(Pattern(480));
        const CDataPane& pane = m_pPage->m_rxPane;
        pane.m_editAscii->verticalScrollBar()->setValue(0); // the new data brought it to the end
        QCOMPARE(pane.m_editHex->GetFirstVisibleLine(), 0);
        QWidget* pViewport = pane.m_editHex->viewport();
        const QPointF at(pViewport->width() / 2.0, pViewport->height() / 2.0);
        // One notch of a common mouse wheel is 120 units, and the negative sign scrolls down. The
        // event goes to the viewport, the widget that lies under the pointer in a scroll area.
        QWheelEvent wheel(at, pViewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(pViewport, &wheel);
        QVERIFY(pane.m_editHex->GetFirstVisibleLine() > 0);
        QCOMPARE(pane.m_editAscii->GetFirstVisibleLine(), pane.m_editHex->GetFirstVisibleLine());
    }

    void PaneBoxes_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("scrollBar");
        QTest::newRow("tx hex") << IDC_TX_HEX << "Data to Send (hex)" << false;
        QTest::newRow("tx ascii") << IDC_TX_ASCII << "Data to Send (ASCII)" << true;
        QTest::newRow("rx hex") << IDC_RX_HEX << "Data Received (hex)" << false;
        QTest::newRow("rx ascii") << IDC_RX_ASCII << "Data Received (ASCII)" << true;
    }
    void PaneBoxes() {
        QFETCH(int, id);
        QFETCH(QString, name);
        QFETCH(bool, scrollBar);
        ShowPage();
        auto* pEdit = Item<CSelEdit>(id);
        QAccessibleInterface* pInterface = QAccessible::queryAccessibleInterface(pEdit);
        QVERIFY(pInterface != nullptr);
        QCOMPARE(pInterface->text(QAccessible::Name), name);
        QCOMPARE(pEdit->verticalScrollBarPolicy(),
                 scrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        QCOMPARE(pEdit->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // Reachable by Tab, so that a keyboard user can select bytes in it.
        QCOMPARE(pEdit->focusPolicy(), Qt::StrongFocus);
        QVERIFY(m_pPage->m_rxPane.m_pFont && m_pPage->m_txPane.m_pFont);
        QCOMPARE(pEdit->font(), *m_pPage->m_txPane.m_pFont);
    }

    // The page's end closes both logs (and gives up the panes' data and fonts).
    void DestructionClosesTheLogs() {
        LogReceivedToRxLog();
        LogSentToTxLog();
        ShowPage();
        Receive("in");
        CByteBuffer sent = ToBuffer("out");
        // The page's log function is called directly, without a send through the host, so the
        // result depends on no link.
        m_pPage->LogTxData(&sent);
        QCOMPARE(OpenDescriptors(Path(QStringLiteral("rx.log"))), 1);
        QCOMPARE(OpenDescriptors(Path(QStringLiteral("tx.log"))), 1);
        // The page goes here rather than in cleanup(), so the test can still look at the
        // descriptors and files afterwards. The counts of 1 above make sure that there was
        // something to close.
        m_pPage.reset();
        QCOMPARE(OpenDescriptors(Path(QStringLiteral("rx.log"))), 0);
        QCOMPARE(OpenDescriptors(Path(QStringLiteral("tx.log"))), 0);
        QCOMPARE(ReadWholeFile(Path(QStringLiteral("rx.log"))), QByteArray("in"));
        QCOMPARE(ReadWholeFile(Path(QStringLiteral("tx.log"))), QByteArray("out"));
    }

    // The page's logs follow the settings: a path changed and changed back between two
    // deliveries is no change; a new path moves only its own direction.
    void LogsFollowTheSettings() {
        LogReceivedToRxLog();
        LogSentToTxLog();
        CByteBuffer one = ToBuffer("1");
        CByteBuffer two = ToBuffer("2");
        // The page is not shown in this test: logging needs only the settings and the bytes.
        m_pPage->LogRxData(&one);
        m_pPage->LogTxData(&one);
        // The detour lies between two deliveries, and the log sees only the path in force at the
        // next one. So elsewhere.log is not created, and rx.log is not started anew, which would
        // lose its first byte.
        g_settings.RxLogPath = Path(QStringLiteral("elsewhere.log")).toStdString();
        g_settings.RxLogPath = Path(QStringLiteral("rx.log")).toStdString();
        g_settings.TxLogPath = Path(QStringLiteral("tx2.log")).toStdString();
        m_pPage->LogRxData(&two);
        m_pPage->LogTxData(&two);
        QCOMPARE(ReadWholeFile(Path(QStringLiteral("rx.log"))), QByteArray("12"));
        QCOMPARE(ReadWholeFile(Path(QStringLiteral("tx.log"))), QByteArray("1"));
        QCOMPARE(ReadWholeFile(Path(QStringLiteral("tx2.log"))), QByteArray("2"));
        QVERIFY(!QFile::exists(Path(QStringLiteral("elsewhere.log"))));
    }

    // A log that cannot be opened or written says so in one box, after the delivery or send
    // that found it; the traffic goes on, and that log records nothing more until its path
    // changes. A path under a regular file, a folder and a full device fail also for root.
    void LogFailureIsReportedOnce_data() {
        QTest::addColumn<bool>("receive");
        QTest::addColumn<QString>("path"); // %D: the test's folder, %F: its full device
        QTest::addColumn<QString>("detail");
        for (const bool bReceive : {true, false}) {
            const char* pszWay = bReceive ? "receive" : "transmit";
            QTest::addRow("%s: a folder", pszWay)
                << bReceive << "%D"
                << "The file \"%D\" could not be opened: Is a directory.";
            QTest::addRow("%s: under a regular file", pszWay)
                << bReceive << "%D/plain/x.log"
                << "The file \"%D/plain/x.log\" could not be opened: Not a directory.";
            QTest::addRow("%s: missing folder", pszWay)
                << bReceive << "%D/none/x.log"
                << "The file \"%D/none/x.log\" could not be opened: No such file or directory.";
            QTest::addRow("%s: full disk", pszWay)
                << bReceive << "%F"
                << "Writing to \"%F\" failed: No space left on device.";
            QTest::addRow("%s: no name", pszWay) << bReceive << ""
                                                 << "No file name is set for it.";
        }
    }
    void LogFailureIsReportedOnce() {
        QFETCH(bool, receive);
        QFETCH(QString, path);
        QFETCH(QString, detail);
        if (path == "%F") {
            VEXLIN_SKIP_WITHOUT_FULL_DEVICE();
        }
        for (QString* pText : {&path, &detail}) {
            pText->replace(QStringLiteral("%D"), m_pDir->path());
            pText->replace(QStringLiteral("%F"), FullDevicePath());
        }
        QVERIFY(WriteWholeFile(Path(QStringLiteral("plain")), "old"));
        ShowPage();
        Import(WriteFile(QStringLiteral("out.bin"), "out"));
        (receive ? g_settings.LogRxFile : g_settings.LogTxFile) = 1;
        (receive ? g_settings.RxLogPath : g_settings.TxLogPath) = path.toStdString();
        const auto move = [&] {
            if (receive) {
                Receive("in");
            } else {
                Click(IDC_SEND_ALL);
            }
        };
        CMessageBoxAnswerer boxes;

        move();

        QTRY_COMPARE(boxes.Count(), 1);
        QCOMPARE(boxes.Last().text, receive ? QStringLiteral("Cannot write the receive log.")
                                            : QStringLiteral("Cannot write the transmit log."));
        QCOMPARE(boxes.Last().caption, QStringLiteral("Log File Error"));
        QCOMPARE(boxes.Last().icon, QMessageBox::Warning);
        QCOMPARE(boxes.Last().owner.data(), m_pPage.get());
        QCOMPARE(boxes.Last().detail, detail);

        // Once: a second delivery or send, then a marker that comes after any box it would give.
        move();
        bool bMarker = false;
        QTimer::singleShot(0, m_pPage.get(), [&bMarker] { bMarker = true; });
        QTRY_VERIFY(bMarker);
        QCOMPARE(boxes.Count(), 1);
        if (receive) {
            QCOMPARE(BufferBytes(m_pPage->m_rxPane.Data()), QByteArray("inin"));
        } else {
            QCOMPARE(m_pHost->m_sent, QList<QByteArray>({"out", "out"}));
        }

        // A working path records afresh, without a word.
        (receive ? g_settings.RxLogPath : g_settings.TxLogPath) =
            Path(QStringLiteral("good.log")).toStdString();
        move();
        QCOMPARE(ReadWholeFile(Path(QStringLiteral("good.log"))),
                 receive ? QByteArray("in") : QByteArray("out"));
        bMarker = false;
        QTimer::singleShot(0, m_pPage.get(), [&bMarker] { bMarker = true; });
        QTRY_VERIFY(bMarker);
        QCOMPARE(boxes.Count(), 1);
    }

    // One writer per file, by whatever name: two directions in one log, a log in the other's
    // timing file, or a log or timing file in the settings file would write over each other's
    // bytes. The writer that comes second to the file says so once, before it opens anything,
    // and records nothing; the first keeps all it records.
    void OneFileHasOneWriter_data() {
        QTest::addColumn<QString>("rxName"); // %S: the settings file
        QTest::addColumn<QString>("txName");
        QTest::addColumn<bool>("timing");
        QTest::addColumn<bool>("receiveFirst");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("detail"); // %D: the test's folder, %S: the settings file
        // name=bytes: the file holds them; name!bytes: it holds nothing of them
        QTest::addColumn<QStringList>("files");
        const QString rxRefused = QStringLiteral("Cannot write the receive log.");
        const QString txRefused = QStringLiteral("Cannot write the transmit log.");
        const QString timingRefused = QStringLiteral("Cannot write the timing file.");
        const auto taken = [](const char* pszFile, const char* pszRole) {
            return QStringLiteral("The file \"%1\" %2; one file cannot take both.")
                .arg(QString::fromUtf8(pszFile), QString::fromUtf8(pszRole));
        };
        const char* pszOther = "already records the other direction";
        QTest::newRow("sent first, the same name")
            << "both.log"
            << "both.log" << false << false << rxRefused << taken("%D/both.log", pszOther)
            << QStringList{"both.log=outout"};
        QTest::newRow("received first, the same name")
            << "both.log"
            << "both.log" << false << true << txRefused << taken("%D/both.log", pszOther)
            << QStringList{"both.log=inin"};
        QTest::newRow("sent first, another name")
            << "sub/../both.log"
            << "both.log" << false << false << rxRefused << taken("%D/sub/../both.log", pszOther)
            << QStringList{"both.log=outout"};
        QTest::newRow("transmit log named as the receive log's timing file")
            << "rx.log"
            << "rx.log.times.csv" << true << true << txRefused
            << taken("%D/rx.log.times.csv", "is the timing file of the receive log")
            << QStringList{"rx.log=inin", "rx.log.times.csv!out"};
        QTest::newRow("receive log named as the transmit log's timing file")
            << "tx.log.times.csv"
            << "tx.log" << true << false << rxRefused
            << taken("%D/tx.log.times.csv", "is the timing file of the transmit log")
            << QStringList{"tx.log=outout", "tx.log.times.csv!in"};
        QTest::newRow("receive log's timing file is the transmit log")
            << "rx.log"
            << "rx.log.times.csv" << true << false << timingRefused
            << taken("%D/rx.log.times.csv", "is the transmit log")
            << QStringList{"rx.log=inin", "rx.log.times.csv=outout"};
        QTest::newRow("receive log is the settings file")
            << "%S"
            << "tx.log" << false << false << rxRefused << taken("%S", "is the settings file")
            << QStringList{"tx.log=outout"};
        QTest::newRow("transmit log is the settings file, by a link")
            << "rx.log"
            << "settings.link" << false << true << txRefused
            << taken("%D/settings.link", "is the settings file") << QStringList{"rx.log=inin"};
        QTest::newRow("timing file is the settings file, by a link")
            << "conf"
            << "tx.log" << true << true << timingRefused
            << taken("%D/conf.times.csv", "is the settings file")
            << QStringList{"conf=inin", "tx.log=outout"};
    }
    void OneFileHasOneWriter() {
        QFETCH(QString, rxName);
        QFETCH(QString, txName);
        QFETCH(bool, timing);
        QFETCH(bool, receiveFirst);
        QFETCH(QString, text);
        QFETCH(QString, detail);
        QFETCH(QStringList, files);
        CSettingsApp app;
        const QString settingsFile = app.GetProfile()->FileName();
        const QByteArray settingsBefore = ReadWholeFile(settingsFile);
        QVERIFY(settingsBefore.contains("kept"));
        QVERIFY(QFile::link(settingsFile, Path(QStringLiteral("settings.link"))));
        QVERIFY(QFile::link(settingsFile, Path(QStringLiteral("conf.times.csv"))));
        QVERIFY(QDir(m_pDir->path()).mkdir(QStringLiteral("sub")));
        const auto resolve = [&](QString name) {
            name.replace(QStringLiteral("%D"), m_pDir->path());
            return name.replace(QStringLiteral("%S"), settingsFile);
        };
        ShowPage();
        Import(WriteFile(QStringLiteral("out.bin"), "out"));
        g_settings.LogRxFile = 1;
        g_settings.LogTxFile = 1;
        g_settings.Timing = timing ? 1 : 0;
        g_settings.RxLogPath = (rxName == "%S" ? settingsFile : Path(rxName)).toStdString();
        g_settings.TxLogPath = Path(txName).toStdString();
        const std::function<void()> receive = [this] { Receive("in"); };
        const std::function<void()> send = [this] { Click(IDC_SEND_ALL); };
        CMessageBoxAnswerer boxes;

        for (int nRound = 0; nRound < 2; ++nRound) {
            (receiveFirst ? receive : send)();
            (receiveFirst ? send : receive)();
        }
        bool bMarker = false;
        QTimer::singleShot(0, m_pPage.get(), [&bMarker] { bMarker = true; });
        QTRY_VERIFY(bMarker);

        QCOMPARE(boxes.Count(), 1);
        QCOMPARE(boxes.Last().text, text);
        QCOMPARE(boxes.Last().caption, QStringLiteral("Log File Error"));
        QCOMPARE(boxes.Last().detail, resolve(detail));
        for (const QString& entry : files) {
            const bool bHolds = entry.contains(u'=');
            const QString name = entry.section(bHolds ? u'=' : u'!', 0, 0);
            const QByteArray bytes = entry.section(bHolds ? u'=' : u'!', 1).toLatin1();
            const QByteArray held = ReadWholeFile(Path(name));
            QVERIFY2(bHolds ? held == bytes : !held.contains(bytes), qPrintable(entry));
        }
        QCOMPARE(ReadWholeFile(settingsFile), settingsBefore);
    }

    // A file the other direction has moved away from is free, even before that direction's
    // next delivery closes it.
    void LogTakesTheFileTheOtherDirectionLeft() {
        ShowPage();
        Import(WriteFile(QStringLiteral("out.bin"), "out"));
        g_settings.LogRxFile = 1;
        g_settings.LogTxFile = 1;
        g_settings.RxLogPath = Path(QStringLiteral("a.log")).toStdString();
        g_settings.TxLogPath = Path(QStringLiteral("tx.log")).toStdString();
        CMessageBoxAnswerer boxes;
        Receive("in");

        g_settings.RxLogPath = Path(QStringLiteral("b.log")).toStdString();
        g_settings.TxLogPath = Path(QStringLiteral("a.log")).toStdString();
        // The send comes while no delivery has followed the change of path, so the receive log may
        // still have a.log open. Whether the file is taken must be decided by the other
        // direction's present setting, not by what it has open.
        Click(IDC_SEND_ALL);
        Receive("in2");
        bool bMarker = false;
        QTimer::singleShot(0, m_pPage.get(), [&bMarker] { bMarker = true; });
        QTRY_VERIFY(bMarker);

        QCOMPARE(boxes.Texts(), QStringList());
        // The new owner starts the file afresh: the bytes of the first delivery are gone, and the
        // delivery after the send went to b.log alone.
        QCOMPARE(ReadWholeFile(Path(QStringLiteral("a.log"))), QByteArray("out"));
        QCOMPARE(ReadWholeFile(Path(QStringLiteral("b.log"))), QByteArray("in2"));
    }
};

VEXLIN_TEST_MAIN(TestPropPg4)
#include "tst_proppg4.moc"
