#include "support/testmain.h"

#include "mainwnd/sheetfixture.h"

#include "mainwnd/passivedlg.h"
#include "mainwnd/serialdlg.h"
#include "platform/serialports.h"
#include "resources/resource.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Choosing the connection type: the type changes at once, the passive port and the serial line
// settings only when their dialog ends with OK. The dialogs are the real ones, driven through
// their controls while they run modally.
class TestTypeSelection : public QObject, public CSheetTest {
    Q_OBJECT

private:
    [[nodiscard]] QString TypeLabel() {
        auto* pLabel =
            qobject_cast<QLabel*>(Sheet().ConnectSettingsPage().GetDlgItem(IDC_CONNECT_TYPE));
        return pLabel != nullptr ? pLabel->text() : QString();
    }
    static void Click(CDialog* pDlg, int nId) {
        auto* pButton = qobject_cast<QPushButton*>(pDlg->GetDlgItem(nId));
        QVERIFY(pButton != nullptr);
        QTest::mouseClick(pButton, Qt::LeftButton);
    }
    static QComboBox* List(CDialog* pDlg, int nId) {
        return qobject_cast<QComboBox*>(pDlg->GetDlgItem(nId));
    }
    static void Choose(CDialog* pDlg, int nId, const QString& text) {
        QComboBox* pList = List(pDlg, nId);
        QVERIFY(pList != nullptr);
        const int nIndex = pList->findText(text, Qt::MatchExactly);
        QVERIFY2(nIndex >= 0, qPrintable(text));
        pList->setCurrentIndex(nIndex);
    }
    // Types into the passive dialog, presses OK, and notes whether the dialog stayed open
    // (then cancels it).
    void AnswerPassiveDialog(const QString& text, bool& rbStayedOpen, bool& rbBoxOwnedByDialog) {
        WhenShown<CPassiveDlg>([this, text, &rbStayedOpen, &rbBoxOwnedByDialog](CPassiveDlg* pDlg) {
            auto* pEdit = qobject_cast<QLineEdit*>(pDlg->GetDlgItem(IDC_PASSIVE_PORT));
            QVERIFY(pEdit != nullptr);
            QCOMPARE(pEdit->text(), QString()); // every run opens empty
            QTest::keyClicks(pEdit, text);
            Click(pDlg, IDOK);
            rbStayedOpen = pDlg->isVisible();
            rbBoxOwnedByDialog = Boxes().Count() > 0 && Boxes().Last().owner.data() == pDlg;
            if (rbStayedOpen) {
                QCOMPARE(pEdit->text(), text);
                Click(pDlg, IDCANCEL);
            }
        });
    }

private slots:
    void init() { ShowSheet(); }
    void cleanup() { CloseSheet(); }

    void tcpActiveOpensNoDialog() {
        g_settings.ConnectParam = "COM2";
        g_settings.LineSettings = "9600,N,8,1";
        g_settings.ConnectionType = static_cast<int>(ID_CONNECT_ASYNC_SERIAL);

        SendCommand(Sheet(), ID_CONNECT_TCP_ACTIVE);

        QCOMPARE(g_settings.ConnectionType, static_cast<int>(ID_CONNECT_TCP_ACTIVE));
        QCOMPARE(TypeLabel(), QStringLiteral("TCP/IP active connection"));
        QCOMPARE(g_settings.ConnectParam, std::string("COM2"));
        QCOMPARE(g_settings.LineSettings, std::string("9600,N,8,1"));
        QCOMPARE(Boxes().Count(), 0);
    }

    void passivePort_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("negative") << "-5" << false;
        QTest::newRow("letters") << "abc" << false;
        QTest::newRow("trailing letters") << "80abc" << true;
        QTest::newRow("leading blank") << " 443" << true;
        QTest::newRow("above 65535") << "70000" << true;
    }
    void passivePort() {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        g_settings.ConnectParam = "before";
        bool bStayedOpen = false;
        bool bBoxOwnedByDialog = false;
        AnswerPassiveDialog(text, bStayedOpen, bBoxOwnedByDialog);

        SendCommand(Sheet(), ID_CONNECT_TCP_PASSIVE);

        QCOMPARE(g_settings.ConnectionType, static_cast<int>(ID_CONNECT_TCP_PASSIVE));
        QCOMPARE(TypeLabel(), QStringLiteral("TCP/IP passive connection"));
        QCOMPARE(bStayedOpen, !accepted);
        QCOMPARE(g_settings.ConnectParam, accepted ? text.toStdString() : std::string("before"));
        if (accepted) {
            QCOMPARE(Boxes().Count(), 0);
        } else {
            QCOMPARE(Boxes().Count(), 1);
            const SeenMessageBox& box = Boxes().Last();
            QCOMPARE(box.text, QStringLiteral("Port value must be a positive integer number."));
            QCOMPARE(box.caption, QStringLiteral("Port Value Error"));
            QCOMPARE(box.icon, QMessageBox::Warning);
            QVERIFY(bBoxOwnedByDialog);
        }
    }

    void passiveRefusalThenValidPort() {
        WhenShown<CPassiveDlg>([](CPassiveDlg* pDlg) {
            auto* pEdit = qobject_cast<QLineEdit*>(pDlg->GetDlgItem(IDC_PASSIVE_PORT));
            QTest::keyClicks(pEdit, QStringLiteral("0"));
            Click(pDlg, IDOK);
            QVERIFY(pDlg->isVisible());
            pEdit->clear();
            QTest::keyClicks(pEdit, QStringLiteral("6000"));
            QTest::keyClick(pEdit, Qt::Key_Return);
        });
        SendCommand(Sheet(), ID_CONNECT_TCP_PASSIVE);
        QCOMPARE(Boxes().Count(), 1);
        QCOMPARE(g_settings.ConnectParam, std::string("6000"));
    }

    void passiveEscapeCancels() {
        g_settings.ConnectParam = "5000";
        WhenShown<CPassiveDlg>([](CPassiveDlg* pDlg) {
            QTest::keyClicks(pDlg->GetDlgItem(IDC_PASSIVE_PORT), QStringLiteral("6000"));
            QTest::keyClick(pDlg, Qt::Key_Escape);
        });
        SendCommand(Sheet(), ID_CONNECT_TCP_PASSIVE);
        QCOMPARE(g_settings.ConnectionType, static_cast<int>(ID_CONNECT_TCP_PASSIVE));
        QCOMPARE(g_settings.ConnectParam, std::string("5000"));
    }

    void serialDefaults() {
        QStringList comPorts;
        WhenShown<CSerialDlg>([&comPorts](CSerialDlg* pDlg) {
            QCOMPARE(pDlg->windowTitle(), QStringLiteral("Asynchronous Serial Connection"));
            QCOMPARE(List(pDlg, IDC_COM_PORT)->currentText(), QStringLiteral("COM1"));
            QCOMPARE(List(pDlg, IDC_BAUD_RATE)->currentText(), QStringLiteral("4800"));
            QCOMPARE(List(pDlg, IDC_PARITY)->currentText(), QStringLiteral("Even"));
            QCOMPARE(List(pDlg, IDC_DATA_BITS)->currentText(), QStringLiteral("7"));
            QCOMPARE(List(pDlg, IDC_STOP_BITS)->currentText(), QStringLiteral("1"));
            for (int i = 0; i < List(pDlg, IDC_COM_PORT)->count(); ++i) {
                comPorts << List(pDlg, IDC_COM_PORT)->itemText(i);
            }
            Click(pDlg, IDOK);
        });

        SendCommand(Sheet(), ID_CONNECT_ASYNC_SERIAL);

        QCOMPARE(g_settings.ConnectionType, static_cast<int>(ID_CONNECT_ASYNC_SERIAL));
        QCOMPARE(TypeLabel(), QStringLiteral("Asynchronous serial conenction"));
        QCOMPARE(g_settings.ConnectParam, std::string("COM1"));
        QCOMPARE(g_settings.LineSettings, std::string("4800,E,7,1"));
        // COM1 to COM4 and every port the system has, each once.
        for (const QString& port : AvailableSerialPorts()) {
            QCOMPARE(comPorts.count(port), 1);
        }
        QCOMPARE(comPorts.size(), AvailableSerialPorts().size());
    }

    void serialLineSettings_data() {
        QTest::addColumn<QString>("baud");
        QTest::addColumn<QString>("parity");
        QTest::addColumn<QString>("dataBits");
        QTest::addColumn<QString>("stopBits");
        QTest::addColumn<QString>("lineSettings");
        QTest::newRow("space") << "256000"
                               << "Space"
                               << "8"
                               << "1.5"
                               << "256000,S,8,1.5";
        QTest::newRow("none") << "115200"
                              << "No"
                              << "8"
                              << "1"
                              << "115200,N,8,1";
        QTest::newRow("odd") << "9600"
                             << "Odd"
                             << "8"
                             << "1.5"
                             << "9600,O,8,1.5";
        QTest::newRow("mark") << "110"
                              << "Mark"
                              << "7"
                              << "2"
                              << "110,M,7,2";
    }
    void serialLineSettings() {
        QFETCH(QString, baud);
        QFETCH(QString, parity);
        QFETCH(QString, dataBits);
        QFETCH(QString, stopBits);
        QFETCH(QString, lineSettings);
        WhenShown<CSerialDlg>([&](CSerialDlg* pDlg) {
            Choose(pDlg, IDC_COM_PORT, QStringLiteral("COM3"));
            Choose(pDlg, IDC_BAUD_RATE, baud);
            Choose(pDlg, IDC_PARITY, parity);
            Choose(pDlg, IDC_DATA_BITS, dataBits);
            Choose(pDlg, IDC_STOP_BITS, stopBits);
            Click(pDlg, IDOK);
        });

        SendCommand(Sheet(), ID_CONNECT_ASYNC_SERIAL);

        QCOMPARE(g_settings.ConnectParam, std::string("COM3"));
        QCOMPARE(g_settings.LineSettings, lineSettings.toStdString());
    }

    void serialListsInTheirOrder() {
        QStringList parities;
        QStringList bauds;
        WhenShown<CSerialDlg>([&](CSerialDlg* pDlg) {
            for (int i = 0; i < List(pDlg, IDC_PARITY)->count(); ++i) {
                parities << List(pDlg, IDC_PARITY)->itemText(i);
            }
            for (int i = 0; i < List(pDlg, IDC_BAUD_RATE)->count(); ++i) {
                bauds << List(pDlg, IDC_BAUD_RATE)->itemText(i);
            }
            Click(pDlg, IDCANCEL);
        });
        SendCommand(Sheet(), ID_CONNECT_ASYNC_SERIAL);
        QCOMPARE(parities, QStringList({"Even", "Mark", "No", "Odd", "Space"}));
        QCOMPARE(bauds.first(), QStringLiteral("110"));
        QCOMPARE(bauds.last(), QStringLiteral("256000"));
        QCOMPARE(bauds.size(), 15);
    }

    void serialTypedDevicePath() {
        WhenShown<CSerialDlg>([](CSerialDlg* pDlg) {
            QComboBox* pList = List(pDlg, IDC_COM_PORT);
            QVERIFY(pList->isEditable());
            pList->lineEdit()->selectAll();
            QTest::keyClicks(pList->lineEdit(), QStringLiteral("/dev/pts/7"));
            Click(pDlg, IDOK);
        });
        SendCommand(Sheet(), ID_CONNECT_ASYNC_SERIAL);
        QCOMPARE(g_settings.ConnectParam, std::string("/dev/pts/7"));
        QCOMPARE(g_settings.LineSettings, std::string("4800,E,7,1"));
    }

    void serialCancelKeepsParameters() {
        g_settings.ConnectParam = "5000";
        g_settings.LineSettings = "9600,N,8,1";
        WhenShown<CSerialDlg>([](CSerialDlg* pDlg) {
            Choose(pDlg, IDC_COM_PORT, QStringLiteral("COM2"));
            Click(pDlg, IDCANCEL);
        });
        SendCommand(Sheet(), ID_CONNECT_ASYNC_SERIAL);
        QCOMPARE(g_settings.ConnectionType, static_cast<int>(ID_CONNECT_ASYNC_SERIAL));
        QCOMPARE(g_settings.ConnectParam, std::string("5000"));
        QCOMPARE(g_settings.LineSettings, std::string("9600,N,8,1"));
    }

    // The parameter is shared: a serial port confirmed last is what a cancelled passive choice
    // listens with.
    void cancelledPassiveListensWithSerialPortName() {
        WhenShown<CSerialDlg>([](CSerialDlg* pDlg) {
            Choose(pDlg, IDC_COM_PORT, QStringLiteral("COM2"));
            Click(pDlg, IDOK);
        });
        SendCommand(Sheet(), ID_CONNECT_ASYNC_SERIAL);
        WhenShown<CPassiveDlg>([](CPassiveDlg* pDlg) { Click(pDlg, IDCANCEL); });
        SendCommand(Sheet(), ID_CONNECT_TCP_PASSIVE);

        Sheet().OnSystemConnect();

        QCOMPARE(Sheet().Title(), QStringLiteral("Vexlin - [ Listening::COM2 ]"));
        QCOMPARE(Boxes().Last().text, QStringLiteral("Listening for socket connection."));
    }

    void typeChangeLeavesLinkAndTitle() {
        g_settings.ConnectionType = static_cast<int>(ID_CONNECT_TCP_PASSIVE);
        g_settings.ConnectParam = "";
        Sheet().OnSystemConnect();
        const QString title = Sheet().Title();
        CCommObject* pListener = Sheet().m_pCommObject;
        QVERIFY(pListener != nullptr);

        SendCommand(Sheet(), ID_CONNECT_TCP_ACTIVE);

        QCOMPARE(Sheet().m_pCommObject, pListener);
        QCOMPARE(Sheet().Title(), title);
    }
};

VEXLIN_TEST_MAIN(TestTypeSelection)
#include "tst_typeselection.moc"
