#pragma once

#include "comm/commobject.h"
#include "pages/connectionhost.h"
#include "pages/proppg4.h"
#include "pages/proppg5.h"
#include "platform/propsheet.h"

#include <memory>

class QMenuBar;

// The main window and connection controller: a two-page property sheet that owns the one
// communication object, turns the channel notifications into reads, teardown and the acceptance
// of one caller, offers Transmit to the pages, and shows the connection state in its title.
class CPropSht : public CPropertySheet, public CConnectionHost {
    Q_OBJECT
public:
    CPropSht();
    ~CPropSht() override;

    // Connection control (CConnectionHost)
    void OnSystemConnect() override;
    void OnSystemDisconnect() override;
    void Transmit(CByteBuffer* pData) override;
    [[nodiscard]] bool HasCommObject() const override { return m_pCommObject != nullptr; }

    // Connection-type commands
    void OnConnectTcpActive();
    void OnConnectTcpPassive();
    void OnConnectAsyncSerial();

    // Menu commands
    void OnMinimize();
    void OnUpdateRegistry();
    void OnAppAbout();

    // Channel notifications; each returns 1.
    LRESULT OnCommReceive();
    LRESULT OnCommClose();
    LRESULT OnCommAccept();

    [[nodiscard]] CPropPg4& TestDataPage() { return m_testDataPage; }
    [[nodiscard]] CPropPg5& ConnectSettingsPage() { return m_connectSettingsPage; }

    QMenuBar* m_pMenuBar = nullptr;
    CCommObject* m_pCommObject = nullptr;

protected:
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void ConnectTcpActive();
    void ConnectTcpPassive();
    void ConnectAsyncSerial();
    void DeleteCommObject();

    CPropPg4 m_testDataPage;
    CPropPg5 m_connectSettingsPage;
};
