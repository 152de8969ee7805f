#include "support/testmain.h"

#include "mainwnd/sheetfixture.h"

#include "resources/resource.h"
#include "support/filedialoganswerer.h"
#include "support/settingsapp.h"
#include "support/testfiles.h"

#include <QAbstractButton>
#include <QFile>
#include <QMenuBar>
#include <QTemporaryDir>

namespace {

// Looks only under the top-level menu whose text is exactly "&Data", so an item of the same name
// elsewhere is not found. The match includes ampersands and dots; nullptr means there is no such
// item.
QAction* DataMenuItem(QMenuBar* pBar, const QString& text) {
    for (QAction* pTop : pBar->actions()) {
        if (pTop->text() != QStringLiteral("&Data")) {
            continue;
        }
        for (QAction* pItem : pTop->menu()->actions()) {
            if (pItem->text() == text) {
                return pItem;
            }
        }
    }
    return nullptr;
}

// Both must equal the menu texts character for character. emptyPaneIsRefused also compares with
// kSaveTx to tell the two commands apart.
const QString kSaveTx = QStringLiteral("Save Data to &Send As...");
const QString kSaveRx = QStringLiteral("Save &Received Data As...");

// Every byte value, then line ends of both kinds and a zero: what a text-mode write would alter.
QByteArray AwkwardBytes() {
    // The length 6 is given because the literal holds a zero: without it QByteArray would stop
    // there and take only the first 4 bytes.
    return SteppedBytes(256) + QByteArray("\r\n\n\r\0\x1a", 6);
}

} // namespace

// The Data menu's save items, driven through the real menu, file dialog and message boxes, with
// real files in a temporary folder.
class TestDataMenu : public QObject, public CSheetTest {
    Q_OBJECT

private:
    [[nodiscard]] QString Path(const QString& name) const { return Folder().filePath(name); }
    // Received bytes go in through the page's own handler, bytes to send straight into the pane. A
    // failed QVERIFY here returns from Fill alone: the test counts as failed, but its body runs
    // on.
    void Fill(bool bReceived, const QByteArray& bytes) {
        CByteBuffer buffer = ToBuffer(bytes);
        CPropPg4& page = Sheet().TestDataPage();
        if (bReceived) {
            page.OnDataReceived(&buffer);
        } else {
            QVERIFY(page.m_txPane.AddData(&buffer, nullptr));
        }
    }
    // The menu tests look at the results straight after this returns, so they rely on the command,
    // its dialog and its boxes being finished inside trigger().
    void Trigger(const QString& item) {
        QAction* pAction = DataMenuItem(Sheet().m_pMenuBar, item);
        QVERIFY(pAction != nullptr);
        pAction->trigger();
    }

private slots:
    // Qt Test runs init and cleanup around each data row as well, not just around each test
    // function.
    void init() { ShowSheetWithFolder(); }
    void cleanup() { CloseSheet(); }

    void savesThePaneBytesRaw_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("received");
        QTest::addColumn<QString>("caption");
        QTest::newRow("to send") << kSaveTx << false << "Save Data to Send As";
        QTest::newRow("received") << kSaveRx << true << "Save Received Data As";
    }
    void savesThePaneBytesRaw() {
        QFETCH(QString, item);
        QFETCH(bool, received);
        QFETCH(QString, caption);
        const QByteArray bytes = AwkwardBytes();
        Fill(received, bytes);
        // The other pane holds something else, so that saving the wrong one shows.
        Fill(!received, QByteArray("other"));
        const QString path = Path(QStringLiteral("saved.bin"));
        CFileDialogAnswerer dialogs({path});

        Trigger(item);

        QCOMPARE(dialogs.Seen().size(), 1);
        QCOMPARE(dialogs.Seen()[0].acceptMode, QFileDialog::AcceptSave);
        QCOMPARE(dialogs.Seen()[0].filters, QStringList{"All Files (*)"});
        QCOMPARE(dialogs.Seen()[0].pOwner, static_cast<QWidget*>(&Sheet()));
        QCOMPARE(dialogs.Seen()[0].caption, caption);
        QCOMPARE(ReadWholeFile(path), bytes);
        QCOMPARE(Boxes().Count(), 0);
    }

    // The pane as it is now: the received pane keeps only its newest bytes once shown.
    void savesWhatTheReceivedPaneHoldsNow() {
        QVERIFY(Sheet().SetActivePage(1));
        Fill(true, SteppedBytes(700, 1));
        const QByteArray held = BufferBytes(Sheet().TestDataPage().m_rxPane.Data());
        QVERIFY(held.size() < 700);
        QVERIFY(!held.isEmpty());
        const QString path = Path(QStringLiteral("rx.bin"));
        CFileDialogAnswerer dialogs({path});

        Trigger(kSaveRx);

        QCOMPARE(ReadWholeFile(path), held);
        // The box says that the file holds less than came.
        CheckLastBox(QStringLiteral("Saved %1 bytes to \"%2\".").arg(held.size()).arg(path),
                     QStringLiteral("Save Data"), QMessageBox::Information);
        QCOMPARE(Boxes().Count(), 1);
        QCOMPARE(Boxes().Last().detail,
                 QStringLiteral("The receive pane keeps the last %1 of 700 bytes received; Keep "
                                "last sets how many.")
                     .arg(held.size()));
    }

    void emptyPaneIsRefused_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("otherHasData");
        QTest::newRow("to send, nothing anywhere") << kSaveTx << false;
        QTest::newRow("received, nothing anywhere") << kSaveRx << false;
        QTest::newRow("to send, received has data") << kSaveTx << true;
        QTest::newRow("received, to send has data") << kSaveRx << true;
    }
    void emptyPaneIsRefused() {
        QFETCH(QString, item);
        QFETCH(bool, otherHasData);
        if (otherHasData) {
            // Fills the pane that the command does not save: for kSaveTx the comparison is true
            // and the bytes go to the received pane, for kSaveRx it is false and they go to the
            // pane to send.
            Fill(item == kSaveTx, QByteArray("abc"));
        }
        CFileDialogAnswerer dialogs({Path(QStringLiteral("never.bin"))});

        Trigger(item);

        CheckLastBox(QStringLiteral("There is no data to save."), QStringLiteral("Save Data"),
                     QMessageBox::Warning);
        QCOMPARE(Boxes().Count(), 1);
        QVERIFY(dialogs.Seen().isEmpty());
        QVERIFY(!QFile::exists(Path(QStringLiteral("never.bin"))));
    }

    void cancelledDialogWritesNothing() {
        Fill(false, QByteArray("abc"));
        // A null string as the answer plays the user who cancels.
        CFileDialogAnswerer dialogs({QString()});

        Trigger(kSaveTx);

        QCOMPARE(dialogs.Seen().size(), 1);
        QCOMPARE(Boxes().Count(), 0);
        QVERIFY(QDir(Folder().path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    }

    // Tests run as root, who may write anywhere: a path below a regular file fails for anyone.
    void unwritablePathIsReported() {
        Fill(false, QByteArray("abc"));
        const QString blocker = Path(QStringLiteral("plain-file"));
        QVERIFY(WriteWholeFile(blocker, QByteArray("x")));
        const QString path = blocker + QStringLiteral("/saved.bin");
        CFileDialogAnswerer dialogs({path});

        Trigger(kSaveTx);

        QCOMPARE(dialogs.Seen().size(), 1);
        QCOMPARE(Boxes().Count(), 1);
        QCOMPARE(Boxes().Last().caption, QStringLiteral("Save Data"));
        QCOMPARE(Boxes().Last().icon, QMessageBox::Warning);
        QCOMPARE(Boxes().Last().owner.data(), static_cast<QWidget*>(&Sheet()));
        const QString text = Boxes().Last().text;
        QVERIFY2(text.contains(QStringLiteral("\"%1\"").arg(path)), qPrintable(text));
        // The reason is the system's, after the path.
        QVERIFY2(text.section(QLatin1Char('\n'), -1).trimmed().size() > 0, qPrintable(text));
        QCOMPARE(ReadWholeFile(blocker), QByteArray("x"));
    }

    // A save onto a file that the window writes would put another file where a log goes on
    // writing (its bytes then land in no file) or replace the settings: it is refused before
    // anything is written, by whatever name, also for a log that opens its file only at its
    // next record. The file stays, and the log goes on in it.
    void saveOntoAFileTheWindowWritesIsRefused_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("target"); // %S: the settings file
        QTest::addColumn<QString>("role");
        QTest::newRow("received onto the receive log") << kSaveRx << "rx.log"
                                                       << "receive log";
        QTest::newRow("to send onto the receive log") << kSaveTx << "rx.log"
                                                      << "receive log";
        QTest::newRow("received onto the transmit log") << kSaveRx << "tx.log"
                                                        << "transmit log";
        QTest::newRow("received onto the receive log by a hard link") << kSaveRx << "hard.link"
                                                                      << "receive log";
        QTest::newRow("received onto the receive log's timing file")
            << kSaveRx << "rx.log.times.csv"
            << "timing file of the receive log";
        QTest::newRow("to send onto the transmit log's timing file")
            << kSaveTx << "tx.log.times.csv"
            << "timing file of the transmit log";
        QTest::newRow("to send onto the log the transmit log opens next") << kSaveTx << "next.log"
                                                                          << "transmit log";
        QTest::newRow("received onto the settings file") << kSaveRx << "%S"
                                                         << "settings file";
    }
    void saveOntoAFileTheWindowWritesIsRefused() {
        QFETCH(QString, item);
        QFETCH(QString, target);
        QFETCH(QString, role);
        const CSettingsApp app;
        const QString path = target == "%S" ? app.GetProfile()->FileName() : Path(target);
        g_settings.RxLogPath = Path(QStringLiteral("rx.log")).toStdString();
        g_settings.TxLogPath = Path(QStringLiteral("tx.log")).toStdString();
        g_settings.LogRxFile = 1;
        g_settings.LogTxFile = 1;
        g_settings.Timing = 1;
        CPropPg4& page = Sheet().TestDataPage();
        Fill(true, QByteArray("in"));
        Fill(false, QByteArray("to send"));
        page.RecordSent(ToBuffer("out"), 3);
        QVERIFY(QFile::link(Path(QStringLiteral("rx.log")), Path(QStringLiteral("hard.link"))));
        if (target == "next.log") {
            g_settings.TxLogPath = Path(target).toStdString();
        }
        const QByteArray before = ReadWholeFile(path);
        const QString text = QStringLiteral("The data could not be saved to \"%1\".\n\nThe file "
                                            "\"%1\" is the %2; one file cannot take both.")
                                 .arg(path, role);
        CFileDialogAnswerer dialogs({path});
        // The user confirms in the dialog that the file that is there may be replaced.
        Boxes().Hold();
        if (QFile::exists(path)) {
            WhenShown<QMessageBox>(
                [](QMessageBox* pBox) { pBox->button(QMessageBox::Yes)->click(); },
                [](QMessageBox* pBox) { return pBox->button(QMessageBox::Yes); });
        }
        WhenBoxShown(text, [this] { Boxes().Release(); });

        Trigger(item);

        QCOMPARE(dialogs.Seen().size(), 1);
        CheckLastBox(text, QStringLiteral("Save Data"), QMessageBox::Warning);
        QCOMPARE(ReadWholeFile(path), before);
        Fill(true, QByteArray("more"));
        QCOMPARE(ReadWholeFile(Path(QStringLiteral("rx.log"))), QByteArray("inmore"));
    }

    // Ctrl+S is Save Received Data As, from anywhere in the window.
    void ctrlSSavesTheReceivedData() {
        // Both panes hold data, so the file's content tells which one the shortcut saved.
        Fill(true, QByteArray("received"));
        Fill(false, QByteArray("to send"));
        const QString path = Path(QStringLiteral("ctrl-s.bin"));
        CFileDialogAnswerer dialogs({path});
        Sheet().activateWindow();
        // Qt matches a window's shortcuts only while that window is active, so the key press has
        // to wait for this.
        QVERIFY(QTest::qWaitForWindowActive(&Sheet()));

        QTest::keyClick(Sheet().ConnectSettingsPage().GetDlgItem(IDC_MACHINE), Qt::Key_S,
                        Qt::ControlModifier);

        QTRY_COMPARE(dialogs.Seen().size(), 1);
        QTRY_COMPARE(ReadWholeFile(path), QByteArray("received"));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc output is included below it, where
// the class is complete.
VEXLIN_TEST_MAIN(TestDataMenu)
#include "tst_datamenu.moc"
