#include "support/testmain.h"

#include "mainwnd/sheetfixture.h"

#include "io/serialports.h"
#include "mainwnd/passivedlg.h"
#include "mainwnd/serialdlg.h"
#include "resources/resource.h"

#include <QCheckBox>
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
    // A missing label gives an empty string, so the comparison in the test fails and nothing is
    // dereferenced.
    [[nodiscard]] QString TypeLabel() {
        auto* pLabel =
            qobject_cast<QLabel*>(Sheet().ConnectSettingsPage().GetDlgItem(IDC_CONNECT_TYPE));
        return pLabel != nullptr ? pLabel->text() : QString();
    }
    // Static, like the helpers below, so that callbacks which do not capture this can use it. A
    // failing check here leaves only this helper, and the callback goes on.
    static void Click(CDialog* pDlg, int nId) {
        auto* pButton = qobject_cast<QPushButton*>(pDlg->GetDlgItem(nId));
        QVERIFY(pButton != nullptr);
        QTest::mouseClick(pButton, Qt::LeftButton);
    }
    static QComboBox* List(CDialog* pDlg, int nId) {
        return qobject_cast<QComboBox*>(pDlg->GetDlgItem(nId));
    }
    static QCheckBox* Check(CDialog* pDlg, int nId) {
        return qobject_cast<QCheckBox*>(pDlg->GetDlgItem(nId));
    }
    static void TypeInto(QComboBox* pList, const QString& text) {
        QVERIFY(pList != nullptr && pList->isEditable());
        // Selecting and deleting first clears the field even when text is empty; typing alone
        // would then leave the old value standing.
        pList->lineEdit()->selectAll();
        QTest::keyClick(pList->lineEdit(), Qt::Key_Delete);
        QTest::keyClicks(pList->lineEdit(), text);
    }
    static void Choose(CDialog* pDlg, int nId, const QString& text) {
        QComboBox* pList = List(pDlg, nId);
        QVERIFY(pList != nullptr);
        // The match is exact and case-sensitive, and a missing item fails with its text in the
        // message, so a changed list is not taken for a changed setting.
        const int nIndex = pList->findText(text, Qt::MatchExactly);
        QVERIFY2(nIndex >= 0, qPrintable(text));
        pList->setCurrentIndex(nIndex);
    }
    // Types into the passive dialog, presses OK, and notes whether the dialog stayed open
    // (then cancels it).
    void AnswerPassiveDialog(const QString& text, bool& rbStayedOpen, bool& rbBoxOwnedByDialog) {
        // The text is captured by value because the callback runs after this function has
        // returned. The two flags are references and must live in the caller until its SendCommand
        // is done.
        WhenShown<CPassiveDlg>([this, text, &rbStayedOpen, &rbBoxOwnedByDialog](CPassiveDlg* pDlg) {
            auto* pEdit = qobject_cast<QLineEdit*>(pDlg->GetDlgItem(IDC_PASSIVE_PORT));
            QVERIFY(pEdit != nullptr);
            QCOMPARE(pEdit->text(), QString()); // every run opens empty
            QTest::keyClicks(pEdit, text);
            Click(pDlg, IDOK);
            rbStayedOpen = pDlg->isVisible();
            // The click returns only after the message box has come and gone, so the recorded box
            // can be examined here. Its owner must be the dialog and not the sheet behind it.
            rbBoxOwnedByDialog = Boxes().Count() > 0 && Boxes().Last().owner.data() == pDlg;
            // A refused value leaves the dialog running with the text still in place. Cancel is
            // then the only way left to end the modal run and let SendCommand return.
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
        // Starts from serial with values unlike the defaults, so both the change of type and the
        // survival of the parameters are visible afterwards.
        g_settings.ConnectParam = "COM2";
        g_settings.LineSettings = "9600,N,8,1";
        g_settings.ConnectionType = static_cast<int>(ID_CONNECT_ASYNC_SERIAL);

        // No callback is armed, as this type has nothing to ask: the command only sets the type
        // and its label.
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
        // The number at the start decides: 80 is positive, so the letters after it do not matter,
        // while "abc" yields no number at all. There is no upper limit, as the row with 70000
        // shows.
        QTest::newRow("trailing letters") << "80abc" << true;
        QTest::newRow("leading blank") << " 443" << true;
        QTest::newRow("above 65535") << "70000" << true;
    }
    void passivePort() {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        // A marker no row types, so an untouched parameter can be told from one that was
        // overwritten.
        g_settings.ConnectParam = "before";
        bool bStayedOpen = false;
        bool bBoxOwnedByDialog = false;
        AnswerPassiveDialog(text, bStayedOpen, bBoxOwnedByDialog);

        SendCommand(Sheet(), ID_CONNECT_TCP_PASSIVE);

        // The type has changed whether or not the port was accepted, since it does not wait for
        // the dialog.
        QCOMPARE(g_settings.ConnectionType, static_cast<int>(ID_CONNECT_TCP_PASSIVE));
        QCOMPARE(TypeLabel(), QStringLiteral("TCP/IP passive connection"));
        QCOMPARE(bStayedOpen, !accepted);
        // The parameter receives the text exactly as typed, with the leading blank of " 443" or
        // the letters of "80abc", and not the parsed number.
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

    // A refusal does not end the dialog: the same run can be corrected and confirmed.
    void passiveRefusalThenValidPort() {
        WhenShown<CPassiveDlg>([](CPassiveDlg* pDlg) {
            auto* pEdit = qobject_cast<QLineEdit*>(pDlg->GetDlgItem(IDC_PASSIVE_PORT));
            QTest::keyClicks(pEdit, QStringLiteral("0"));
            Click(pDlg, IDOK);
            QVERIFY(pDlg->isVisible());
            pEdit->clear();
            QTest::keyClicks(pEdit, QStringLiteral("6000"));
            // Return in the edit activates the default button, so this confirms the dialog without
            // a click on OK.
            QTest::keyClick(pEdit, Qt::Key_Return);
        });
        SendCommand(Sheet(), ID_CONNECT_TCP_PASSIVE);
        // The one box belongs to the "0"; the second attempt must not add another.
        QCOMPARE(Boxes().Count(), 1);
        QCOMPARE(g_settings.ConnectParam, std::string("6000"));
    }

    void passiveEscapeCancels() {
        g_settings.ConnectParam = "5000";
        WhenShown<CPassiveDlg>([](CPassiveDlg* pDlg) {
            QTest::keyClicks(pDlg->GetDlgItem(IDC_PASSIVE_PORT), QStringLiteral("6000"));
            // Escape goes to the dialog itself and rejects it, so the 6000 already typed is
            // dropped and 5000 stays.
            QTest::keyClick(pDlg, Qt::Key_Escape);
        });
        SendCommand(Sheet(), ID_CONNECT_TCP_PASSIVE);
        QCOMPARE(g_settings.ConnectionType, static_cast<int>(ID_CONNECT_TCP_PASSIVE));
        QCOMPARE(g_settings.ConnectParam, std::string("5000"));
    }

    // Needs settings that no earlier test has touched. The first test leaves 9600,N,8,1 in
    // LineSettings, and the dialog would open on that instead of 4800,E,7,1.
    void serialDefaults() {
        QStringList comPorts;
        WhenShown<CSerialDlg>([&comPorts](CSerialDlg* pDlg) {
            QCOMPARE(pDlg->windowTitle(), QStringLiteral("Asynchronous Serial Connection"));
            QCOMPARE(List(pDlg, IDC_COM_PORT)->currentText(), QStringLiteral("COM1"));
            QCOMPARE(List(pDlg, IDC_BAUD_RATE)->currentText(), QStringLiteral("4800"));
            QCOMPARE(List(pDlg, IDC_PARITY)->currentText(), QStringLiteral("Even"));
            QCOMPARE(List(pDlg, IDC_DATA_BITS)->currentText(), QStringLiteral("7"));
            QCOMPARE(List(pDlg, IDC_STOP_BITS)->currentText(), QStringLiteral("1"));
            // The names are copied out so they can be compared with the available ports after the
            // dialog is gone.
            for (int i = 0; i < List(pDlg, IDC_COM_PORT)->count(); ++i) {
                comPorts << List(pDlg, IDC_COM_PORT)->itemText(i);
            }
            Click(pDlg, IDOK);
        });

        SendCommand(Sheet(), ID_CONNECT_ASYNC_SERIAL);

        QCOMPARE(g_settings.ConnectionType, static_cast<int>(ID_CONNECT_ASYNC_SERIAL));
        QCOMPARE(TypeLabel(), QStringLiteral("Asynchronous serial conenction"));
        QCOMPARE(g_settings.ConnectParam, std::string("COM1"));
        // The order is rate, parity letter, data bits, stop bits, separated by commas and without
        // blanks.
        QCOMPARE(g_settings.LineSettings, std::string("4800,E,7,1"));
        // COM1 to COM4 and every port the system has, each once.
        for (const SSerialPortChoice& port : AvailableSerialPorts()) {
            QCOMPARE(comPorts.count(port.strLabel), 1);
        }
        // The loop finds each available port once; equal sizes then rule out further names in the
        // list.
        QCOMPARE(comPorts.size(), AvailableSerialPorts().size());
    }

    void serialLineSettings_data() {
        QTest::addColumn<QString>("baud");
        QTest::addColumn<QString>("parity");
        QTest::addColumn<QString>("dataBits");
        QTest::addColumn<QString>("stopBits");
        QTest::addColumn<QString>("lineSettings");
        // Parity is stored as the first letter of its list text: Space gives S, No gives N, Odd
        // gives O and Mark gives M. Stop bits keep their text, so 1.5 is stored as 1.5.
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
            // COM3 differs from the default COM1, so the port check below cannot pass on an
            // untouched list.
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

    // Fixes the order of the items, which the choice by text in the other tests would not notice.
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
        // The first fifteen rates end at 256000 and the faster ones follow as a second group. That
        // group starts at 230400, so the list as a whole is not sorted by value.
        QCOMPARE(bauds.at(14), QStringLiteral("256000"));
        QCOMPARE(bauds.mid(15),
                 QStringList({"230400", "460800", "500000", "576000", "921600", "1000000",
                              "1500000", "2000000", "3000000", "4000000"}));
    }

    // The port list takes free text: a path that is not among its items is stored unchanged, and
    // the line settings keep their defaults.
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

    void serialTypedRate_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("lineSettings"); // empty: refused
        QTest::newRow("listed fast rate") << "921600"
                                          << "921600,E,7,1";
        QTest::newRow("free rate") << "250000"
                                   << "250000,E,7,1";
        // Both ends of the range are accepted: 50 and 12000000 pass, while 49 and 99999999 are
        // refused.
        QTest::newRow("lowest") << "50"
                                << "50,E,7,1";
        QTest::newRow("highest") << "12000000"
                                 << "12000000,E,7,1";
        // Blanks around the number are dropped before it is stored, unlike the passive port, which
        // keeps them.
        QTest::newRow("blanks around") << " 9600 "
                                       << "9600,E,7,1";
        QTest::newRow("letters") << "abc"
                                 << "";
        QTest::newRow("zero") << "0"
                              << "";
        QTest::newRow("negative") << "-9600"
                                  << "";
        QTest::newRow("above the range") << "99999999"
                                         << "";
        QTest::newRow("below the range") << "49"
                                         << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void serialTypedRate() {
        QFETCH(QString, typed);
        QFETCH(QString, lineSettings);
        const bool bAccepted = !lineSettings.isEmpty();
        // Not a readable line setting, so the dialog opens on its defaults. That is why the
        // accepted rows end in E,7,1 whatever rate is typed.
        g_settings.LineSettings = "before";
        bool bStayedOpen = false;
        bool bBoxOwnedByDialog = false;
        QString textAfterBox;
        WhenShown<CSerialDlg>([&](CSerialDlg* pDlg) {
            TypeInto(List(pDlg, IDC_BAUD_RATE), typed);
            Click(pDlg, IDOK);
            // Read before the Cancel below, which closes the dialog in either case.
            bStayedOpen = pDlg->isVisible();
            bBoxOwnedByDialog = Boxes().Count() > 0 && Boxes().Last().owner.data() == pDlg;
            textAfterBox = List(pDlg, IDC_BAUD_RATE)->currentText();
            if (bStayedOpen) {
                Click(pDlg, IDCANCEL);
            }
        });

        SendCommand(Sheet(), ID_CONNECT_ASYNC_SERIAL);

        QCOMPARE(bStayedOpen, !bAccepted);
        QCOMPARE(g_settings.LineSettings,
                 bAccepted ? lineSettings.toStdString() : std::string("before"));
        // An accepted rate raises no box, so the checks on the box that follow apply to refusals
        // alone.
        if (bAccepted) {
            QCOMPARE(Boxes().Count(), 0);
            return;
        }
        QCOMPARE(Boxes().Count(), 1);
        QCOMPARE(Boxes().Last().text,
                 QStringLiteral("The baud rate must be a whole number from 50 to 12000000."));
        QCOMPARE(Boxes().Last().caption, QStringLiteral("Baud Rate Error"));
        QCOMPARE(Boxes().Last().icon, QMessageBox::Warning);
        QVERIFY(bBoxOwnedByDialog);
        // The refused text is left as typed, with no fallback to the last valid rate, so it can be
        // corrected.
        QCOMPARE(textAfterBox, typed);
    }

    void serialFlowControlAndLines() {
        bool bRtsEnabledAtFirst = false;
        // Both flags start at the value that fails the check, so a callback that never ran cannot
        // pass.
        bool bRtsEnabledUnderRtsCts = true;
        WhenShown<CSerialDlg>([&](CSerialDlg* pDlg) {
            QCOMPARE(List(pDlg, IDC_FLOW_CONTROL)->currentText(), QStringLiteral("None"));
            QVERIFY(Check(pDlg, IDC_ASSERT_DTR)->isChecked());
            QVERIFY(Check(pDlg, IDC_ASSERT_RTS)->isChecked());
            QVERIFY(Check(pDlg, IDC_REOPEN)->isChecked());
            bRtsEnabledAtFirst = Check(pDlg, IDC_ASSERT_RTS)->isEnabled();
            // Under RTS/CTS the handshake drives the RTS line, so its check box is disabled. It
            // stays ticked all the same.
            Choose(pDlg, IDC_FLOW_CONTROL, QStringLiteral("RTS/CTS"));
            bRtsEnabledUnderRtsCts = Check(pDlg, IDC_ASSERT_RTS)->isEnabled();
            QTest::mouseClick(Check(pDlg, IDC_ASSERT_DTR), Qt::LeftButton);
            QTest::mouseClick(Check(pDlg, IDC_REOPEN), Qt::LeftButton);
            Click(pDlg, IDOK);
        });
        SendCommand(Sheet(), ID_CONNECT_ASYNC_SERIAL);
        QVERIFY(bRtsEnabledAtFirst);
        QVERIFY(!bRtsEnabledUnderRtsCts);
        QCOMPARE(g_settings.FlowControl, std::string("RTS/CTS"));
        // DTR was unticked above. RTS is still stored although its box is disabled, because the
        // tick counts and not the enabled state.
        QCOMPARE(g_settings.Lines, std::string("RTS"));
        // Reopen is stored as a number, and 0 stands for the unticked box.
        QCOMPARE(g_settings.Reopen, 0);
        QCOMPARE(g_settings.LineSettings, std::string("4800,E,7,1"));
    }

    // The next run shows what the last one confirmed, typed values among them.
    void serialOpensOnTheSettingsConfirmedLast() {
        WhenShown<CSerialDlg>([](CSerialDlg* pDlg) {
            // The name contains a blank, which has to survive storing and showing.
            TypeInto(List(pDlg, IDC_COM_PORT), QStringLiteral("/dev/my adapter"));
            TypeInto(List(pDlg, IDC_BAUD_RATE), QStringLiteral("250000"));
            Choose(pDlg, IDC_PARITY, QStringLiteral("Odd"));
            Choose(pDlg, IDC_DATA_BITS, QStringLiteral("8"));
            Choose(pDlg, IDC_STOP_BITS, QStringLiteral("2"));
            Choose(pDlg, IDC_FLOW_CONTROL, QStringLiteral("XON/XOFF"));
            QTest::mouseClick(Check(pDlg, IDC_ASSERT_RTS), Qt::LeftButton);
            Click(pDlg, IDOK);
        });
        SendCommand(Sheet(), ID_CONNECT_ASYNC_SERIAL);
        QCOMPARE(g_settings.ConnectParam, std::string("/dev/my adapter"));
        // The device is kept in ComPort as well as in ConnectParam. A passive port confirmed later
        // overwrites ConnectParam, so that field alone could not bring the device back.
        QCOMPARE(g_settings.ComPort, std::string("/dev/my adapter"));
        QCOMPARE(g_settings.LineSettings, std::string("250000,O,8,2"));

        QStringList shown;
        WhenShown<CSerialDlg>([&shown](CSerialDlg* pDlg) {
            // The order of the IDs here is the order of the expected list below: six list texts,
            // then the three check boxes as on or off.
            for (const int nId : {IDC_COM_PORT, IDC_BAUD_RATE, IDC_PARITY, IDC_DATA_BITS,
                                  IDC_STOP_BITS, IDC_FLOW_CONTROL}) {
                shown << List(pDlg, nId)->currentText();
            }
            for (const int nId : {IDC_ASSERT_DTR, IDC_ASSERT_RTS, IDC_REOPEN}) {
                shown << (Check(pDlg, nId)->isChecked() ? "on" : "off");
            }
            // Confirming without a change must store the same values again, so the typed rate of
            // 250000 survives a second pass.
            Click(pDlg, IDOK);
        });
        SendCommand(Sheet(), ID_CONNECT_ASYNC_SERIAL);
        QCOMPARE(shown, QStringList({"/dev/my adapter", "250000", "Odd", "8", "2", "XON/XOFF", "on",
                                     "off", "on"}));
        QCOMPARE(g_settings.LineSettings, std::string("250000,O,8,2"));
        // RTS was unticked in the first run and comes back unticked, which leaves DTR alone.
        QCOMPARE(g_settings.Lines, std::string("DTR"));
    }

    void serialUnusableSettingsOpenOnDefaults_data() {
        QTest::addColumn<QString>("lineSettings");
        QTest::addColumn<QString>("flow");
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QString>("confirmed");
        // With semicolons the line cannot be taken apart, so all four parts fall back. The flow
        // word and the line name are unknown too and give None and both boxes ticked.
        QTest::newRow("malformed") << "9600;N;8;1"
                                   << "hardware"
                                   << "CTS"
                                   << "4800,E,7,1";
        // A rate outside the range discards the whole line, not just the rate: the result has
        // parity E and 7 data bits, not N and 8.
        QTest::newRow("rate out of range") << "99999999,N,8,1"
                                           << ""
                                           << "DTR,,RTS"
                                           << "4800,E,7,1";
        // Only the part the lists lack falls back.
        QTest::newRow("data bits the list lacks") << "4800,O,5,1"
                                                  << "None"
                                                  << "DTR,RTS"
                                                  << "4800,O,7,1";
    }
    void serialUnusableSettingsOpenOnDefaults() {
        QFETCH(QString, lineSettings);
        QFETCH(QString, flow);
        QFETCH(QString, lines);
        QFETCH(QString, confirmed);
        // Planted before the command, since the dialog takes its opening state from these
        // settings.
        g_settings.LineSettings = lineSettings.toStdString();
        g_settings.FlowControl = flow.toStdString();
        g_settings.Lines = lines.toStdString();
        WhenShown<CSerialDlg>([](CSerialDlg* pDlg) {
            QCOMPARE(List(pDlg, IDC_COM_PORT)->currentText(), QStringLiteral("COM1"));
            QCOMPARE(List(pDlg, IDC_DATA_BITS)->currentText(), QStringLiteral("7"));
            QCOMPARE(List(pDlg, IDC_FLOW_CONTROL)->currentText(), QStringLiteral("None"));
            QVERIFY(Check(pDlg, IDC_ASSERT_DTR)->isChecked());
            QVERIFY(Check(pDlg, IDC_ASSERT_RTS)->isChecked());
            Click(pDlg, IDOK);
        });
        SendCommand(Sheet(), ID_CONNECT_ASYNC_SERIAL);
        // Pressing OK on the opening state writes the fallbacks back, so the unusable values are
        // gone from the settings afterwards.
        QCOMPARE(g_settings.LineSettings, confirmed.toStdString());
        QCOMPARE(g_settings.FlowControl, std::string("None"));
        QCOMPARE(g_settings.Lines, std::string("DTR,RTS"));
    }

    // Cancel drops the chosen COM2 and leaves both parameters alone, yet the type has already
    // changed to serial.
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
        // Confirming COM2 here puts the device name into ConnectParam.
        WhenShown<CSerialDlg>([](CSerialDlg* pDlg) {
            Choose(pDlg, IDC_COM_PORT, QStringLiteral("COM2"));
            Click(pDlg, IDOK);
        });
        SendCommand(Sheet(), ID_CONNECT_ASYNC_SERIAL);
        // Cancel switches the type to passive but writes no port, so the device name stays in the
        // shared parameter.
        WhenShown<CPassiveDlg>([](CPassiveDlg* pDlg) { Click(pDlg, IDCANCEL); });
        SendCommand(Sheet(), ID_CONNECT_TCP_PASSIVE);

        Sheet().OnSystemConnect();

        // The title repeats the parameter that the listener was started with, here the device name
        // in place of a port number.
        QCOMPARE(Sheet().Title(), QStringLiteral("Vexlin - [ Listening::COM2 ]"));
        QCOMPARE(Boxes().Last().text, QStringLiteral("Listening for socket connection."));
    }

    void typeChangeLeavesLinkAndTitle() {
        // The settings are set directly, with no dialog, to get a listener running before the type
        // is changed.
        g_settings.ConnectionType = static_cast<int>(ID_CONNECT_TCP_PASSIVE);
        g_settings.ConnectParam = "";
        Sheet().OnSystemConnect();
        const QString title = Sheet().Title();
        // The address is remembered so that the check below can tell the same object from a new
        // one that is also listening.
        CCommObject* pListener = Sheet().m_pCommObject;
        QVERIFY(pListener != nullptr);

        SendCommand(Sheet(), ID_CONNECT_TCP_ACTIVE);

        // Choosing a type only affects the next connection: the running listener is neither closed
        // nor replaced, and the title goes on describing it.
        QCOMPARE(Sheet().m_pCommObject, pListener);
        QCOMPARE(Sheet().Title(), title);
    }
};

VEXLIN_TEST_MAIN(TestTypeSelection)
#include "tst_typeselection.moc"
