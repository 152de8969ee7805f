#pragma once

#include "platform/propsheet.h"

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
    // Machine and Port only for TCP/IP Active.
    void SetConnectType(int nType);
};
