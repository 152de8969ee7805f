/*
 * Opens dialogs and message boxes over the shown main window and checks their width against what
 * CaptionWidth asks for their title. A modal call blocks the test, so the measuring callback is
 * armed first; it runs from a timer inside the modal's own event loop, stores its findings in the
 * test's locals and ends the modal. The comparisons follow once the blocking call has returned.
 */
#include "support/testmain.h"

#include "mainwnd/sheetfixture.h"

#include "mainwnd/aboutdlg.h"
#include "mainwnd/passivedlg.h"
#include "mainwnd/serialdlg.h"
#include "resources/resource.h"
#include "windowing/captionwidth.h"
#include "windowing/msgbox.h"

#include <QAbstractButton>
#include <QFontMetrics>

namespace {

// The least a title bar needs for the caption alone, in its bold face.
int BareCaptionWidth(const QWidget* pWindow) {
    QFont bold = pWindow->font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(pWindow->windowTitle());
}

} // namespace

// Each dialog and box is at least as wide as its title bar needs to show the caption whole.
class TestCaptions : public QObject, public CSheetTest {
    Q_OBJECT

private:
    // Opens the dialog modally and notes its caption and widths while it is shown.
    template <class T> void Measure(QString& caption, int& nWidth, int& nNeeded) {
        // Returns at once, so call it before DoModal. The references stay good because the
        // caller's locals outlive the modal loop in which this callback runs.
        WhenShown<T>([&](T* pDlg) {
            caption = pDlg->windowTitle();
            nWidth = pDlg->width();
            nNeeded = CaptionWidth(pDlg, caption);
            // Keeps the later width check meaningful: a CaptionWidth that returned 0, or the text
            // alone, would let too narrow a dialog pass.
            QVERIFY(nNeeded > BareCaptionWidth(pDlg));
            pDlg->close();
        });
    }

private slots:
    void init() { ShowSheet(); }
    void cleanup() { CloseSheet(); }

    void dialogs_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("caption");
        QTest::newRow("serial") << 0 << "Asynchronous Serial Connection";
        QTest::newRow("passive") << 1 << "TCP/IP Passive Connection";
        QTest::newRow("about") << 2 << "About Vexlin...";
    }
    void dialogs() {
        QFETCH(int, which);
        QFETCH(QString, caption);
        QString seen;
        int nWidth = 0;
        int nNeeded = 0;
        if (which == 0) {
            Measure<CSerialDlg>(seen, nWidth, nNeeded);
            CSerialDlg(&Sheet()).DoModal();
        } else if (which == 1) {
            Measure<CPassiveDlg>(seen, nWidth, nNeeded);
            CPassiveDlg(&Sheet()).DoModal();
        } else {
            Measure<CAboutDlg>(seen, nWidth, nNeeded);
            CAboutDlg(&Sheet()).DoModal();
        }
        // Had the callback not run, both widths would still be 0 and 0 >= 0 would pass; the empty
        // caption fails here instead.
        QCOMPARE(seen, caption);
        QVERIFY2(nWidth >= nNeeded, qPrintable(QStringLiteral("%1 < %2").arg(nWidth).arg(nNeeded)));
    }

    // The serial dialog's template is narrower than its caption: it is widened, not clipped.
    void serialDialogIsWiderThanItsTemplate() {
        CSerialDlg dlg(&Sheet());
        dlg.Create();
        // Converts the template's 164 dialog units to pixels, so the comparison follows the
        // dialog's font.
        const int nTemplate = dlg.MapDialogRect(QRect(0, 0, 164, 143)).width();
        QVERIFY2(dlg.width() > nTemplate,
                 qPrintable(QStringLiteral("%1 <= %2").arg(dlg.width()).arg(nTemplate)));
        // The widened size is also the minimum, so the dialog can't be shrunk until its caption is
        // clipped.
        QCOMPARE(dlg.minimumWidth(), dlg.width());
    }

    void messageBoxes_data() {
        QTest::addColumn<QString>("caption");
        QTest::newRow("accepted caller") << "Connection Established";
        QTest::newRow("short") << "Failed";
    }
    void messageBoxes() {
        QFETCH(QString, caption);
        int nWidth = 0;
        int nNeeded = 0;
        WhenShown<QMessageBox>([&](QMessageBox* pBox) {
            nWidth = pBox->width();
            nNeeded = CaptionWidth(pBox, caption);
            pBox->button(QMessageBox::Ok)->click();
        });
        // Leaves the box for the callback above to measure and then dismiss with OK.
        Boxes().Hold();
        // The one-letter text needs hardly any width itself, leaving the caption to decide.
        AfxMessageBoxEx(&Sheet(), QStringLiteral("x"), caption, MB_ICONINFORMATION);
        QVERIFY2(nWidth >= nNeeded, qPrintable(QStringLiteral("%1 < %2").arg(nWidth).arg(nNeeded)));
    }
};

VEXLIN_TEST_MAIN(TestCaptions)
#include "tst_captions.moc"
