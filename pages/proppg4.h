#pragma once

#include "link/traffic.h"
#include "link/trafficlog.h"
#include "pages/filereader.h"
#include "pages/grownplaces.h"
#include "pages/positionline.h"
#include "pages/trafficcount.h"
#include "panes/datapane.h"
#include "panes/panelayout.h"
#include "windowing/propsheet.h"

#include <QTimer>

#include <memory>
#include <string>
#include <vector>

class CByteBuffer;
class CProgressCtrl;
class CSelEdit;
class QAbstractButton;

// The Test Data page: the bytes to send and the bytes received, each as a hex / ASCII pane; import,
// send, comparison with an expected-data file, and the raw traffic logs of both directions. It
// hears the link's traffic (ITrafficListener) for its traffic line and the logs' timing files.
class CPropPg4 : public CPropertyPage, public ITrafficListener {
    Q_OBJECT
public:
    CPropPg4();
    ~CPropPg4() override;

    // The receive entry: called by the main window for every delivery of its receive pump, also
    // with an empty buffer and also before the page was ever shown. The caller keeps pData.
    void OnDataReceived(CByteBuffer* pData);

    BOOL OnSetActive() override;

    // The traffic line under the Data Received pane: the counts and reply time of the current
    // link (CTrafficCount), then the serial link's line state when there is one. It is redrawn
    // at once after a quiet spell and then at most every kTrafficInterval while traffic goes on,
    // so that a flood costs the receive path no drawing. Kept also before the page was shown.
    // A link made or accepted starts it afresh. With Record Timing, each chunk told is also a
    // line of its log's timing file, for what of it reached the log: the receive log has the
    // delivery, the transmit log the send, before they are told.
    void OnTraffic(const STrafficChunk& chunk) override;
    void OnLinkEvent(const SLinkEvent& event) override;
    // What the link accepted of one transmission, the first nAccepted bytes of given: put in the
    // transmit log at once, so that whatever is shown about the send afterwards finds them there.
    void RecordSent(const CByteBuffer& given, std::uint32_t nAccepted);
    // The serial link's line state; empty for none.
    void ShowLineState(const QString& text);
    static constexpr std::chrono::milliseconds kTrafficInterval{50};
    // The receive pane's boxes and its "last N of M bytes" text follow the bytes at most this
    // often while data keeps arriving; the bytes, the log and the counts take every delivery.
    static constexpr std::chrono::milliseconds kRxViewInterval{16};

    // Record one delivery in the receive log, or one transmission in the transmit log, as the
    // direction's path and switch in the settings say (CTrafficLog). A log that fails says so
    // once, in a box that comes after the call.
    void LogRxData(CByteBuffer* pData);
    void LogTxData(const CByteBuffer* pData);
    // The logs and their timing files take the switches as the settings say now (the user left
    // the page that sets them, or turned Record Timing): a log that failed and was switched off
    // records again at the next delivery with its switch on (CTrafficLog::Follow).
    void FollowLogSwitches();
    // Which of the window's writers has the file at strPath, by whatever name (None: no one): a
    // log or timing file that has it open, or will open it at its next record while switched on,
    // or the settings store. A save there is refused.
    [[nodiscard]] EFileRole WriterOf(const std::string& strPath) const;

    // Replaces the bytes of the Data to Send pane as Import File does: the selection goes, the
    // view returns to the start and the progress bar runs; with the view switch off the pane
    // stays empty. The page must have its window.
    void ReplaceTxData(const CByteBuffer& bytes);

    // While the receive pane holds fewer bytes than it was given since it was last cleared, the
    // sentence that says so ("The receive pane keeps the last 500 of 768 bytes received; ..."),
    // for whatever compares or saves the pane's bytes; empty otherwise.
    [[nodiscard]] QString RxShortfall() const;

    // The most bytes a file may hold to be imported or compared: what a pane can show.
    static constexpr std::uint32_t kMaxFileLength = CPaneLayout::kMaxBytes;

    CDataPane m_rxPane;
    CDataPane m_txPane;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    QWidget* CreateControl(const DlgItem& item, QWidget* pParent) override;
    LRESULT WindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // A page taller than its template gives the extra height to the panes (CPaneGrowth).
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    BOOL OnVScroll(UINT nId);
    void PlaceControls();
    // "Keep last": a valid number becomes the receive window at once; anything else is refused
    // with a box that names the range, and the field shows the window again.
    void OnKeepLastEntered();
    // The field shows the receive window; the text beside it "last N of M bytes" while the pane
    // holds fewer bytes than it was given since it was last cleared.
    void ShowKeepLast();
    void ShowRxWindow();
    // Puts the receive pane's bytes, selection and window text into view now.
    void ShowRxView();
    // Shows what arrived since the last showing, before anything reads the boxes or acts on them.
    void FlushRxView();
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
    // Asks for a file to read; empty when the user cancelled.
    [[nodiscard]] QString AskForFile();
    // Fills the empty pData with the bytes of the file at strPath (ReadFileBytes, at most
    // kMaxFileLength of them) while the busy cursor shows; with pProgress, its bar follows the
    // read. *pnError says why a Failed read failed.
    [[nodiscard]] EFileRead ReadChosenFile(const QString& strPath, CByteBuffer* pData, int* pnError,
                                           CProgressCtrl* pProgress = nullptr);
    // The message for a file that was not read; nError is the reason of a Failed read.
    void ShowRefusal(EFileRead result, const QString& strPath, int nError = 0);
    void ReportLogFailure(const CTrafficLog& log, EFileRole role, const QString& strText);
    // The files the window's writers other than except have: the ones the logs and timing files
    // have open while their settings keep them there, with bPlanned also the ones they will
    // open when they next record, and the settings store's file.
    [[nodiscard]] std::vector<SFileClaim> Claims(EFileRole except, bool bPlanned) const;
    // What the log in role asks before it opens a file: whether another writer has it open.
    [[nodiscard]] CTrafficLog::TakenCheck CheckFor(EFileRole role) const;

    void OnImportFile();
    // Makes pBytes the bytes to send (or drops them with the view switch off) and shows them.
    void ShowTxData(std::unique_ptr<CByteBuffer> pBytes);
    void OnSendAll();
    void OnSendSelection();
    void SendData(bool bSelectionOnly);
    void OnClearRxData();
    // The position lines follow the panes' selections (CPositionLine).
    void ShowPositions();
    // Ctrl+F and F3 in a box of a pane: find and find next, in the bytes of that pane.
    void AddFindKeys(CSelEdit* pEdit);
    // Asks what to find (always with bAgain false, else only when nothing was asked yet), then
    // selects and shows the next match in the pane of pEdit, or says "Not found." on its line.
    void OnFind(CSelEdit* pEdit, bool bAgain);

    // Comparison with an expected-data file (proppg4compare.cpp).
    void OnExpectedData();
    void OnRxSelection();
    void OnRxAll();
    void CompareWithExpected(const CByteBuffer& expected);
    void CompareWithLongerFile(const QString& strPath);
    void ReportDifference(const CCompareDetail& detail, std::optional<std::uint64_t> nFileLength);
    [[nodiscard]] std::uint32_t ComparedLength(bool bWhole) const;
    // Selects the first differing byte of a comparison that found differences, or puts the caret
    // where the received bytes ended short, and brings both receive boxes to it. nReceivedAt
    // counts from the first byte received since the last Clear, so that it still finds its byte
    // after deliveries that pushed older bytes out while the box was open.
    void ShowFirstDifference(std::uint64_t nReceivedAt, bool bByte);
    // How many bytes the receive pane holds now.
    [[nodiscard]] std::uint32_t RxHeld() const;
    // Bytes that left the front of the receive pane since it was last cleared.
    [[nodiscard]] std::uint64_t RxDropped() const;

    // Writes the chunk the log just recorded, at the time `at`, into its timing file while
    // Record Timing and the log's switch (bLogOn) are on.
    void RecordTiming(const CTrafficLog& log, CTrafficLog& times, EFileRole role,
                      const char* pszDirection, bool bLogOn, TrafficClock::time_point at);

    // Bytes given to the receive pane since it was last cleared.
    std::uint64_t m_nRxReceived = 0;
    bool m_bCheckingKeepLast = false;
    CTrafficLog m_rxLog;
    CTrafficLog m_txLog;
    CTrafficLog m_rxTimes;
    CTrafficLog m_txTimes;
    CProgressCtrl* m_progress = nullptr;
    QAbstractButton* m_chkRxSelection = nullptr;
    QAbstractButton* m_chkRxAll = nullptr;
    void ScheduleTrafficLine();
    void ShowTrafficLine();

    // Each control with its place in the template's layout, taken when the controls are made.
    CGrownPlaces m_places;
    CTrafficCount m_traffic;
    QTimer m_trafficTimer;
    bool m_bTrafficDue = false;
    QTimer m_rxViewTimer;
    bool m_bRxViewDue = false;
    QString m_strLineState;
    QString m_strTraffic;
    CPositionLine m_txPosition;
    CPositionLine m_rxPosition;
    // What the last Find looked for, as typed.
    QString m_strFind;
};
