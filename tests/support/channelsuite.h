#pragma once

#include "comm/commobject.h"
#include "support/wndspy.h"

#include <QByteArray>
#include <QObject>

#include <memory>

// The behaviour every channel shares, written once and run against each kind of link. A derived
// test class supplies a connected channel and the far end of its link (the peer); the suite's
// private slots run against both. The main window is a CWndSpy that records the channel's
// notifications.
class CChannelSuite : public QObject {
    Q_OBJECT
protected:
    // A new channel, open and connected to a fresh peer; nullptr when that fails.
    virtual std::unique_ptr<CCommObject> MakeConnectedChannel() = 0;
    // The far end: writes bytes to the channel, reads what the channel sent (waiting until
    // nBytes have arrived or a generous timeout passed), closes the link.
    virtual void PeerWrite(const QByteArray& bytes) = 0;
    virtual QByteArray PeerRead(int nBytes) = 0;
    virtual void PeerClose() = 0;

    [[nodiscard]] CWndSpy& MainWnd() { return *m_pMainWnd; }

protected slots:
    // Derived classes call these from their own init/cleanup slots.
    void SetUpMainWnd();
    void TearDownMainWnd();

private slots:
    // Filled in by the TCP channel's tests; the serial channel's tests inherit them unchanged.

private:
    std::unique_ptr<CWndSpy> m_pMainWnd;
};
