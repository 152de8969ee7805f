#include "support/testmain.h"

#include "mainwnd/loopback.h"
#include "mainwnd/sheetfixture.h"

#include "app/vexlinapp.h"
#include "resources/resource.h"
#include "support/fulldevice.h"
#include "support/programstore.h"
#include "support/testfiles.h"
#include "windowing/waitwindow.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <csignal>

#include <sys/stat.h>

namespace {

// Reads the whole store, not just the known names, so that a comparison also notices keys that
// were added or removed. Keys in a group come with its name, as in App Info/Machine.
QVariantMap StoredValues() {
    QSettings store = ProgramStore();
    QVariantMap values;
    for (const QString& key : store.allKeys()) {
        values.insert(key, store.value(key));
    }
    return values;
}

// Passed to the application in place of the real socket start, to make that step fail.
bool FailingSocketInit() {
    return false;
}

// Null until the main window is both set and visible, which makes it usable as the condition to
// wait for.
CPropSht* ShownMainWindow() {
    auto* pSheet = dynamic_cast<CPropSht*>(AfxGetMainWnd());
    return pSheet != nullptr && pSheet->isVisible() ? pSheet : nullptr;
}

// Runs the application; once its main window is shown, runs whileShown on it, notes the
// settings record and closes the window. Returns InitInstance's result.
BOOL RunApp(CVexlinApp& app, Settings& rSeen,
            const std::function<void(CPropSht&)>& whileShown = {}) {
    // Armed before InitInstance, because that call blocks until the callback has closed the
    // window.
    WhenTrue([] { return ShownMainWindow() != nullptr; },
             [&rSeen, whileShown] {
                 CPropSht* pSheet = ShownMainWindow();
                 if (whileShown) {
                     whileShown(*pSheet);
                 }
                 // Copied before the close, so it holds what start-up loaded together with the
                 // changes made by whileShown.
                 rSeen = g_settings;
                 pSheet->close();
             },
             "the main window was not shown");
    return app.InitInstance();
}

// What stands where the store's file belongs at start.
enum class ENotAFile { Folder, Pipe, LinkToFullDevice };

// Where the program is when the signal comes.
enum class EWhen {
    SendWaits,       // a send waits for the link, its wait window not shown yet
    SendWindowShown, // a send waits, its wait window shown
    BoxOpen,         // a message box is open
};

// The wait window of the send under way, once it is there (and shown, if bShown).
CWaitWindow* SendWaitWindow(bool bShown) {
    for (QWidget* pWindow : QApplication::topLevelWidgets()) {
        auto* pWait = qobject_cast<CWaitWindow*>(pWindow);
        if (pWait != nullptr && pWait->windowTitle() == QStringLiteral("Sending") &&
            (!bShown || pWait->isVisible())) {
            return pWait;
        }
    }
    return nullptr;
}

// What the signal does now: its handler.
void (*SignalHandler(int nSignal))(int) {
    struct sigaction action {};
    ::sigaction(nSignal, nullptr, &action);
    return action.sa_handler;
}

// A page of the program's own main window, among the window's children.
template <class TPage> TPage& PageOf(CPropSht& sheet) {
    auto* pPage = sheet.findChild<TPage*>();
    Q_ASSERT(pPage != nullptr);
    return *pPage;
}

void SetMachineEdit(CPropSht& sheet, const QString& text) {
    auto* pEdit = qobject_cast<QLineEdit*>(PageOf<CPropPg5>(sheet).GetDlgItem(IDC_MACHINE));
    QVERIFY(pEdit != nullptr);
    pEdit->setText(text);
}

} // namespace

Q_DECLARE_METATYPE(ENotAFile)
Q_DECLARE_METATYPE(EWhen)

// Start-up, settings and shutdown: the socket layer first, then the eight persisted values from
// the per-user store, the main window run modally, and nothing written on the way out.
class TestVexlinApp : public QObject, public CCleanStartTest {
    Q_OBJECT

private slots:
    void init() {
        StartClean();
        // The record outlives a test, so values from the one before would otherwise pass for
        // loaded ones.
        g_settings = Settings{};
    }
    void cleanup() { StopAnswering(); }

    void firstRunDefaults() {
        CVexlinApp app;
        Settings seen;

        QCOMPARE(RunApp(app, seen), FALSE);

        QCOMPARE(seen.Machine, std::string());
        QCOMPARE(seen.Port, std::string());
        QCOMPARE(seen.RxLogPath, std::string());
        QCOMPARE(seen.TxLogPath, std::string());
        QCOMPARE(seen.LogRxFile, 0);
        QCOMPARE(seen.LogTxFile, 0);
        QCOMPARE(seen.LogRxView, 1);
        QCOMPARE(seen.LogTxView, 1);
        QCOMPARE(seen.ConnectionType, static_cast<int>(ID_CONNECT_TCP_ACTIVE));
        QCOMPARE(Boxes().Count(), 0);
        QCOMPARE(AfxGetMainWnd(), nullptr);
        // A first run does not write its defaults to the store either.
        QVERIFY(StoredValues().isEmpty());
    }

    void storedValues_data() {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QStringList>("strings"); // Machine, Port, Rx Log, Tx Log
        QTest::addColumn<QList<int>>("switches"); // LogRx File, LogTx File, LogRx View, LogTx View

        QTest::newRow("all stored")
            << QVariantMap{{"Machine", "device-7"},   {"Port", "5020"},  {"Rx Log", "/tmp/rx.bin"},
                           {"Tx Log", "/tmp/tx.bin"}, {"LogRx File", 1}, {"LogTx File", 1},
                           {"LogRx View", 0},         {"LogTx View", 0}}
            << QStringList{"device-7", "5020", "/tmp/rx.bin", "/tmp/tx.bin"}
            << QList<int>{1, 1, 0, 0};
        // The default of this switch is 1, so the row shows that a stored 0 is not taken for a
        // missing value.
        QTest::newRow("a stored 0 stays 0")
            << QVariantMap{{"LogRx View", 0}} << QStringList{"", "", "", ""}
            << QList<int>{0, 0, 0, 1};
        // The two switches have different defaults, 1 and 0, so a plain conversion of bad text to
        // 0 would fail here.
        QTest::newRow("not a number gives the default")
            << QVariantMap{{"LogRx View", "abc"}, {"LogTx File", "x"}}
            << QStringList{"", "", "", ""} << QList<int>{0, 0, 1, 1};
        // The 2 is not reduced to 1, and the port stays text, with its leading blank and its
        // letters.
        QTest::newRow("other switch values as stored")
            << QVariantMap{{"LogRx File", 2}, {"Port", " 80abc"}}
            << QStringList{"", " 80abc", "", ""} << QList<int>{2, 0, 1, 1};
    }
    void storedValues() {
        QFETCH(QVariantMap, stored);
        QFETCH(QStringList, strings);
        QFETCH(QList<int>, switches);
        {
            // The inner scope destroys the QSettings object, which writes pending changes, before
            // the application starts.
            QSettings store = ProgramStore();
            store.beginGroup(QStringLiteral("App Info"));
            for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
                store.setValue(it.key(), it.value());
            }
        }
        CVexlinApp app;
        Settings seen;

        QCOMPARE(RunApp(app, seen), FALSE);

        QCOMPARE(QString::fromStdString(seen.Machine), strings[0]);
        QCOMPARE(QString::fromStdString(seen.Port), strings[1]);
        QCOMPARE(QString::fromStdString(seen.RxLogPath), strings[2]);
        QCOMPARE(QString::fromStdString(seen.TxLogPath), strings[3]);
        // The extra parentheses keep the commas in the braces from splitting the macro's
        // arguments.
        QCOMPARE((QList<int>{seen.LogRxFile, seen.LogTxFile, seen.LogRxView, seen.LogTxView}),
                 switches);
    }

    // The numbers stored as text: "Rx View Bytes" gives the receive window (1..268435456,
    // else 500), "Conversation MiB" the Conversation page's Keep (1..1024, else 64) and "Split
    // After" its split after (0..60000 ms, else 20). A value that is not a number or lies
    // outside its range gives the default.
    void storedNumbers_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored"); // invalid: not stored
        QTest::addColumn<int>("value");
        QTest::newRow("window not stored") << "Rx View Bytes" << QVariant() << 500;
        QTest::newRow("window 5120") << "Rx View Bytes" << QVariant(5120) << 5120;
        QTest::newRow("window the largest") << "Rx View Bytes" << QVariant(268435456) << 268435456;
        QTest::newRow("window the smallest") << "Rx View Bytes" << QVariant(1) << 1;
        QTest::newRow("window zero") << "Rx View Bytes" << QVariant(0) << 500;
        QTest::newRow("window negative") << "Rx View Bytes" << QVariant(-7) << 500;
        QTest::newRow("window one past the largest")
            << "Rx View Bytes" << QVariant(268435457) << 500;
        QTest::newRow("window not a number")
            << "Rx View Bytes" << QVariant(QStringLiteral("lots")) << 500;
        QTest::newRow("keep not stored") << "Conversation MiB" << QVariant() << 64;
        QTest::newRow("keep the smallest") << "Conversation MiB" << QVariant(1) << 1;
        QTest::newRow("keep the largest") << "Conversation MiB" << QVariant(1024) << 1024;
        QTest::newRow("keep zero") << "Conversation MiB" << QVariant(0) << 64;
        QTest::newRow("keep one past the largest") << "Conversation MiB" << QVariant(1025) << 64;
        QTest::newRow("split not stored") << "Split After" << QVariant() << 20;
        QTest::newRow("split zero") << "Split After" << QVariant(0) << 0;
        QTest::newRow("split the largest") << "Split After" << QVariant(60000) << 60000;
        QTest::newRow("split one past the largest") << "Split After" << QVariant(60001) << 20;
        QTest::newRow("split negative") << "Split After" << QVariant(-1) << 20;
        QTest::newRow("split not a number")
            << "Split After" << QVariant(QStringLiteral("soon")) << 20;
    }
    void storedNumbers() {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(int, value);
        if (stored.isValid()) {
            ProgramStore().setValue(QStringLiteral("App Info/") + key, stored);
        }
        CVexlinApp app;
        Settings seen;
        QCOMPARE(RunApp(app, seen), FALSE);
        const int nSeen = key == "Rx View Bytes"      ? seen.RxViewBytes
                          : key == "Conversation MiB" ? seen.ConversationMiB
                                                      : seen.SplitAfterMs;
        QCOMPARE(nSeen, value);
    }

    void nothingWrittenAtExit() {
        {
            QSettings store = ProgramStore();
            store.setValue("App Info/Machine", "stored-host");
            store.setValue("App Info/LogRx View", 0);
        }
        const QVariantMap before = StoredValues();
        CVexlinApp app;
        Settings seen;

        // Changes an edit on the page as well as the record itself, since either could be what a
        // save at exit would take.
        RunApp(app, seen, [](CPropSht& sheet) {
            SetMachineEdit(sheet, QStringLiteral("changed-host"));
            g_settings.LogRxView = 1;
            g_settings.TxLogPath = "/tmp/changed";
        });

        QCOMPARE(StoredValues(), before);
    }

    // Update Registry keeps what the page showed then; a later edit lives only for the run.
    void nextRunStartsFromTheLastUpdate() {
        {
            // The scope ends the first application before the second one is built.
            CVexlinApp app;
            Settings seen;
            RunApp(app, seen, [](CPropSht& sheet) {
                SetMachineEdit(sheet, QStringLiteral("first"));
                SendCommand(sheet, ID_UPDATE_REGISTRY);
                SetMachineEdit(sheet, QStringLiteral("second"));
            });
        }
        // Without this the second run could show a value left in memory and not the one from the
        // store.
        g_settings = Settings{};
        CVexlinApp app;
        Settings seen;

        RunApp(app, seen);

        QCOMPARE(seen.Machine, std::string("first"));
    }

    void exitEndsTheRun() {
        CVexlinApp app;
        bool bClosedByExit = false;
        // Does not use RunApp, which closes the window itself and would hide whether the command
        // did.
        WhenTrue([] { return ShownMainWindow() != nullptr; },
                 [&bClosedByExit] {
                     CPropSht* pSheet = ShownMainWindow();
                     SendCommand(*pSheet, ID_APP_EXIT);
                     // Noted inside the callback, because the main window is no longer set once
                     // InitInstance has returned.
                     bClosedByExit = !pSheet->isVisible();
                 });

        QCOMPARE(app.InitInstance(), FALSE);

        QVERIFY(bClosedByExit);
        QCOMPARE(Boxes().Count(), 0);
        QCOMPARE(AfxGetMainWnd(), nullptr);
    }

    void storeThatIsNotAFileStartsWithDefaults_data() {
        QTest::addColumn<ENotAFile>("what");
        QTest::newRow("a folder") << ENotAFile::Folder;
        QTest::newRow("a named pipe") << ENotAFile::Pipe;
        QTest::newRow("a link to a full device") << ENotAFile::LinkToFullDevice;
    }
    // The store's file is not opened at all (a named pipe would keep the start waiting for ever,
    // with no window): the window comes up with the defaults and one box says so.
    void storeThatIsNotAFileStartsWithDefaults() {
        QFETCH(ENotAFile, what);
        if (what == ENotAFile::LinkToFullDevice) {
            VEXLIN_SKIP_WITHOUT_FULL_DEVICE();
        }
        ProgramStore().setValue("App Info/Machine", "stored-host");
        const QString strFile = ProgramStore().fileName();
        const QByteArray file = QFile::encodeName(strFile);
        QVERIFY(QFile::remove(strFile));
        const auto unblock = qScopeGuard([&strFile] {
            QFile::remove(strFile);
            QDir().rmdir(strFile);
        });
        QVERIFY(what != ENotAFile::Folder || QDir().mkpath(strFile));
        QVERIFY(what != ENotAFile::Pipe || ::mkfifo(file.constData(), 0600) == 0);
        QVERIFY(what != ENotAFile::LinkToFullDevice || QFile::link(FullDevicePath(), strFile));
        CVexlinApp app;
        Settings seen;
        bool bOwnedByTheWindow = false;
        WhenTrue([this] { return ShownMainWindow() != nullptr && Boxes().Count() == 1; },
                 [&] {
                     bOwnedByTheWindow = Boxes().Last().owner == ShownMainWindow();
                     seen = g_settings;
                     ShownMainWindow()->close();
                 },
                 "the main window and its box were not shown");

        QCOMPARE(app.InitInstance(), FALSE);

        QCOMPARE(seen.Machine, std::string());
        QCOMPARE(Boxes().Count(), 1);
        QCOMPARE(Boxes().Last().text,
                 QStringLiteral("The settings file \"%1\" is not a regular file; Vexlin starts "
                                "with its default settings.")
                     .arg(strFile));
        QCOMPARE(Boxes().Last().caption, QStringLiteral("Vexlin"));
        QCOMPARE(Boxes().Last().icon, QMessageBox::Warning);
        QVERIFY(bOwnedByTheWindow);
    }

    void signalEndsTheRunInOrder_data() {
        QTest::addColumn<int>("nSignal");
        QTest::addColumn<EWhen>("when");
        for (const auto& [nSignal, pszName] : {std::pair{SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}}) {
            QTest::addRow("%s while a send waits", pszName) << nSignal << EWhen::SendWaits;
            QTest::addRow("%s while a send shows its wait window", pszName)
                << nSignal << EWhen::SendWindowShown;
            QTest::addRow("%s while a box is open", pszName) << nSignal << EWhen::BoxOpen;
        }
    }
    // A real signal to the process while a nested loop runs, to a peer that has stopped reading:
    // the send ends as Cancel ends it, its log holds exactly the bytes that the link took, the
    // link closes, and the run ends; the signal then does what it did before.
    void signalEndsTheRunInOrder() {
        QFETCH(int, nSignal);
        QFETCH(EWhen, when);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString strTxLog = folder.filePath(QStringLiteral("tx.log"));
        const CFd listener = ListenOnLoopback();
        QVERIFY(listener.IsValid());
        {
            QSettings store = ProgramStore();
            store.beginGroup(QStringLiteral("App Info"));
            store.setValue("Machine", "127.0.0.1");
            store.setValue("Port", QString::number(LocalPort(listener.Get())));
            store.setValue("Tx Log", strTxLog);
            store.setValue("LogTx File", 1);
        }
        const QByteArray data = Pattern(64 * 1024 * 1024);
        CFd peer;
        if (when == EWhen::BoxOpen) {
            Boxes().Hold();
            WhenBoxShown(QStringLiteral("Connected to remote system"),
                         [nSignal] { std::raise(nSignal); });
        } else {
            WhenTrue([when] { return SendWaitWindow(when == EWhen::SendWindowShown) != nullptr; },
                     [nSignal] { std::raise(nSignal); }, "the send did not wait");
        }
        WhenTrue([] { return ShownMainWindow() != nullptr; },
                 [&] {
                     CPropSht& sheet = *ShownMainWindow();
                     SendCommand(sheet, ID_SYSTEM_CONNECT);
                     peer = AcceptCaller(listener.Get());
                     if (when == EWhen::BoxOpen || !sheet.isVisible()) {
                         return;
                     }
                     QVERIFY(sheet.SetActivePage(1));
                     auto& page = PageOf<CPropPg4>(sheet);
                     CByteBuffer buffer = ToBuffer(data);
                     QVERIFY(page.m_txPane.AddData(&buffer, nullptr));
                     qobject_cast<QAbstractButton*>(page.GetDlgItem(IDC_SEND_ALL))->click();
                 });
        const auto pTermBefore = SignalHandler(SIGTERM);
        const auto pHangUpBefore = SignalHandler(SIGHUP);
        CVexlinApp app;

        QCOMPARE(app.InitInstance(), FALSE);

        QCOMPARE(AfxGetMainWnd(), nullptr);
        QVERIFY(SignalHandler(SIGTERM) == pTermBefore);
        QVERIFY(SignalHandler(SIGHUP) == pHangUpBefore);
        QVERIFY(peer.IsValid());
        // The peer reads again: it gets what the link took, then the end of the stream.
        const QByteArray received = ReadUpTo(peer.Get(), data.size());
        QVERIFY(SeesEndOfStream(peer.Get()));
        if (when == EWhen::BoxOpen) {
            QCOMPARE(Boxes().Texts(), QStringList{"Connected to remote system"});
            QCOMPARE(received, QByteArray());
            return;
        }
        QVERIFY(received.size() > 0);
        QVERIFY(received.size() < data.size());
        QVERIFY(received == data.left(received.size()));
        QVERIFY(ReadWholeFile(strTxLog) == received);
        QCOMPARE(OpenDescriptors(strTxLog), 0);
    }

    void socketInitFailure() {
        // If start-up went on to load the settings after the failure, this name would turn up in
        // g_settings.
        ProgramStore().setValue("App Info/Machine", "stored-host");
        CVexlinApp app(&FailingSocketInit);

        QCOMPARE(app.InitInstance(), FALSE);

        // InitInstance returns FALSE after a normal run too, so it is the message box that tells
        // the failure apart.
        QCOMPARE(Boxes().Count(), 1);
        QCOMPARE(Boxes().Last().text, QStringLiteral("Windows sockets initialization failed."));
        QCOMPARE(Boxes().Last().caption, QStringLiteral("Vexlin"));
        QCOMPARE(Boxes().Last().icon, QMessageBox::Warning);
        QCOMPARE(Boxes().Last().buttonCount, 1);
        // Neither the settings nor the window were touched.
        QCOMPARE(g_settings.Machine, std::string());
        QCOMPARE(AfxGetMainWnd(), nullptr);
    }
};

VEXLIN_TEST_MAIN(TestVexlinApp)
#include "tst_vexlinapp.moc"
