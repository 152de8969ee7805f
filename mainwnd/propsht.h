#pragma once

#include "comm/commobject.h"
#include "comm/seriallines.h"
#include "io/linesettings.h"
#include "io/portwatch.h"
#include "link/linkerror.h"
#include "link/traffic.h"
#include "mainwnd/windowcheck.h"
#include "mainwnd/windowresponder.h"
#include "pages/connectionhost.h"
#include "pages/conversationpage.h"
#include "pages/proppg4.h"
#include "pages/proppg5.h"
#include "windowing/propsheet.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class CUdpComm;
class IWaitMonitor;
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
    std::uint32_t Transmit(const CByteBuffer* pData) override;
    // Transmit of an answer of the responder's rule at nRuleLine (0: none), which the traffic
    // listeners hear with the send.
    std::uint32_t Transmit(const CByteBuffer* pData, int nRuleLine);
    [[nodiscard]] bool HasCommObject() const override { return m_pCommObject != nullptr; }

    // Connection-type commands
    void OnConnectTcpActive();
    void OnConnectTcpPassive();
    void OnConnectAsyncSerial();
    void OnConnectUdp();

    // Menu commands
    void OnMinimize();
    void OnUpdateRegistry();
    void OnAppAbout();
    // Data menu: the Type Data dialog fills the Data to Send pane (and shows the Test Data page).
    void OnTypeData();
    // Data menu: Record Timing turns the timing files of the traffic logs on or off.
    void OnRecordTiming();
    // Data menu: writes the bytes of the received (or to-send) pane to a file the user names.
    void OnSaveData(bool bReceived);
    // Data menu: writes the Conversation page's rows as lines, or bAsCheck the rows of its
    // selected (else last) link as a check file, to a file the user names.
    void OnSaveConversation(bool bAsCheck);
    // Data menu: the responder's dialog.
    void OnResponder();
    // Data menu: runs the steps of a check file that the user names over the current link.
    void OnRunCheck();

    // Channel notifications; each returns 1.
    LRESULT OnCommReceive();
    LRESULT OnCommClose();
    LRESULT OnCommAccept();

    // How long a port that went away is waited for.
    static constexpr std::chrono::seconds kReopenWindow{60};

protected:
    // The menu bar once the window is initialised, and the current communication object, owned
    // here (null when there is none). Windows derived for tests and benchmarks look at them and
    // may install a channel they connected themselves.
    QMenuBar* m_pMenuBar = nullptr;
    CCommObject* m_pCommObject = nullptr;

    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Hands one delivery of the receive pump to the Test Data page.
    virtual void DeliverReceived(CByteBuffer* pData);
    // The channel that the AsyncSerial branch of Connect opens.
    [[nodiscard]] virtual std::unique_ptr<CCommObject>
    MakeSerialChannel(const std::string& strDevice, const std::string& strSettings,
                      const CLineControl& control);

private:
    // One delivery never gathers more than this, the whole thousands within 1 MiB, so a peer that
    // sends without pause cannot keep the window in one notification; what is left raises the
    // next one. A delivery of this size is displayed and logged in about a millisecond, and a
    // flood is read in few deliveries.
    static constexpr std::uint32_t kMaxDelivery = 1024000;

    void ShrinkByTwelvePixels();
    void ConnectTcpActive();
    void ConnectTcpPassive();
    // Makes a listener on nPort the current object: the port it took, or nothing after the
    // failure box (no object is then current).
    std::optional<UINT> StartListening(int nPort);
    // The passive link's listener again, after its caller left: no box, the listening title.
    struct SPassiveLink;
    void ListenAgain(const SPassiveLink& passive);
    void SetListeningTitle(const std::string& strParam);
    void ConnectAsyncSerial();
    void ConnectUdp();
    // The remote that the page names, and how making a link with it in the wait window ended:
    // the link's failure, if any, or the user's request to close the window, which cancelled the
    // wait and closes the window (then nothing more is shown).
    struct SRemote {
        QString strMachine;
        UINT nPort = 0;
    };
    struct SOpened {
        std::optional<CLinkError> error;
        bool bCloseAsked = false;
    };
    // Runs open with the remote in the wait window "Connecting to HOST:PORT".
    SOpened OpenInWaitWindow(
        const std::function<std::optional<CLinkError>(const SRemote&, IWaitMonitor*)>& open);
    void ShowConnectFailure(const CLinkError& error);
    // TCP/IP Active with Use TLS (mainwnd/propshttls.cpp): a certificate that cannot be verified
    // is shown to the user, who may trust it for the host and port.
    void ConnectTlsActive();
    // Whether the user trusts the certificate of the TLS channel current now; its trust is stored
    // for the remote then. False also when the channel went while the user was asked.
    [[nodiscard]] bool TrustCertificate(const SRemote& remote);
    // The current object when it is a UDP link.
    [[nodiscard]] CUdpComm* DatagramLink() const;
    void SetTitleAfterConnect();
    // Works the modem lines of the current object while it is a connected serial link.
    void FollowSerialLines();
    // After an unplug: watches for the port, and reopens it with the same settings when it is
    // back.
    void WatchForPort();
    void ReopenReturnedPort();
    void ShowSerialLines();
    // Tells the traffic listeners of an output line that a toggle set (none: nothing changed).
    void TellLineToggled(const char* pszLine, std::optional<bool> level);
    // Checks Record Timing in the menu as the setting says.
    void ShowRecordTiming();
    // Reads the stored rules file and switch; a file that cannot be read while the responder is
    // on is said in a box.
    void StartResponder();
    // What the current channel has pending, up to kMaxDelivery bytes, until a read comes back
    // short (link/receivepump.h).
    void ReadPending(CByteBuffer& rBuffer);
    // What the current channel's Send took of bytes, the reason for a short send, and whether
    // the user asked the window to close meanwhile (which cancels the send); the channel is told
    // of the wait window for the time of the send.
    struct SSendOutcome {
        std::uint32_t nSent = 0;
        int nError = 0;
        bool bCloseAsked = false;
    };
    SSendOutcome SendThroughWindow(const CByteBuffer& bytes);
    void ShowIncompleteSend(std::uint32_t nSent, std::uint32_t nTotal, int nError);
    // Asks for a file (strTitle) and writes bytes to it, unless one of the window's writers has
    // it; a failure is told in a box (pszCaption) about strWhat ("data"). The path once saved.
    std::optional<QString> SaveToChosenFile(const QString& strTitle, const QString& strWhat,
                                            const char* pszCaption, const CByteBuffer& bytes);
    // Deletes the current channel; a link that was made is told to the traffic listeners as
    // closed, by closing (the peer's close, or this program's).
    void DeleteCommObject(ELinkEvent closing = ELinkEvent::ClosedHere);
    void SetTitle(unsigned nStringId);
    void ShowBox(const char* pszText, const char* pszCaption, UINT nIcon);
    void ShowBox(const QString& text, const char* pszCaption, UINT nIcon);

    // Counts the deletions of channels, so that code that waited can tell whether its channel
    // is still the one.
    std::uint64_t m_nCommDeletions = 0;
    // Hears every delivery, every send the link took and the link's events: the Test Data page's
    // traffic line and timing files listen, the run of a check, and the responder.
    CTrafficHub m_trafficHub;
    // Runs a check file's steps over the link (Data > Run Check...).
    CWindowCheck m_windowCheck{this, *this};
    CWindowResponder m_responder;

protected:
    // The pages, made in this order among the members; windows derived for tests and
    // benchmarks work them as the user does.
    CPropPg4 m_testDataPage;
    CPropPg5 m_connectSettingsPage;
    CConversationPage m_conversationPage;

private:
    CSerialLineControl m_serialLines;

    // The current serial link as it was opened, to open it again after an unplug. The port is
    // named by its stable name, which the device keeps when it comes back.
    struct SSerialLink {
        std::string strPort;
        std::string strLineSettings;
        CLineControl control;
    };
    std::optional<SSerialLink> m_serialLink;
    // The passive link that the last Connect made, while its listener or its caller is the
    // current object: the port the listener took and the parameter its title shows.
    struct SPassiveLink {
        UINT nPort = 0;
        std::string strParam;
    };
    std::optional<SPassiveLink> m_passiveLink;
    std::optional<SSerialLink> m_awaitedLink;
    CPortWatch m_portWatch{kReopenWindow};
};
