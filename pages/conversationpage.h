#pragma once

#include "link/traffic.h"
#include "pages/conversationmodel.h"
#include "pages/conversationrows.h"
#include "pages/entryrecall.h"
#include "pages/grownplaces.h"
#include "pages/recententries.h"
#include "pages/savedcommands.h"
#include "panes/datapane.h"
#include "windowing/propsheet.h"

#include <QTimer>

#include <chrono>
#include <optional>
#include <string>

class CConversationView;
class CSendLine;
class QComboBox;
class QLineEdit;

// The Conversation page: the traffic of the links one after the other as rows in the order of
// time (CConversationRows, shown by CConversationModel), the bytes of the selected row below
// them in a hex / ASCII pane, and a send line that sends a typed entry on Enter through the
// window's Transmit, with the Type Data dialog's formats and Recent entries. Above the send line
// a button for each saved command sends it (the first nine also by Ctrl+1 .. Ctrl+9); "Edit
// Commands..." edits them (CCommandsDlg) and stores them when its dialog ends with OK. Ctrl+F and
// F3 find bytes or text in the rows. It hears the
// link's traffic (ITrafficListener) from the first link on, also while it has never been shown; the
// view follows the rows at once after a quiet spell and then at most every kViewInterval while
// traffic goes on.
class CConversationPage : public CPropertyPage, public ITrafficListener {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kViewInterval{50};

    CConversationPage();
    ~CConversationPage() override;

    void OnTraffic(const STrafficChunk& chunk) override;
    void OnLinkEvent(const SLinkEvent& event) override;
    BOOL OnSetActive() override;

    [[nodiscard]] const CConversationRows& Rows() const { return m_rows; }
    // Every row held as a line (AppendRowLines), the time as the page shows it, after the bytes
    // rText holds; false when memory runs out.
    [[nodiscard]] bool AppendText(CByteBuffer& rText) const;
    // The rows of the selected row's link, or of the last row's without a selection, as a check
    // file (AppendCheckFile) after the bytes rText holds.
    [[nodiscard]] ECheckFile AppendCheck(CByteBuffer& rText) const;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    QWidget* CreateControl(const DlgItem& item, QWidget* pParent) override;
    LRESULT WindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    void ScheduleView();
    // The table takes the rows' changes; a view that showed the last row keeps it in view.
    void FollowRows();
    void ShowKept();
    // The selected row's bytes in the pane below; an event's row shows none.
    void ShowDetail();
    [[nodiscard]] std::optional<std::uint64_t> CurrentRow() const;
    void OnClear();
    // "Keep" and "Split after": a valid number takes effect at once; anything else is refused
    // with a box that names the range, and the field shows the value again.
    void OnKeepEntered();
    void OnSplitEntered();
    // The field's number when it lies within nMin..nMax; otherwise none, after the box.
    [[nodiscard]] std::optional<int> EnteredNumber(QLineEdit* pField, int nMin, int nMax,
                                                   const QString& strUnit,
                                                   const QString& strCaption);
    void ShowFields();
    void CopyRows();

    // The send line: Enter sends what it reads as (the box of Send All for no bytes; where it
    // cannot be read, on the note line) and keeps it among the recent entries.
    void OnSendRequested();
    void OnRecall(bool bOlder);
    [[nodiscard]] STypedEntry TypedEntry() const;
    void ShowEntry(const STypedEntry& entry);
    void FollowFormat();
    // Hands the bytes to the window's Transmit, which says what became of them.
    void Transmit(const std::vector<std::uint8_t>& bytes);
    void Note(const QString& text);

    // Ctrl+F asks what to find (F3 only when nothing was asked yet), then selects and shows the
    // next row that holds it, the found bytes selected in the pane; "Not found." on the note line.
    void OnFind(bool bAgain);

    void ShowCommands();
    void SendCommand(std::size_t nIndex);
    void OnEditCommands();

    CConversationRows m_rows;
    CConversationModel m_model;
    CDataPane m_detail;
    std::optional<std::uint64_t> m_shownRow; // the row the pane shows, and its length then
    std::uint32_t m_nShownLength = 0;
    CConversationView* m_pView = nullptr;
    QLineEdit* m_pKeep = nullptr;
    QLineEdit* m_pSplit = nullptr;
    CSendLine* m_pSendLine = nullptr;
    QComboBox* m_pFormat = nullptr;
    QComboBox* m_pLineEnd = nullptr;
    CRecentEntries m_recent;
    std::vector<SSavedCommand> m_commands;
    CEntryRecall m_recall;
    bool m_bShowingEntry = false;
    bool m_bCheckingField = false;
    QTimer m_viewTimer;
    bool m_bViewDue = false;
    CGrownPlaces m_places;
    QString m_strFind;
    std::optional<SRowMatch> m_lastFound;
};
