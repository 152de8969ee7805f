/*
 * Tests dialogs built from the program's templates: the conversion of dialog units, the controls
 * made from template items, the exchange of values with variables, the commands that clicks and
 * keys cause, and the results of modal runs. The tests create a dialog, look up its controls by id
 * and compare them with the template from FindDialogTemplate or with literal values. CTestDlg lets
 * a test supply the exchange and initialisation and logs the commands. Modal tests queue their
 * input with WhenModal before they call DoModal, which does not return until the dialog ends.
 */
#include "support/testmain.h"

#include "io/commandlock.h"
#include "resources/resource.h"
#include "windowing/captionwidth.h"
#include "windowing/dialog.h"
#include "windowing/progressctrl.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace {

// A dialog whose data exchange, OK handling and command log the test chooses.
class CTestDlg : public CDialog {
public:
    explicit CTestDlg(int nTemplateId, QWidget* pParent = nullptr)
        : CDialog(nTemplateId, pParent) {}

    struct Command {
        UINT nId;
        UINT nCode;
        LPARAM lParam;
        bool bCheckedThen; // the sender's check state when the command arrived
    };

    // Run for pushes and pulls alike; while it is empty the dialog exchanges nothing.
    std::function<void(CDataExchange*)> m_exchange;
    // Replaces the base class's OnInitDialog when set, rather than running beside it.
    std::function<BOOL()> m_initDialog;
    // Makes OnOK return without ending the dialog. The command is logged all the same, because
    // OnCommand appends it before the base class handles it.
    bool m_bRefuseOk = false;
    QList<Command> m_commands;

protected:
    void DoDataExchange(CDataExchange* pDX) override {
        if (m_exchange) {
            m_exchange(pDX);
        }
    }
    BOOL OnInitDialog() override { return m_initDialog ? m_initDialog() : CDialog::OnInitDialog(); }
    void OnOK() override {
        if (!m_bRefuseOk) {
            CDialog::OnOK();
        }
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        // The log reads lParam as a button, so a command sent to this dialog must carry a
        // QAbstractButton or 0; with 0 the check state is logged as false.
        const auto* pButton = reinterpret_cast<const QAbstractButton*>(lParam);
        // Appended before the base class acts, as handling the command can end the dialog, and the
        // check state has to be the one at arrival.
        m_commands.append(
            {LOWORD(wParam), HIWORD(wParam), lParam, pButton != nullptr && pButton->isChecked()});
        return CDialog::OnCommand(wParam, lParam);
    }
};

// A control of the program's own kind.
class COwnControl : public QWidget {
public:
    using QWidget::QWidget;
};

// Puts controls of its own in place of the template's edits, as the pages do for their panes.
class COwnControlDlg : public CTestDlg {
public:
    using CTestDlg::CTestDlg;

protected:
    // Decides just which widget is made. The id, place, name and focus policy are not set here,
    // and substitutedControlsGetTemplateSettings checks that the widget has them after Create.
    QWidget* CreateControl(const DlgItem& item, QWidget* pParent) override {
        if (item.kind == CtlKind::Edit) {
            return new COwnControl(pParent);
        }
        return CDialog::CreateControl(item, pParent);
    }
};

// Gives the class name that buildsTemplate passes to inherits(), so a subclass of the named class
// passes too. A kind outside the switch gives "", which no class inherits, and the check fails for
// it.
const char* ClassFor(CtlKind kind, unsigned style) {
    switch (kind) {
    case CtlKind::GroupBox:
        return "QGroupBox";
    case CtlKind::Label:
    case CtlKind::Icon:
        return "QLabel";
    case CtlKind::Edit:
        return "QLineEdit";
    case CtlKind::PushButton:
    case CtlKind::DefPushButton:
        return "QPushButton";
    case CtlKind::CheckBox:
        // One template kind stands for two widgets: with the PushLike bit a check box is a push
        // button that stays down, without it an ordinary box.
        return (style & Style::PushLike) != 0 ? "QPushButton" : "QCheckBox";
    case CtlKind::DropList:
    case CtlKind::DropDown:
        return "QComboBox";
    case CtlKind::Progress:
        return "CProgressCtrl";
    }
    return "";
}

// The template and an item with this id must exist, since neither lookup is checked. Where several
// items share an id, as with -1, the first is returned.
const DlgItem& ItemOf(int nTemplateId, int nId) {
    const std::span<const DlgItem> items = FindDialogTemplate(nTemplateId)->items;
    return *std::find_if(items.begin(), items.end(),
                         [nId](const DlgItem& item) { return item.nId == nId; });
}

// The dialog's controls in the order the builder made them.
QList<QWidget*> Controls(const CDialog& dlg) {
    // Direct children only, so that the parts inside a control, such as the line edit of a combo
    // box, do not count. buildsTemplate relies on the order: the child at index i belongs to
    // template item i.
    return dlg.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
}

// Reads the text from whichever property the control's class keeps it in. A control of another
// class gives a null string.
QString ShownText(const QWidget* pControl) {
    if (const auto* pEdit = qobject_cast<const QLineEdit*>(pControl)) {
        return pEdit->text();
    }
    if (const auto* pCombo = qobject_cast<const QComboBox*>(pControl)) {
        // For a list that takes typed text this is what stands in its edit, even when no item
        // matches it.
        return pCombo->currentText();
    }
    if (const auto* pLabel = qobject_cast<const QLabel*>(pControl)) {
        return pLabel->text();
    }
    if (const auto* pGroup = qobject_cast<const QGroupBox*>(pControl)) {
        return pGroup->title();
    }
    if (const auto* pButton = qobject_cast<const QAbstractButton*>(pControl)) {
        return pButton->text();
    }
    return {};
}

// What a user does to change a control: types into an edit, picks from a list.
void UserSets(QWidget* pControl, const QString& value) {
    if (auto* pEdit = qobject_cast<QLineEdit*>(pControl)) {
        pEdit->selectAll();
        QTest::keyClick(pEdit, Qt::Key_Delete);
        QTest::keyClicks(pEdit, value);
    } else if (auto* pCombo = qobject_cast<QComboBox*>(pControl)) {
        pCombo->setCurrentIndex(pCombo->findText(value));
    }
}

QStringList Items(const QComboBox* pCombo) {
    QStringList items;
    for (int i = 0; i < pCombo->count(); ++i) {
        items << pCombo->itemText(i);
    }
    return items;
}

// Runs the step once the modal loop of the active modal dialog is running.
void WhenModal(const std::function<void(QWidget*)>& step) {
    QTimer::singleShot(0, [step] {
        QWidget* pModal = QApplication::activeModalWidget();
        QVERIFY(pModal != nullptr);
        step(pModal);
    });
}

} // namespace

// Qt Test runs the private slots in the order they are declared. Before a slot it calls the one
// with the same name and "_data", if there is one, and then runs the test once for each row.
class TestDialog : public QObject {
    Q_OBJECT

private slots:
    void mapDialogRect_data();
    void mapDialogRect();
    void notBuiltBeforeCreate();
    void buildsTemplate_data();
    void buildsTemplate();
    void textsAndStyles();
    void listItemsInShownOrder_data();
    void listItemsInShownOrder();
    void tabOrderAndFocus();
    void labelsNameTheirControls_data();
    void labelsNameTheirControls();
    void assistiveToolsReadTheNames_data();
    void assistiveToolsReadTheNames();
    void listsKeepTheirValueChildrenAndActions();
    void ddxText_data();
    void ddxText();
    void ddxTextUtf8();
    void ddxCheck_data();
    void ddxCheck();
    void ddxWithoutControls();
    void clicksReachOnCommand_data();
    void clicksReachOnCommand();
    void checkChangesTellOnlyOfTheUser();
    void commandsDroppedWhileLocked();
    void enterPressesButton_data();
    void enterPressesButton();
    void modalResult_data();
    void modalResult();
    void okPullsBeforeEnding();
    void refusedOkKeepsDialogOpen();
    void endedInInitDialogIsNotShown();
    void centredOverOwner();
    void substitutedControlsGetTemplateSettings();
};

void TestDialog::mapDialogRect_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pointSize");
    QTest::addColumn<QRect>("dlu");

    // Negative values and values that are no multiples of 4 or 8 are included because rounding
    // shows there. The rectangle 4,8,4,8 is one average character wide and one line high, starting
    // one character in and one line down.
    const QRect rects[] = {{0, 0, 0, 0}, {4, 8, 4, 8}, {8, 16, 40, 24},   {-4, -8, 12, 64},
                           {1, 1, 1, 1}, {3, 5, 7, 9}, {133, 17, 40, 12}, {-1, -3, 2, 6}};
    // Two families, two sizes and eight rectangles make 32 rows. An empty family or a size of 0
    // leaves that part of the system font as it is.
    for (const char* family : {"", "DejaVu Sans"}) {
        for (int nPoint : {0, 14}) {
            for (const QRect& rect : rects) {
                QTest::addRow("%s %dpt %d,%d,%d,%d", *family != '\0' ? family : "system", nPoint,
                              rect.x(), rect.y(), rect.width(), rect.height())
                    << QString::fromLatin1(family) << nPoint << rect;
            }
        }
    }
}

void TestDialog::mapDialogRect() {
    QFETCH(QString, family);
    QFETCH(int, pointSize);
    QFETCH(QRect, dlu);

    const QFont systemFont = QApplication::font();
    QFont font = systemFont;
    if (!family.isEmpty()) {
        font.setFamily(family);
    }
    if (pointSize > 0) {
        font.setPointSize(pointSize);
    }
    // Set before the dialog is constructed, so that the dialog takes its units from this font and
    // not from the one the process started with.
    QApplication::setFont(font);
    const QFontMetrics metrics(font);
    const int nTotal = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Both divisions drop the remainder, and together they round the average of the 52 letters to
    // the nearest pixel, halves up. A total of 390 gives 390 / 26 = 15 and (15 + 1) / 2 = 8 for an
    // average of 7.5; a total of 364 gives 14 and then 7.
    const double charWidth = static_cast<double>((nTotal / 26 + 1) / 2);
    const double lineHeight = metrics.height();

    CDialog dlg(IDD_PASSIVE);
    const QRect mapped = dlg.MapDialogRect(dlu);
    // Restored before the first comparison, because a failing QCOMPARE returns from the function
    // and would leave the changed font to the tests that follow.
    QApplication::setFont(systemFont);

    // 4 horizontal units are one average character, 8 vertical units one line; each edge is
    // rounded to the nearest pixel on its own, so that rectangles that meet still meet.
    QCOMPARE(mapped.x(), qRound(dlu.x() * charWidth / 4));
    QCOMPARE(mapped.y(), qRound(dlu.y() * lineHeight / 8));
    // With characters 7 pixels wide, x 3 and width 7 put the edges at 5.25 and 17.5, rounded to 5
    // and 18. The width is then 13, although 7 units alone come to 12.25 pixels, so the test
    // compares the far edge and not the width.
    QCOMPARE(mapped.x() + mapped.width(), qRound((dlu.x() + dlu.width()) * charWidth / 4));
    QCOMPARE(mapped.y() + mapped.height(), qRound((dlu.y() + dlu.height()) * lineHeight / 8));
    // The template's size is the dialog's client size, in the same units.
    QCOMPARE(dlg.minimumSize(), QSize(qRound(189 * charWidth / 4), qRound(80 * lineHeight / 8)));
}

void TestDialog::notBuiltBeforeCreate() {
    CTestDlg dlg(IDD_PASSIVE);
    int nInits = 0;
    // Counts the calls and returns the new count, which is not zero, so the result reads as TRUE.
    dlg.m_initDialog = [&nInits] { return ++nInits; };
    QVERIFY(!dlg.GetSafeHwnd());
    QVERIFY(dlg.GetDlgItem(IDC_PASSIVE_PORT) == nullptr);
    QVERIFY(Controls(dlg).isEmpty());
    // The caption is there from construction on, while the controls wait for Create.
    QCOMPARE(dlg.windowTitle(), QStringLiteral("TCP/IP Passive Connection"));

    QVERIFY(dlg.Create());
    QVERIFY(dlg.GetSafeHwnd());
    QVERIFY(dlg.GetDlgItem(IDC_PASSIVE_PORT) != nullptr);
    QVERIFY(dlg.Create()); // a second Create builds and initialises nothing more
    QCOMPARE(nInits, 1);
    QCOMPARE(Controls(dlg).size(), 6);
}

void TestDialog::buildsTemplate_data() {
    QTest::addColumn<int>("templateId");
    QTest::newRow("passive 133") << IDD_PASSIVE;
    QTest::newRow("serial 134") << IDD_SERIAL;
    QTest::newRow("connect settings 130") << IDD_CONNECT_SETTINGS;
    QTest::newRow("test data 108") << IDD_TEST_DATA;
    QTest::newRow("about 100") << IDD_ABOUTBOX;
    QTest::newRow("find 141") << IDD_FIND;
}

void TestDialog::buildsTemplate() {
    QFETCH(int, templateId);
    const DlgTemplate* pTemplate = FindDialogTemplate(templateId);
    QVERIFY(pTemplate != nullptr);
    CDialog dlg(templateId);
    dlg.Create();

    const QList<QWidget*> controls = Controls(dlg);
    // Comes before the loop, which uses template indexes on the list of controls and would run
    // past its end if some were missing.
    QCOMPARE(controls.size(), static_cast<qsizetype>(pTemplate->items.size()));
    for (std::size_t i = 0; i < pTemplate->items.size(); ++i) {
        const DlgItem& item = pTemplate->items[i];
        QWidget* pControl = controls[static_cast<qsizetype>(i)];
        const QString where = QStringLiteral("item %1 (id %2)").arg(i).arg(item.nId);
        QVERIFY2(pControl->inherits(ClassFor(item.kind, item.style)), qPrintable(where));
        // The dialog is not shown in this test, so isVisible would be false for its controls;
        // isVisibleTo asks whether they would appear along with it.
        QVERIFY2(pControl->isVisibleTo(&dlg), qPrintable(where));
        QCOMPARE(GetDlgCtrlID(pControl), item.nId);
        // Items without an id of their own share -1, so a lookup by that id could not single one
        // out.
        if (item.nId != -1) {
            QCOMPARE(dlg.GetDlgItem(item.nId), pControl);
            QCOMPARE(pControl->objectName(), QStringLiteral("IDC_%1").arg(item.nId));
        }
        // The template's rectangle in pixels. How closely a control must match it depends on its
        // kind, and the branches below differ in that.
        const QRect expected = dlg.MapDialogRect(QRect(item.x, item.y, item.cx, item.cy));
        const auto* pLabel = qobject_cast<const QLabel*>(pControl);
        if (item.kind == CtlKind::Label && !pLabel->wordWrap()) {
            // A one-line label shows its text whole in the desktop's font: as wide as the
            // template or the text, whichever is wider, centred where the template centres it.
            const QString text = QString::fromUtf8(item.pszText);
            QVERIFY2(pLabel->contentsRect().width() >=
                         pLabel->fontMetrics().horizontalAdvance(text),
                     qPrintable(text));
            // A place of 60 pixels and a text that needs 75 give a width of 75; a text that needs
            // 50 leaves the width at 60.
            QCOMPARE(pControl->width(), std::max(expected.width(), pControl->sizeHint().width()));
            QCOMPARE(pControl->y(), expected.y());
            QCOMPARE(pControl->height(), expected.height());
            if ((item.style & Style::Center) != 0) {
                // One pixel of tolerance for odd differences in width. A place 40 wide at x 10 has
                // its centre at 29; a label 51 wide can start at 4 or 5, which puts its centre at
                // 29 or 30.
                QVERIFY(qAbs(pControl->geometry().center().x() - expected.center().x()) <= 1);
            } else {
                QCOMPARE(pControl->x(), expected.x());
            }
        } else if (item.kind == CtlKind::Label) {
            // A wrapping label keeps its place and width and grows down until its lines fit.
            QCOMPARE(pControl->pos(), expected.topLeft());
            QCOMPARE(pControl->width(), expected.width());
            // The template's height is the least height; heightForWidth says how much the wrapped
            // text needs at the fixed width, so a larger font makes the label taller but not
            // wider.
            QCOMPARE(pControl->height(),
                     std::max(expected.height(), pLabel->heightForWidth(expected.width())));
        } else if (qobject_cast<QComboBox*>(pControl) != nullptr) {
            // The closed box is as high as its font needs; the template counts the open list.
            QCOMPARE(pControl->pos(), expected.topLeft());
            QCOMPARE(pControl->width(), expected.width());
            QCOMPARE(pControl->height(), pControl->sizeHint().height());
        } else {
            QCOMPARE(pControl->geometry(), expected);
        }
        // Compares two truth values: the control is enabled exactly when the template's Disabled
        // bit is clear.
        QCOMPARE(pControl->isEnabled(), (item.style & Style::Disabled) == 0);
        // Tab reaches exactly the tab stops; an edit that is none still takes a click's focus.
        if ((item.style & Style::TabStop) != 0) {
            // StrongFocus takes the focus from Tab and from a click.
            QCOMPARE(pControl->focusPolicy(), Qt::StrongFocus);
        } else if (item.kind == CtlKind::Edit) {
            QCOMPARE(pControl->focusPolicy(), Qt::ClickFocus);
        } else {
            // Only the Tab bit is tested, so such a control may still accept the focus in another
            // way.
            QCOMPARE(pControl->focusPolicy() & Qt::TabFocus, 0);
        }
        // The item brings no text to compare. The checks above have run for it already, so the
        // loop can go on to the next item.
        if (item.pszText == nullptr) {
            continue;
        }
        // An icon or a progress bar shows no text: the template's text is its accessible name.
        if (item.kind == CtlKind::Icon || item.kind == CtlKind::Progress) {
            QCOMPARE(pControl->accessibleName(), QString::fromUtf8(item.pszText));
        } else {
            QCOMPARE(ShownText(pControl), QString::fromUtf8(item.pszText));
        }
    }
    // A window is as wide as its title bar needs to show the caption whole.
    const QSize templateSize = dlg.MapDialogRect(QRect(0, 0, pTemplate->cx, pTemplate->cy)).size();
    // The caption can widen the dialog but does not change its height: a template 300 pixels wide
    // with a caption that needs 340 gives 340.
    QCOMPARE(dlg.size(),
             QSize(std::max(templateSize.width(),
                            CaptionWidth(&dlg, QString::fromUtf8(pTemplate->pszCaption))),
                   templateSize.height()));
    // A dialog is no control of a template and a null pointer is no window; -1 is the answer for
    // both.
    QCOMPARE(GetDlgCtrlID(&dlg), -1);
    QCOMPARE(GetDlgCtrlID(nullptr), -1);
}

void TestDialog::textsAndStyles() {
    CDialog passive(IDD_PASSIVE);
    passive.Create();
    auto* pPort = qobject_cast<QLineEdit*>(passive.GetDlgItem(IDC_PASSIVE_PORT));
    QVERIFY(pPort != nullptr);
    // The alignment also holds vertical flags, so the mask leaves just the horizontal part for the
    // comparison.
    QCOMPARE(pPort->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    QVERIFY(pPort->hasFrame());
    QVERIFY(!pPort->isReadOnly());
    auto* pOk = qobject_cast<QPushButton*>(passive.GetDlgItem(IDOK));
    auto* pCancel = qobject_cast<QPushButton*>(passive.GetDlgItem(IDCANCEL));
    QVERIFY(pOk->isDefault());
    QVERIFY(!pCancel->isDefault());
    QCOMPARE(pCancel->text(), QStringLiteral("Cancel"));

    CDialog connect(IDD_CONNECT_SETTINGS);
    connect.Create();
    auto* pLocal = qobject_cast<QLineEdit*>(connect.GetDlgItem(IDC_LOCAL_NAME));
    QCOMPARE(pLocal->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    auto* pType = qobject_cast<QLabel*>(connect.GetDlgItem(IDC_CONNECT_TYPE));
    QCOMPARE(pType->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QVERIFY(!pType->wordWrap());
    auto* pView = qobject_cast<QCheckBox*>(connect.GetDlgItem(IDC_LOG_TX_VIEW));
    QCOMPARE(pView->text(), QStringLiteral("Log to Test\nTx Data View"));
    // This box shows no text because a label beside it says what it does; labelsNameTheirControls
    // checks that the label names it.
    QVERIFY(qobject_cast<QCheckBox*>(connect.GetDlgItem(IDC_LOG_TX_FILE))->text().isEmpty());
    QVERIFY(qobject_cast<QPushButton*>(connect.GetDlgItem(IDC_CONNECT))->isDefault());

    const QList<QLabel*> labels = connect.findChildren<QLabel*>();
    // The note is found by how its text begins, so the test needs no id for it.
    const auto note = std::find_if(labels.begin(), labels.end(), [](const QLabel* pLabel) {
        return pLabel->text().startsWith(QStringLiteral("NOTE:"));
    });
    QVERIFY(note != labels.end());
    QVERIFY((*note)->wordWrap());
    QCOMPARE((*note)->frameShadow(), QFrame::Sunken);
    QCOMPARE((*note)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // All its wrapped lines fit, whatever the desktop's font.
    QVERIFY((*note)->height() >= (*note)->heightForWidth((*note)->width()));

    CDialog testData(IDD_TEST_DATA);
    testData.Create();
    auto* pRxAll = qobject_cast<QPushButton*>(testData.GetDlgItem(IDC_RX_ALL));
    QVERIFY(pRxAll != nullptr);
    // A push-like check box is a QPushButton by class; being checkable is what tells it from an
    // ordinary button.
    QVERIFY(pRxAll->isCheckable());
    auto* pProgress = qobject_cast<CProgressCtrl*>(testData.GetDlgItem(IDC_PROGRESS));
    QVERIFY(pProgress != nullptr);
    QVERIFY(!pProgress->isTextVisible());
}

// The items are in the order the list shows them, so a list that sorts is given here in sorted
// order whatever its template says.
void TestDialog::listItemsInShownOrder_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<bool>("editable");
    QTest::newRow("parity, sorted")
        << IDC_PARITY << QStringList{"Even", "Mark", "No", "Odd", "Space"} << false;
    // The order is the template's and not the numeric one: 256000 stands before 230400, which a
    // sorted list would not keep.
    QTest::newRow("baud rate, as listed, also typed")
        << IDC_BAUD_RATE
        << QStringList{"110",     "300",     "600",     "1200",   "2400",   "4800",   "9600",
                       "14400",   "19200",   "38400",   "56000",  "57600",  "115200", "128000",
                       "256000",  "230400",  "460800",  "500000", "576000", "921600", "1000000",
                       "1500000", "2000000", "3000000", "4000000"}
        << true;
    QTest::newRow("flow control, as listed")
        << IDC_FLOW_CONTROL << QStringList{"None", "RTS/CTS", "XON/XOFF"} << false;
    QTest::newRow("stop bits") << IDC_STOP_BITS << QStringList{"1", "1.5", "2"} << false;
    QTest::newRow("data bits") << IDC_DATA_BITS << QStringList{"7", "8"} << false;
    QTest::newRow("port, also typed")
        << IDC_COM_PORT << QStringList{"COM1", "COM2", "COM3", "COM4"} << true;
}

void TestDialog::listItemsInShownOrder() {
    QFETCH(int, id);
    QFETCH(QStringList, items);
    QFETCH(bool, editable);
    CDialog dlg(IDD_SERIAL);
    dlg.Create();
    auto* pCombo = qobject_cast<QComboBox*>(dlg.GetDlgItem(id));
    QVERIFY(pCombo != nullptr);
    QCOMPARE(Items(pCombo), items);
    QCOMPARE(pCombo->isEditable(), editable);
    // A new list has its first item selected. The exchange tests depend on this when a pushed
    // value matches no item.
    QCOMPARE(pCombo->currentIndex(), 0);
}

void TestDialog::tabOrderAndFocus() {
    CDialog dlg(IDD_CONNECT_SETTINGS);
    dlg.Create();
    dlg.show();
    dlg.activateWindow();
    // Keyboard focus belongs to the active window, so the Tab presses below mean something only
    // once the dialog is active.
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QList<int> expected;
    for (const DlgItem& item : FindDialogTemplate(IDD_CONNECT_SETTINGS)->items) {
        if ((item.style & Style::TabStop) != 0) {
            expected << item.nId;
        }
    }
    // expected[0] needs an item, and with a single tab stop the round trip would prove nothing
    // about the order.
    QVERIFY(expected.size() >= 2);
    expected << expected[0]; // and round again

    // The window opens with the first tab stop focused; Tab visits the others in template order.
    QList<int> visited{GetDlgCtrlID(QApplication::focusWidget())};
    while (visited.size() < expected.size()) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << GetDlgCtrlID(QApplication::focusWidget());
    }
    QCOMPARE(visited, expected);
    // Edits without a tab stop still take the focus from a click; labels only as tab stops
    // (the connection type's name is a link).
    QCOMPARE(dlg.GetDlgItem(IDC_LOCAL_NAME)->focusPolicy(), Qt::ClickFocus);
    QCOMPARE(dlg.GetDlgItem(IDC_CONNECT_TYPE)->focusPolicy(), Qt::StrongFocus);
    for (const QLabel* pLabel : dlg.findChildren<QLabel*>()) {
        if (GetDlgCtrlID(pLabel) == -1) {
            // The labels without an id are plain text, so Tab has to pass them by.
            QCOMPARE(pLabel->focusPolicy() & Qt::TabFocus, 0);
        }
    }
}

void TestDialog::labelsNameTheirControls_data() {
    QTest::addColumn<int>("templateId");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");
    // Whether a QLabel also has the control as its buddy. A control can carry a label's text as
    // its accessible name without being that label's buddy.
    QTest::addColumn<bool>("isBuddy");
    QTest::newRow("machine") << IDD_CONNECT_SETTINGS << IDC_MACHINE
                             << "Machine Name (or IP Address)" << true;
    QTest::newRow("port") << IDD_CONNECT_SETTINGS << IDC_PORT << "Machine Port" << true;
    QTest::newRow("local address")
        << IDD_CONNECT_SETTINGS << IDC_LOCAL_ADDRESS << "IP Address" << true;
    QTest::newRow("text-less check box")
        << IDD_CONNECT_SETTINGS << IDC_LOG_TX_FILE << "Record all transmitted data to:" << true;
    // The edit takes the same name as the check box before it, but a QLabel has one buddy, and
    // that is the check box. The next row expects the same of the edit for received data.
    QTest::newRow("edit after it")
        << IDD_CONNECT_SETTINGS << IDC_TX_LOG_PATH << "Record all transmitted data to:" << false;
    QTest::newRow("rx edit") << IDD_CONNECT_SETTINGS << IDC_RX_LOG_PATH
                             << "Record all received data to:" << false;
    // A name is a single line: a space stands where the text of the check box breaks. No label is
    // involved, hence the false.
    QTest::newRow("two-line check box")
        << IDD_CONNECT_SETTINGS << IDC_LOG_RX_VIEW << "Log to Test Rx Data View" << false;
    QTest::newRow("passive port") << IDD_PASSIVE << IDC_PASSIVE_PORT
                                  << "Accept Connection on TCP/IP port" << true;
    QTest::newRow("com port") << IDD_SERIAL << IDC_COM_PORT << "COM Port" << true;
    QTest::newRow("parity") << IDD_SERIAL << IDC_PARITY << "Parity" << true;
}

void TestDialog::labelsNameTheirControls() {
    QFETCH(int, templateId);
    QFETCH(int, id);
    QFETCH(QString, name);
    QFETCH(bool, isBuddy);
    CDialog dlg(templateId);
    dlg.Create();
    QWidget* pControl = dlg.GetDlgItem(id);
    QVERIFY(pControl != nullptr);
    QCOMPARE(pControl->accessibleName(), name);
    const QList<QLabel*> labels = dlg.findChildren<QLabel*>();
    // The buddy must also show the expected name, so a label with another text that points at the
    // control does not count.
    const bool bHasBuddyLabel =
        std::any_of(labels.begin(), labels.end(), [pControl, &name](const QLabel* pLabel) {
            return pLabel->buddy() == pControl && pLabel->text() == name;
        });
    QCOMPARE(bHasBuddyLabel, isBuddy);
}

// What a screen reader announces for a control is its accessible interface's name: the label's
// text for every named control of every dialog, lists included (not their current value).
void TestDialog::assistiveToolsReadTheNames_data() {
    QTest::addColumn<int>("templateId");
    QTest::addColumn<QStringList>("names"); // at least these, in template order
    // No name is demanded here; the loop still checks that whatever named controls the dialog has
    // are announced by their names.
    QTest::newRow("about") << IDD_ABOUTBOX << QStringList{};
    QTest::newRow("test data") << IDD_TEST_DATA << QStringList{"Keep last"};
    QTest::newRow("connect settings")
        << IDD_CONNECT_SETTINGS
        << QStringList{"Machine Name (or IP Address)", "Machine Port", "IP Address"};
    QTest::newRow("passive") << IDD_PASSIVE << QStringList{"Accept Connection on TCP/IP port"};
    QTest::newRow("serial") << IDD_SERIAL << QStringList{"COM Port",  "Baud Rate", "Parity",
                                                         "Data Bits", "Stop Bits", "Flow Control"};
    QTest::newRow("type data") << IDD_TYPE_DATA << QStringList{"Format", "Line End", "Recent"};
}

void TestDialog::assistiveToolsReadTheNames() {
    QFETCH(int, templateId);
    QFETCH(QStringList, names);
    CDialog dlg(templateId);
    dlg.Create();
    dlg.show();
    QStringList announced;
    for (QWidget* pControl : dlg.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Controls without a name have nothing to compare, and labels are read out by their own
        // text.
        if (pControl->accessibleName().isEmpty() || qobject_cast<QLabel*>(pControl) != nullptr) {
            continue;
        }
        QAccessibleInterface* pAccessible = QAccessible::queryAccessibleInterface(pControl);
        QVERIFY(pAccessible != nullptr);
        // For a list this is the critical comparison: its interface must give the label's text
        // here and leave the selected item to the Value text.
        QCOMPARE(pAccessible->text(QAccessible::Name), pControl->accessibleName());
        announced << pAccessible->text(QAccessible::Name);
    }
    for (const QString& name : names) {
        // The listed names must be among those announced; further ones do no harm, and their order
        // is not compared.
        QVERIFY2(announced.contains(name), qPrintable(name));
    }
}

// Named by its label, a list still offers what Qt's own interface does: its value, the list
// that drops down, the edit of a list that takes typed text, and the action that opens it.
void TestDialog::listsKeepTheirValueChildrenAndActions() {
    CDialog dlg(IDD_SERIAL);
    dlg.Create();
    dlg.show();
    auto* pParity = qobject_cast<QComboBox*>(dlg.GetDlgItem(IDC_PARITY));
    auto* pPort = qobject_cast<QComboBox*>(dlg.GetDlgItem(IDC_COM_PORT));
    // The two lists differ on purpose: one takes a choice from its items, the other also typed
    // text, here a path that is not among its items.
    pParity->setCurrentText(QStringLiteral("Odd"));
    pPort->setEditText(QStringLiteral("/dev/ttyUSB0"));
    QAccessibleInterface* pList = QAccessible::queryAccessibleInterface(pParity);
    QAccessibleInterface* pTyped = QAccessible::queryAccessibleInterface(pPort);
    QCOMPARE(pList->role(), QAccessible::ComboBox);
    QCOMPARE(pList->text(QAccessible::Value), QStringLiteral("Odd"));
    QCOMPARE(pTyped->text(QAccessible::Value), QStringLiteral("/dev/ttyUSB0"));
    // A list without an edit has one child, the view that drops down. In a list that takes typed
    // text the edit follows as the second child, at index 1, and is the child with the focus.
    QCOMPARE(pList->childCount(), 1);
    QCOMPARE(pList->child(0)->object(), pParity->view());
    QCOMPARE(pList->indexOfChild(pList->child(0)), 0);
    QCOMPARE(pTyped->childCount(), 2);
    QCOMPARE(pTyped->child(1)->object(), pPort->lineEdit());
    QCOMPARE(pTyped->focusChild()->object(), pPort->lineEdit());
    QVERIFY(pList->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::pressAction()));
    // The same action opens a closed list and closes an open one, so it is done twice. The checks
    // retry because the view may need some events before it appears or goes.
    pList->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(pParity->view()->isVisible());
    pList->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(!pParity->view()->isVisible());
}

void TestDialog::ddxText_data() {
    QTest::addColumn<int>("templateId");
    QTest::addColumn<int>("id");
    // "pushed" goes from the variable to the control, "shown" is what the control then displays,
    // and "pulled" is what comes back after the user's change, if there is one.
    QTest::addColumn<QString>("pushed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("userSets"); // empty: the user leaves the control alone
    QTest::addColumn<QString>("pulled");

    QTest::newRow("edit") << IDD_CONNECT_SETTINGS << IDC_MACHINE << "device.local"
                          << "device.local"
                          << "10.0.0.7"
                          << "10.0.0.7";
    // The text travels as it is, with the leading space and the letters, although the field holds
    // a port.
    QTest::newRow("edit, untouched") << IDD_CONNECT_SETTINGS << IDC_PORT << " 80abc"
                                     << " 80abc"
                                     << ""
                                     << " 80abc";
    QTest::newRow("label") << IDD_CONNECT_SETTINGS << IDC_CONNECT_TYPE
                           << "TCP/IP passive connection"
                           << "TCP/IP passive connection"
                           << ""
                           << "TCP/IP passive connection";
    QTest::newRow("list, exact") << IDD_SERIAL << IDC_PARITY << "Odd"
                                 << "Odd"
                                 << "Space"
                                 << "Space";
    // No item equals "1.", so the first one that begins with it is selected. The pull returns the
    // item's text, "1.5", and not what was pushed.
    QTest::newRow("list, first item beginning with it") << IDD_SERIAL << IDC_STOP_BITS << "1."
                                                        << "1.5"
                                                        << ""
                                                        << "1.5";
    // No item matches, but the list takes typed text, so the value stands in its edit and comes
    // back unchanged.
    QTest::newRow("typed rate") << IDD_SERIAL << IDC_BAUD_RATE << "250000"
                                << "250000"
                                << ""
                                << "250000";
    // This list takes no typed text, so an unknown value leaves the first item, "7", selected
    // until the user picks another.
    QTest::newRow("list, no match keeps the selection") << IDD_SERIAL << IDC_DATA_BITS << "9"
                                                        << "7"
                                                        << "8"
                                                        << "8";
    QTest::newRow("typed port") << IDD_SERIAL << IDC_COM_PORT << "/dev/ttyUSB0"
                                << "/dev/ttyUSB0"
                                << ""
                                << "/dev/ttyUSB0";
    // The comparison ignores case, and the listed spelling wins: "com3" shows as "COM3".
    QTest::newRow("typed port, listed") << IDD_SERIAL << IDC_COM_PORT << "com3"
                                        << "COM3"
                                        << "COM2"
                                        << "COM2";
}

void TestDialog::ddxText() {
    QFETCH(int, templateId);
    QFETCH(int, id);
    QFETCH(QString, pushed);
    QFETCH(QString, shown);
    QFETCH(QString, userSets);
    QFETCH(QString, pulled);

    CTestDlg dlg(templateId);
    QString value = pushed;
    // The variable is captured by reference, so one function serves the push in Create and the
    // pull in UpdateData(TRUE).
    dlg.m_exchange = [&value, id](CDataExchange* pDX) { DDX_Text(pDX, id, value); };
    dlg.Create(); // the first push
    QWidget* pControl = dlg.GetDlgItem(id);
    QCOMPARE(ShownText(pControl), shown);

    if (!userSets.isEmpty()) {
        UserSets(pControl, userSets);
    }
    // Overwritten so that the comparison below proves the pull: without it a pull that did nothing
    // would pass in the rows where the user changes nothing.
    value = QStringLiteral("stale");
    QVERIFY(dlg.UpdateData(TRUE));
    QCOMPARE(value, pulled);
}

void TestDialog::ddxTextUtf8() {
    CTestDlg dlg(IDD_CONNECT_SETTINGS);
    // The literal is split because a hex escape takes in as many hex digits as follow; the "e"
    // after \x9f would become part of it.
    std::string strPath = "/tmp/Gr\xc3\xb6\xc3\x9f"
                          "e.log"; // UTF-8 as Settings holds it
    dlg.m_exchange = [&strPath](CDataExchange* pDX) { DDX_Text(pDX, IDC_RX_LOG_PATH, strPath); };
    dlg.Create();
    auto* pEdit = qobject_cast<QLineEdit*>(dlg.GetDlgItem(IDC_RX_LOG_PATH));
    QCOMPARE(pEdit->text(), QStringLiteral("/tmp/Gr\u00f6\u00dfe.log"));

    pEdit->selectAll();
    // The text is still selected, so the insertion replaces it. The euro sign takes three bytes in
    // UTF-8, e2 82 ac, which the pull has to produce.
    pEdit->insert(QStringLiteral("/tmp/\u20ac.log")); // as typed through an input method
    dlg.UpdateData(TRUE);
    QCOMPARE(strPath, std::string("/tmp/\xe2\x82\xac.log"));
}

void TestDialog::ddxCheck_data() {
    QTest::addColumn<int>("templateId");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("pushed");
    QTest::addColumn<bool>("checked");
    QTest::newRow("check box, 0") << IDD_CONNECT_SETTINGS << IDC_LOG_RX_FILE << 0 << false;
    QTest::newRow("check box, 1") << IDD_CONNECT_SETTINGS << IDC_LOG_RX_FILE << 1 << true;
    // Any value but 0 checks the box. The pull then gives 1, so the 7 does not come back.
    QTest::newRow("check box, other") << IDD_CONNECT_SETTINGS << IDC_LOG_TX_VIEW << 7 << true;
    QTest::newRow("push-like, 1") << IDD_TEST_DATA << IDC_RX_ALL << 1 << true;
    QTest::newRow("push-like, 0") << IDD_TEST_DATA << IDC_RX_SELECTION << 0 << false;
}

void TestDialog::ddxCheck() {
    QFETCH(int, templateId);
    QFETCH(int, id);
    QFETCH(int, pushed);
    QFETCH(bool, checked);
    CTestDlg dlg(templateId);
    int nValue = pushed;
    dlg.m_exchange = [&nValue, id](CDataExchange* pDX) { DDX_Check(pDX, id, nValue); };
    dlg.Create();
    auto* pButton = qobject_cast<QAbstractButton*>(dlg.GetDlgItem(id));
    QCOMPARE(pButton->isChecked(), checked);

    dlg.UpdateData(TRUE);
    // Pulled before the click to show that the variable is reduced to 0 or 1. In the row that
    // pushes 7 it goes from 7 to 1 here and to 0 after the click.
    QCOMPARE(nValue, checked ? 1 : 0);
    dlg.show();
    QTest::mouseClick(pButton, Qt::LeftButton, {}, pButton->rect().center());
    dlg.UpdateData(TRUE);
    QCOMPARE(nValue, checked ? 0 : 1);
}

void TestDialog::ddxWithoutControls() {
    CTestDlg dlg(IDD_CONNECT_SETTINGS);
    QString strMachine = QStringLiteral("kept");
    std::string strPort = "kept";
    // A pull from a check box gives 0 or 1, so a 5 that is still there shows that the variable was
    // not written.
    int nCheck = 5;
    QLineEdit other;
    // Points at an unrelated edit first, so that the null expected below has to be written by
    // DDX_Control.
    QLineEdit* pEdit = &other;
    dlg.m_exchange = [&](CDataExchange* pDX) {
        DDX_Text(pDX, IDC_MACHINE, strMachine);
        DDX_Text(pDX, IDC_PORT, strPort);
        DDX_Check(pDX, IDC_LOG_RX_FILE, nCheck);
        DDX_Control(pDX, IDC_MACHINE, pEdit);
    };
    // Before the window exists, a pull leaves the members as they are and binds nothing.
    QVERIFY(dlg.UpdateData(TRUE));
    QCOMPARE(strMachine, QStringLiteral("kept"));
    QCOMPARE(strPort, std::string("kept"));
    QCOMPARE(nCheck, 5);
    QVERIFY(pEdit == nullptr);

    dlg.Create();
    // The push inside Create binds the pointer to the real control.
    QCOMPARE(pEdit, dlg.GetDlgItem(IDC_MACHINE));
}

void TestDialog::clicksReachOnCommand_data() {
    QTest::addColumn<int>("templateId");
    QTest::addColumn<int>("id");
    // The check state at the time of the command. It is false for plain push buttons, which cannot
    // be checked.
    QTest::addColumn<bool>("checkedThen");
    QTest::newRow("push button") << IDD_TEST_DATA << IDC_IMPORT_FILE << false;
    QTest::newRow("push-like check box") << IDD_TEST_DATA << IDC_RX_SELECTION << true;
    QTest::newRow("check box") << IDD_CONNECT_SETTINGS << IDC_LOG_RX_FILE << true;
    QTest::newRow("two-line check box") << IDD_CONNECT_SETTINGS << IDC_LOG_TX_VIEW << true;
    QTest::newRow("default button") << IDD_CONNECT_SETTINGS << IDC_CONNECT << false;
}

void TestDialog::clicksReachOnCommand() {
    QFETCH(int, templateId);
    QFETCH(int, id);
    QFETCH(bool, checkedThen);
    CTestDlg dlg(templateId);
    dlg.Create();
    dlg.show();
    QWidget* pButton = dlg.GetDlgItem(id);
    QTest::mouseClick(pButton, Qt::LeftButton, {}, pButton->rect().center());

    // One click must give exactly one command; a control that reported both its click and its
    // toggle would give two.
    QCOMPARE(dlg.m_commands.size(), 1);
    const CTestDlg::Command& command = dlg.m_commands.front();
    QCOMPARE(command.nId, static_cast<UINT>(id));
    QCOMPARE(command.nCode, BN_CLICKED);
    QCOMPARE(command.lParam, reinterpret_cast<LPARAM>(pButton));
    // An automatic check box has toggled before its notification.
    QCOMPARE(command.bCheckedThen, checkedThen);
}

// A screen reader's toggle action changes a check box without clicking it: the dialog hears of
// it all the same. The program's own changes are not reported back to it.
void TestDialog::checkChangesTellOnlyOfTheUser() {
    CTestDlg dlg(IDD_CONNECT_SETTINGS);
    dlg.Create();
    auto* pBox = qobject_cast<QAbstractButton*>(dlg.GetDlgItem(IDC_LOG_RX_FILE));
    QVERIFY(pBox != nullptr);
    QAccessibleInterface* pAccessible = QAccessible::queryAccessibleInterface(pBox);
    QVERIFY(pAccessible != nullptr && pAccessible->actionInterface() != nullptr);
    pAccessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QVERIFY(pBox->isChecked());
    QCOMPARE(dlg.m_commands.size(), 1);
    QCOMPARE(dlg.m_commands.front().nId, static_cast<UINT>(IDC_LOG_RX_FILE));
    QVERIFY(dlg.m_commands.front().bCheckedThen);

    // The box was checked by the toggle, so this call and the push below both really change it.
    // The count that stays at 1 therefore cannot come from a change that did not happen.
    CheckDlgButton(pBox, false);
    int nChecked = 1;
    // FALSE makes the exchange a push, from the variable to the control; UpdateData(TRUE) runs the
    // other direction.
    CDataExchange push(&dlg, FALSE);
    DDX_Check(&push, IDC_LOG_RX_FILE, nChecked);
    QVERIFY(pBox->isChecked());
    QCOMPARE(dlg.m_commands.size(), 1);
}

// Inside a wait that takes no user input, a screen reader's press must not run a command either.
void TestDialog::commandsDroppedWhileLocked() {
    CTestDlg dlg(IDD_TEST_DATA);
    dlg.Create();
    auto* pButton = qobject_cast<QAbstractButton*>(dlg.GetDlgItem(IDC_IMPORT_FILE));
    QVERIFY(pButton != nullptr);
    {
        // The lock holds while this object lives. The inner block ends it, so the same click
        // outside is the control case that does reach the dialog.
        const CCommandLock locked;
        pButton->click();
        QVERIFY(dlg.m_commands.isEmpty());
    }
    pButton->click();
    QCOMPARE(dlg.m_commands.size(), 1);
}

void TestDialog::enterPressesButton_data() {
    QTest::addColumn<int>("focusId");
    QTest::addColumn<bool>("okEnabled");
    QTest::addColumn<QList<UINT>>("commands");
    QTest::newRow("from the edit: default button")
        << IDC_PASSIVE_PORT << true << QList<UINT>{static_cast<UINT>(IDOK)};
    QTest::newRow("focused button") << IDCANCEL << true << QList<UINT>{static_cast<UINT>(IDCANCEL)};
    // Enter in the edit falls to the default button; while that is disabled nothing else takes its
    // place, so no command is expected.
    QTest::newRow("disabled default button") << IDC_PASSIVE_PORT << false << QList<UINT>{};
}

void TestDialog::enterPressesButton() {
    QFETCH(int, focusId);
    QFETCH(bool, okEnabled);
    QFETCH(QList<UINT>, commands);
    CTestDlg dlg(IDD_PASSIVE);
    // Keeps the dialog open after an accepted Enter, so that what is tested is the command and not
    // the end of the dialog.
    dlg.m_bRefuseOk = true;
    dlg.Create();
    dlg.show();
    dlg.GetDlgItem(IDOK)->setEnabled(okEnabled);
    QWidget* pFocus = dlg.GetDlgItem(focusId);
    dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    pFocus->setFocus();
    // The key goes to the control that should have the focus, so the test waits until it really
    // has it.
    QTRY_VERIFY(pFocus->hasFocus());

    QTest::keyClick(pFocus, Qt::Key_Return);
    QList<UINT> ids;
    for (const CTestDlg::Command& command : dlg.m_commands) {
        ids << command.nId;
    }
    QCOMPARE(ids, commands);
}

// The ways a user can end a modal dialog. modalResult expects IDOK for the OK button and Enter,
// and IDCANCEL for the other three.
enum class EndBy { OkButton, CancelButton, EnterInEdit, Escape, CloseBox };

void TestDialog::modalResult_data() {
    QTest::addColumn<EndBy>("endBy");
    QTest::addColumn<int>("result");
    QTest::newRow("OK") << EndBy::OkButton << IDOK;
    QTest::newRow("Enter") << EndBy::EnterInEdit << IDOK;
    QTest::newRow("Cancel") << EndBy::CancelButton << IDCANCEL;
    QTest::newRow("Escape") << EndBy::Escape << IDCANCEL;
    QTest::newRow("close box") << EndBy::CloseBox << IDCANCEL;
}

void TestDialog::modalResult() {
    QFETCH(EndBy, endBy);
    QFETCH(int, result);
    CTestDlg dlg(IDD_PASSIVE);
    WhenModal([endBy, &dlg](QWidget* pModal) {
        // The step acts on dlg directly, so it first makes sure that dlg is the window the modal
        // loop belongs to.
        QCOMPARE(pModal, &dlg);
        QWidget* pEdit = dlg.GetDlgItem(IDC_PASSIVE_PORT);
        switch (endBy) {
        case EndBy::OkButton:
            QTest::mouseClick(dlg.GetDlgItem(IDOK), Qt::LeftButton);
            break;
        case EndBy::CancelButton:
            QTest::mouseClick(dlg.GetDlgItem(IDCANCEL), Qt::LeftButton);
            break;
        case EndBy::EnterInEdit:
            // The Enter key of the number pad is a key of its own in Qt; the main one, Key_Return,
            // is used in okPullsBeforeEnding.
            QTest::keyClick(pEdit, Qt::Key_Enter, Qt::KeypadModifier);
            break;
        case EndBy::Escape:
            QTest::keyClick(pEdit, Qt::Key_Escape);
            break;
        case EndBy::CloseBox:
            dlg.close();
            break;
        }
    });
    QCOMPARE(static_cast<int>(dlg.DoModal()), result);
    QVERIFY(!dlg.isVisible());
}

void TestDialog::okPullsBeforeEnding() {
    CTestDlg dlg(IDD_PASSIVE);
    QString strPort;
    // The variable starts empty, so the first push leaves the edit empty and the typed digits are
    // its whole text. The test calls no UpdateData itself: the value can arrive only through the
    // OK handling.
    dlg.m_exchange = [&strPort](CDataExchange* pDX) { DDX_Text(pDX, IDC_PASSIVE_PORT, strPort); };
    WhenModal([&dlg](QWidget*) {
        auto* pEdit = dlg.GetDlgItem(IDC_PASSIVE_PORT);
        QTest::keyClicks(pEdit, QStringLiteral("5000"));
        QTest::keyClick(pEdit, Qt::Key_Return);
    });
    QCOMPARE(static_cast<int>(dlg.DoModal()), IDOK);
    QCOMPARE(strPort, QStringLiteral("5000"));
}

void TestDialog::refusedOkKeepsDialogOpen() {
    CTestDlg dlg(IDD_PASSIVE);
    dlg.m_bRefuseOk = true;
    bool bStillOpen = false;
    WhenModal([&dlg, &bStillOpen](QWidget*) {
        QTest::mouseClick(dlg.GetDlgItem(IDOK), Qt::LeftButton);
        // Taken between the two clicks. After the refused OK the dialog must still be visible; the
        // Cancel click then ends the loop and lets DoModal return.
        bStillOpen = dlg.isVisible();
        QTest::mouseClick(dlg.GetDlgItem(IDCANCEL), Qt::LeftButton);
    });
    QCOMPARE(static_cast<int>(dlg.DoModal()), IDCANCEL);
    QVERIFY(bStillOpen);
}

void TestDialog::endedInInitDialogIsNotShown() {
    CTestDlg dlg(IDD_PASSIVE);
    dlg.m_initDialog = [&dlg] {
        // Ends the dialog before its modal loop has begun; DoModal must still return this result.
        dlg.EndDialog(IDOK);
        return TRUE;
    };
    // Should the dialog be shown after all, close it so that the failure cannot hang the run.
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, &dlg, [&dlg] { dlg.EndDialog(IDCANCEL); });
    guard.start(5000);
    QCOMPARE(static_cast<int>(dlg.DoModal()), IDOK);
    // A single-shot timer is inactive once it has fired, so an active one shows that DoModal
    // returned by itself and not through the guard.
    QVERIFY(guard.isActive());
}

void TestDialog::centredOverOwner() {
    QWidget owner;
    owner.setGeometry(100, 80, 700, 500);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    CTestDlg dlg(IDD_SERIAL, &owner);
    QPoint offset;
    WhenModal([&](QWidget*) {
        // Measured while the dialog is on screen, and between the frames, since the frame is what
        // a window manager places. The length checked below adds both distances: an offset of
        // 30,-15 counts as 45 and passes, 30,25 counts as 55 and fails.
        offset = dlg.frameGeometry().center() - owner.frameGeometry().center();
        dlg.EndDialog(IDCANCEL);
    });
    dlg.DoModal();
    // Within what a window manager's frame may shift; a dialog not centred is hundreds off.
    QVERIFY2(offset.manhattanLength() <= 50,
             qPrintable(QStringLiteral("offset %1,%2").arg(offset.x()).arg(offset.y())));
}

void TestDialog::substitutedControlsGetTemplateSettings() {
    COwnControlDlg dlg(IDD_TEST_DATA);
    dlg.Create();
    QWidget* pEdit = dlg.GetDlgItem(IDC_RX_ASCII);
    // COwnControl has no Q_OBJECT macro, so qobject_cast cannot be used on it and the C++ type
    // decides.
    QVERIFY(dynamic_cast<COwnControl*>(pEdit) != nullptr);
    QCOMPARE(pEdit->geometry(), dlg.MapDialogRect(QRect(215, 106, 81, 55)));
    QCOMPARE(pEdit->objectName(), QStringLiteral("IDC_1008"));
    // Read from the template's own style bits, so the check holds whether or not the edit is a tab
    // stop.
    QCOMPARE(pEdit->focusPolicy(), (ItemOf(IDD_TEST_DATA, IDC_RX_ASCII).style & Style::TabStop) != 0
                                       ? Qt::StrongFocus
                                       : Qt::ClickFocus);
    QCOMPARE(pEdit->accessibleName(), QString()); // no label right before it
    QCOMPARE(dlg.GetDlgItem(IDC_TX_HEX)->accessibleName(), QStringLiteral("Data to Send"));
}

// Defines main, so it stands at file level after the complete test class. The moc output is
// included below because a class with Q_OBJECT is defined in this source file.
VEXLIN_TEST_MAIN(TestDialog)
#include "tst_dialog.moc"
