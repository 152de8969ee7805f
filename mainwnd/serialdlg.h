#pragma once

#include "platform/dialog.h"

#include <string>

class QComboBox;

// Asks for the serial port and its line settings (template 134). Every run opens on COM1, 4800
// baud, Even parity, 7 data bits and 1 stop bit. The COM Port list offers COM1 to COM4 and the
// ports this system has, and also takes a typed device path. OK builds the line-settings string
// "baud,parity letter,data bits,stop bits", for example "4800,E,7,1".
class CSerialDlg : public CDialog {
    Q_OBJECT
public:
    explicit CSerialDlg(QWidget* pParent = nullptr);

    std::string m_strPortName;
    std::string m_strLineSettings;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;

private:
    void AddSystemPorts();

    QComboBox* m_pParity = nullptr;
    QComboBox* m_pStopBits = nullptr;
    QComboBox* m_pDataBits = nullptr;
    QComboBox* m_pComPort = nullptr;
    QComboBox* m_pBaudRate = nullptr;
};
