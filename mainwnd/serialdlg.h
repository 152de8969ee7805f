#pragma once

#include "windowing/dialog.h"

#include <string>

class QCheckBox;
class QComboBox;

// Asks for the serial port, its line settings, its flow control and lines, and whether a port
// that went away is reopened when it returns (template 134). A run opens on the members as the
// caller set them; a member that is empty or unusable gives the list's default: COM1, 4800 baud,
// Even parity, 7 data bits, 1 stop bit, no flow control, DTR and RTS raised, reopening on. The
// COM Port list offers COM1 to COM4 and the ports this system has, described, and also takes a
// typed device path; the Baud Rate list also takes a typed rate. OK refuses a rate that is not a
// whole number from 50 to 12000000 with a warning and stays open; otherwise it builds the
// line-settings string "baud,parity letter,data bits,stop bits", for example "4800,E,7,1", and
// the port name is the device alone, without its description.
class CSerialDlg : public CDialog {
    Q_OBJECT
public:
    explicit CSerialDlg(QWidget* pParent = nullptr);

    std::string m_strPortName;
    std::string m_strLineSettings;
    // "None", "RTS/CTS" or "XON/XOFF".
    std::string m_strFlowControl = "None";
    // The lines raised at Open: "DTR,RTS", "DTR", "RTS" or "".
    std::string m_strLines = "DTR,RTS";
    int m_bReopen = 1;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;

private:
    void AddSystemPorts();
    void SelectDefaults();
    void SelectMembers();
    void SelectLineSettings();
    void EnableRts();
    [[nodiscard]] QString PortPath() const;

    QComboBox* m_pParity = nullptr;
    QComboBox* m_pStopBits = nullptr;
    QComboBox* m_pDataBits = nullptr;
    QComboBox* m_pComPort = nullptr;
    QComboBox* m_pBaudRate = nullptr;
    QComboBox* m_pFlowControl = nullptr;
    QCheckBox* m_pAssertDtr = nullptr;
    QCheckBox* m_pAssertRts = nullptr;
    QCheckBox* m_pReopen = nullptr;
};
