#pragma once

#include "io/namelookup.h"
#include "windowing/propsheet.h"

class CMenuButton;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;

// The Connect Settings page: remote machine and port, the local computer's name and address, the
// traffic-log paths and switches, the connection type, and the Connect / DisConnect buttons. It
// edits the process-wide settings through its data exchange.
class CPropPg5 : public CPropertyPage {
    Q_OBJECT
public:
    CPropPg5();
    ~CPropPg5() override;

    BOOL OnSetActive() override;
    BOOL OnKillActive() override;

    // Enables DisConnect while the main window holds a communication object, Connect otherwise.
    void UpdateConnectButtons();
    // Stores the type, checks it in the Connect button's popup, shows its label and enables
    // Machine and Port only for TCP/IP Active and UDP/IP, and Use TLS only for TCP/IP Active.
    void SetConnectType(int nType);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    QWidget* CreateControl(const DlgItem& item, QWidget* pParent) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void OnConnect();
    void OnDisconnect();
    void OnConnectTypeLink();
    // Enables each log path edit while its record check box is checked.
    void EnableLogPaths();
    // Reads the computer's name and looks up its first IPv4 address on the name-lookup worker.
    // The address box stays empty until the address arrives; a name that does not resolve leaves
    // it empty.
    void ShowLocalHost();
    void ShowLocalAddress(const std::vector<in_addr>& addresses);

    QLabel* m_labelConnectType = nullptr;
    QPushButton* m_btnDisconnect = nullptr;
    CMenuButton* m_btnConnect = nullptr;
    QLineEdit* m_editMachine = nullptr;
    QLineEdit* m_editPort = nullptr;
    QAbstractButton* m_chkTls = nullptr;
    QAbstractButton* m_chkTxView = nullptr;
    QAbstractButton* m_chkRxView = nullptr;
    QLineEdit* m_editLocalName = nullptr;
    QLineEdit* m_editLocalAddress = nullptr;
    QLineEdit* m_editTxLogPath = nullptr;
    QLineEdit* m_editRxLogPath = nullptr;
    QAbstractButton* m_chkTxFile = nullptr;
    QAbstractButton* m_chkRxFile = nullptr;
    QString m_strLocalAddress;
    QString m_strLocalName;
    CNameLookup m_localLookup;
};
