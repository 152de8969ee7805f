#pragma once

// What the main window's tests share: a main window whose receive deliveries can be seen, its
// link to a loopback peer, and ways to act while a modal box or dialog is open (from timers,
// which run inside its nested event loop).

#include "mainwnd/propsht.h"

#include "common/bytebuffer.h"
#include "common/messages.h"
#include "common/settings.h"
#include "mainwnd/loopback.h"
#include "support/msgboxanswerer.h"
#include "support/testbytes.h"
#include "windowing/wnd.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>

// The main window, also keeping every delivery that its receive pump hands to the Test Data page.
class CObservedSheet : public CPropSht {
public:
    using CPropSht::m_pCommObject;
    using CPropSht::m_pMenuBar;
    QList<QByteArray> m_deliveries;

    [[nodiscard]] QByteArray Received() const { return m_deliveries.join(); }
    [[nodiscard]] QString Title() const { return windowTitle(); }
    [[nodiscard]] CPropPg4& TestDataPage() { return m_testDataPage; }
    [[nodiscard]] CPropPg5& ConnectSettingsPage() { return m_connectSettingsPage; }
    // The tabs the pages show in, in the order the user sees them.
    [[nodiscard]] QTabWidget* Tabs() const { return findChild<QTabWidget*>(); }

protected:
    void DeliverReceived(CByteBuffer* pData) override {
        m_deliveries.append(BufferBytes(pData));
        CPropSht::DeliverReceived(pData);
    }
};

// The settings a first run starts with.
inline Settings FirstRunSettings() {
    Settings settings;
    settings.LogRxView = 1;
    settings.LogTxView = 1;
    return settings;
}

// The main window as the program shows it: initialised, on screen, and the window that channels
// notify.
inline std::unique_ptr<CObservedSheet>
ShowMainWindow(const Settings& settings = FirstRunSettings()) {
    g_settings = settings;
    auto pSheet = std::make_unique<CObservedSheet>();
    AfxSetMainWnd(pSheet.get());
    pSheet->Create();
    pSheet->show();
    return pSheet;
}

// What a test class of the main window starts each test from: a box answerer that watches from
// before the window exists, and the shown window. Its init slot calls ShowSheet, its cleanup slot
// CloseSheet (the window goes first, so that the answerer sees every box to the end).
class CSheetTest {
protected:
    void ShowSheet() {
        m_pAnswerer = std::make_unique<CMessageBoxAnswerer>();
        m_pSheet = ShowMainWindow();
    }
    void CloseSheet() {
        m_pSheet.reset();
        m_pAnswerer.reset();
        m_pFolder.reset();
    }
    // ShowSheet with a fresh temporary folder for the test's files, removed by CloseSheet.
    void ShowSheetWithFolder() {
        m_pFolder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_pFolder->isValid());
        ShowSheet();
    }
    [[nodiscard]] const QTemporaryDir& Folder() const { return *m_pFolder; }
    [[nodiscard]] CObservedSheet& Sheet() { return *m_pSheet; }
    [[nodiscard]] CMessageBoxAnswerer& Boxes() { return *m_pAnswerer; }
    // The last box showed this text, caption and icon, was owned by the window and had one
    // button.
    void CheckLastBox(const QString& text, const QString& caption, QMessageBox::Icon icon) {
        QVERIFY(Boxes().Count() > 0);
        QCOMPARE(Boxes().Last().text, text);
        QCOMPARE(Boxes().Last().caption, caption);
        QCOMPARE(Boxes().Last().icon, icon);
        QCOMPARE(Boxes().Last().owner.data(), static_cast<QWidget*>(m_pSheet.get()));
        QCOMPARE(Boxes().Last().buttonCount, 1);
    }

    std::unique_ptr<CObservedSheet> m_pSheet;
    std::unique_ptr<CMessageBoxAnswerer> m_pAnswerer;
    std::unique_ptr<QTemporaryDir> m_pFolder;
};

// Ways to close the main window: the platform's close request (QWindow::close; the window
// manager's close box comes the same way, but Qt drops that one while a modal window blocks the
// window, which the system test of a stalled send covers under X11), and File > Exit from the
// menu bar (which needs an application object).
enum class ECloseBy { WindowClose, FileExit };
Q_DECLARE_METATYPE(ECloseBy)

inline void AskToClose(CObservedSheet& rSheet, ECloseBy eBy) {
    if (eBy == ECloseBy::WindowClose) {
        rSheet.windowHandle()->close();
        return;
    }
    for (QAction* pTop : rSheet.m_pMenuBar->actions()) {
        for (QAction* pItem : pTop->menu()->actions()) {
            if (pItem->data().toUInt() == ID_APP_EXIT) {
                pItem->trigger();
            }
        }
    }
}

// Closes whatever modal window is open, once a moment, until none is: a failed test must not
// leave the code under test waiting in a box for ever.
inline void CloseModalsUntilNone() {
    auto* pTimer = new QTimer(qApp);
    pTimer->setInterval(5);
    QObject::connect(pTimer, &QTimer::timeout, pTimer, [pTimer] {
        if (QWidget* pModal = QApplication::activeModalWidget()) {
            pModal->close();
        } else {
            pTimer->deleteLater();
        }
    });
    pTimer->start();
}

// Runs fn once cond holds, from a timer: in whichever event loop is innermost then, so also
// inside a box that the code under test shows. After a generous time without cond the test
// fails and the open modals are closed.
inline void WhenTrue(std::function<bool()> cond, std::function<void()> fn,
                     const char* pszWhat = "the awaited condition") {
    auto* pTimer = new QTimer(qApp);
    pTimer->setInterval(2);
    QObject::connect(pTimer, &QTimer::timeout, pTimer,
                     [pTimer, cond = std::move(cond), fn = std::move(fn), pszWhat,
                      deadline = QDeadlineTimer(20000)] {
                         if (cond()) {
                             pTimer->deleteLater();
                             pTimer->stop();
                             fn();
                         } else if (deadline.hasExpired()) {
                             pTimer->deleteLater();
                             pTimer->stop();
                             QTest::qFail(pszWhat, __FILE__, __LINE__);
                             CloseModalsUntilNone();
                         }
                     });
    pTimer->start();
}

// The modal window of class T that is open now, if it matches.
template <class T> T* OpenModal(const std::function<bool(T*)>& match = {}) {
    auto* pModal = qobject_cast<T*>(QApplication::activeModalWidget());
    if (pModal == nullptr || !pModal->isVisible() || (match && !match(pModal))) {
        return nullptr;
    }
    return pModal;
}

// Runs fn on the modal window of class T (a box, a dialog) once it is shown.
template <class T> void WhenShown(std::function<void(T*)> fn, std::function<bool(T*)> match = {}) {
    WhenTrue([match] { return OpenModal<T>(match) != nullptr; },
             [fn = std::move(fn), match] {
                 if (T* pModal = OpenModal<T>(match)) {
                     fn(pModal);
                 }
             },
             "the awaited modal window was not shown");
}

// Runs fn once the box with this text is shown.
inline void WhenBoxShown(const QString& text, std::function<void()> fn) {
    WhenShown<QMessageBox>([fn = std::move(fn)](QMessageBox*) { fn(); },
                           [text](QMessageBox* pBox) { return pBox->text() == text; });
}

// Sends a command to the main window as a menu item or a popup does.
inline void SendCommand(CWnd& wnd, UINT nId) {
    wnd.SendMessage(WM_COMMAND, MAKEWPARAM(nId, 0), 0);
}

// Connects the window as a TCP client to a fresh loopback listener, as its Connect does; the far
// end of the link, invalid when none came.
inline CFd ConnectToLoopbackPeer(CPropSht& rSheet) {
    CFd listener = ListenOnLoopback();
    g_settings.ConnectionType = static_cast<int>(ID_CONNECT_TCP_ACTIVE);
    g_settings.Machine = "127.0.0.1";
    g_settings.Port = std::to_string(LocalPort(listener.Get()));
    rSheet.OnSystemConnect();
    return AcceptCaller(listener.Get());
}
