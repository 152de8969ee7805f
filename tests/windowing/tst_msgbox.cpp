/*
 * Checks what a message box shows and returns, and how it ends when its owner is destroyed. Each
 * test sets up its windows and a CMessageBoxAnswerer before the box call, because that call blocks
 * in a nested event loop until the box closes. The answerer stands in for the user and records
 * what the box showed, which the test reads once the call has returned.
 */
#include "support/testmain.h"

#include "resources/resource.h"
#include "support/msgboxanswerer.h"
#include "windowing/msgbox.h"
#include "windowing/wnd.h"

#include <QPointer>
#include <QTimer>

namespace {

class CPlainWnd : public CWnd {
public:
    using CWnd::CWnd;
};

} // namespace

class TstMsgBox : public QObject {
    Q_OBJECT
private slots:
    void boxShowsWhatItWasGiven_data();
    void boxShowsWhatItWasGiven();
    void boxByIdUsesTheAppNameAndTheWarningIcon_data();
    void boxByIdUsesTheAppNameAndTheWarningIcon();
    void ownerDestroyedWhileTheBoxIsOpen();
};

void TstMsgBox::boxShowsWhatItWasGiven_data() {
    QTest::addColumn<bool>("bOwned");
    QTest::addColumn<UINT>("nType");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("icon");
    // MB_OK is zero, so this type carries no icon bits and the box must show none.
    QTest::newRow("no icon, no owner") << false << MB_OK << "Plain." << int(QMessageBox::NoIcon);
    QTest::newRow("error") << true << MB_ICONERROR << "Mismatch." << int(QMessageBox::Critical);
    QTest::newRow("warning") << true << (MB_OK | MB_ICONWARNING) << "Refused."
                             << int(QMessageBox::Warning);
    QTest::newRow("information") << true << MB_ICONINFORMATION << "Done."
                                 << int(QMessageBox::Information);
    // Qt's automatic text format would take the tags for rich text and drop them, so the box must
    // be set to plain text to show this string unchanged.
    QTest::newRow("text that looks like markup")
        << true << MB_ICONWARNING << "Cannot open <b>host</b> & co." << int(QMessageBox::Warning);
}

void TstMsgBox::boxShowsWhatItWasGiven() {
    QFETCH(bool, bOwned);
    QFETCH(UINT, nType);
    QFETCH(QString, text);
    QFETCH(int, icon);
    CPlainWnd owner;
    CMessageBoxAnswerer answerer;
    QWidget* pOwner = bOwned ? &owner : nullptr;
    QCOMPARE(AfxMessageBoxEx(pOwner, text, QStringLiteral("Caption"), nType), IDOK);
    QCOMPARE(answerer.Count(), 1);
    const SeenMessageBox& box = answerer.Last();
    QCOMPARE(box.text, text);
    QCOMPARE(box.caption, QStringLiteral("Caption"));
    QCOMPARE(int(box.icon), icon);
    QCOMPARE(box.owner.data(), pOwner);
    QCOMPARE(box.buttonCount, 1);
    QCOMPARE(box.textFormat, Qt::PlainText);
}

void TstMsgBox::boxByIdUsesTheAppNameAndTheWarningIcon_data() {
    QTest::addColumn<bool>("bMainWnd");
    QTest::newRow("before the main window exists") << false;
    QTest::newRow("owned by the main window") << true;
}

void TstMsgBox::boxByIdUsesTheAppNameAndTheWarningIcon() {
    QFETCH(bool, bMainWnd);
    CPlainWnd mainWnd;
    AfxSetMainWnd(bMainWnd ? &mainWnd : nullptr);
    CMessageBoxAnswerer answerer;
    // Only the id is passed, so AfxMessageBox itself supplies the text, caption, icon and owner
    // compared below.
    QCOMPARE(AfxMessageBox(IDS_SOCKETS_INIT_FAILED), IDOK);
    // Cleared ahead of the checks below, since a failing QCOMPARE returns at once and mainWnd is a
    // local.
    AfxSetMainWnd(nullptr);
    QCOMPARE(answerer.Count(), 1);
    const SeenMessageBox& box = answerer.Last();
    QCOMPARE(box.text, QStringLiteral("Windows sockets initialization failed."));
    QCOMPARE(box.caption, QStringLiteral("Vexlin"));
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.owner.data(), bMainWnd ? &mainWnd : nullptr);
    QCOMPARE(box.buttonCount, 1);
}

void TstMsgBox::ownerDestroyedWhileTheBoxIsOpen() {
    QPointer<CPlainWnd> pOwner = new CPlainWnd;
    CMessageBoxAnswerer answerer;
    // Nothing in this test releases the hold, so the box stays open until the timer's code
    // destroys its owner, and the call must still return IDOK.
    answerer.Hold();
    // Code run by the box's nested loop (a channel's notification, say) destroys the owner.
    QTimer::singleShot(0, pOwner.data(), [&pOwner] {
        QVERIFY(QApplication::activeModalWidget() != nullptr);
        delete pOwner.data();
    });
    QCOMPARE(
        AfxMessageBoxEx(pOwner, QStringLiteral("Gone."), QStringLiteral("Caption"), MB_ICONWARNING),
        IDOK);
    QVERIFY(pOwner.isNull());
    QVERIFY(!answerer.IsBoxOpen());
}

VEXLIN_TEST_MAIN(TstMsgBox)
#include "tst_msgbox.moc"
