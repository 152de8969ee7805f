#pragma once

#include "comm/commobject.h"
#include "support/wndspy.h"

#include <QByteArray>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>

// The behaviour every channel shares, written once and run against each kind of link. A derived
// test class supplies a connected channel and the far end of its link (the peer); the suite's
// private slots run against both. The main window is a CWndSpy that records the channel's
// notifications.
class CChannelSuite : public QObject {
    Q_OBJECT
public:
    // Generous: a loaded test machine must not turn a slow delivery into a failure.
    static constexpr int kTimeoutMs = 20000;
    // What the suite sends to an echoing peer.
    static constexpr int kEchoedBytes = 16 * 1024 * 1024;

protected:
    // A new channel, open and connected to a fresh peer; nullptr when that fails.
    virtual std::unique_ptr<CCommObject> MakeConnectedChannel() = 0;
    // The same with a peer that writes back everything it takes, as an echo server or a device
    // that echoes does: while its answer is not taken, it takes no more. The link holds no more
    // than a few hundred kilobytes, far less than the suite sends through it.
    virtual std::unique_ptr<CCommObject> MakeEchoedChannel() = 0;
    // The far end. PeerWrite hands bytes to the link and returns without waiting for the channel
    // to read them. The peer keeps taking what the channel sends in the background, so that a
    // large Send does not stall on a full link; PeerRead returns the next nBytes of it, waiting
    // until they have arrived or kTimeoutMs passed (then what did arrive). PeerClose ends the link.
    virtual void PeerWrite(const QByteArray& bytes) = 0;
    virtual QByteArray PeerRead(int nBytes) = 0;
    virtual void PeerClose() = 0;
    // While paused the peer takes nothing the channel sends; what it holds back comes afterwards.
    virtual void PeerPause(bool bPaused) = 0;

    [[nodiscard]] CWndSpy& MainWnd() { return *m_pMainWnd; }

    // What the main window's receive pump gathered: all bytes in order, and the sizes of the
    // reads that each WM_COMM_RECEIVE made.
    struct CPumpLog {
        QByteArray received;
        QList<QList<int>> deliveries;
    };
    // Makes the main window answer WM_COMM_RECEIVE as the program's receive pump does: reads of
    // nStep bytes (1000, the pump's steps of old, unless given) from the current channel until one
    // returns fewer. No current channel: no reads.
    static constexpr int kPumpStep = 1000;
    void PumpOnReceive(std::function<CCommObject*()> currentChannel, CPumpLog& rLog,
                       int nStep = kPumpStep);
    void PumpOnReceive(CCommObject& rChannel, CPumpLog& rLog, int nStep = kPumpStep);

    // Bytes that show a lost, repeated or reordered byte: each four-byte group holds its index.
    [[nodiscard]] static QByteArray CountingBytes(int nLength);

    // Sends CountingBytes(kEchoedBytes) through rpChannel while its peer ends the link, the main
    // window reading as the program's pump does (into rLog) and deleting the channel inside its
    // close notification, as the window does; then waits for that close and for whatever else
    // was due. What the send took and why it stopped, and the closes notified while it was under
    // way and in all.
    struct SEndedSend {
        int nSent = 0;
        int nError = 0;
        int nClosesDuringSend = 0;
        int nCloses = 0;
    };
    [[nodiscard]] SEndedSend SendWhilePeerEnds(std::unique_ptr<CCommObject>& rpChannel,
                                               CPumpLog& rLog);

protected slots:
    // Derived classes call these from their own init/cleanup slots.
    void SetUpMainWnd();
    void TearDownMainWnd();

private slots:
    void sentBytesOfEveryValueArrive();
    void peerBytesAreNotifiedAndReadBack();
    void peerCloseIsNotifiedOnceAfterItsBytes();
    void receiveWithNothingPendingReturnsZero();
    void readsNeverExceedTheAskedSize();
    void largeBlockArrivesWholeAndInOrder();
    void echoedSendArrivesWhole();
    void deletingTheChannelWhileItSendsReturns();
    void sendWhileSendingIsRefused();
    void stalledSendWaitsUntilCancelled();

private:
    std::unique_ptr<CWndSpy> m_pMainWnd;
};
