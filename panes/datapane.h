#pragma once

#include "common/bytebuffer.h"
#include "compare/comparison.h"
#include "io/wintypes.h"
#include "panes/paneviews.h"

#include <cstdint>
#include <memory>
#include <vector>

class CProgressCtrl;
class CSelEdit;
class QFont;

// The byte model behind one pair of hex / ASCII edit boxes: it owns the bytes, offers both texts
// as views of them (16 bytes a line; hex lines of 54 characters, ASCII lines of 18, CR LF
// included), keeps the selection as byte indexes, can keep only its newest m_nMaxBytes bytes
// (0: all), and hands the bytes back. The edits are attached by the owning page (DDX_Control)
// and may be absent; Show puts the views into them.
class CDataPane {
public:
    CDataPane();
    virtual ~CDataPane();
    CDataPane(const CDataPane&) = delete;
    CDataPane& operator=(const CDataPane&) = delete;

    // Appends the bytes; both texts follow at once, since they are views. The cost is that of the
    // bytes added: a limit drops old bytes without moving the kept ones each time. With a
    // progress bar, the bar is stepped by the pane's whole length at the end. False (and the pane
    // unchanged, no progress) when memory runs out or the bytes kept would pass
    // CPaneLayout::kMaxBytes.
    bool AddData(const CByteBuffer* pData, CProgressCtrl* pProgress);
    // Takes pBytes as the pane's whole data (its old data and selection go), without a copy.
    void Adopt(std::unique_ptr<CByteBuffer> pBytes);
    // Keeps at most nMaxBytes (0: all) from now on, and drops the oldest bytes beyond that at
    // once; the selection moves with the bytes it covers.
    void SetLimit(std::uint32_t nMaxBytes);
    // Shows both texts anew in the edits that are attached.
    void Show();
    // Drops the data (none afterwards), both texts and the selection; keeps limit and font.
    void Clear();
    // Creates the fixed-pitch font once and gives it to both edits on every call.
    void InitFont();
    // Frees font and data; a second call frees nothing.
    void Release();
    // Shows the selected bytes in both edits (the ASCII characters, and in the hex text each
    // byte with the space in front of its digits), the caret at the end; it does not scroll. A
    // new text empties an edit's selection: the owner calls this after pushing the texts.
    void ShowSelection();
    // Selects bytes [nStart, nEnd) (clamped to the data), the caret at the start in both edits,
    // and scrolls both edits to it.
    void ShowRange(std::uint32_t nStart, std::uint32_t nEnd);
    // Selects and shows (ShowRange) where pattern next occurs (CByteFind::Next): from the byte
    // after the start of a selection, from the caret without one. False, and nothing changes,
    // when it occurs nowhere.
    bool FindNext(const std::vector<std::uint8_t>& pattern);
    // The one result buffer shared by all panes, filled with all data or the selected range
    // (clamped to the data, written back); nullptr when the pane holds no data. Left empty when
    // memory runs out for the copy.
    CByteBuffer* GetData(bool bSelectionOnly);
    // Whether all data (bWhole) or the selected range equals the expected bytes; false without
    // data. A selection that reaches past the data never equals, and no byte beyond it is read.
    bool Compare(const CByteBuffer* pExpected, bool bWhole);
    // The same comparison, with where and how much the two differ.
    [[nodiscard]] CCompareDetail CompareDetail(const CByteBuffer* pExpected, bool bWhole) const;

    // A selection report (WM_SEL_REPORT) from an edit: maps the reporting edit's selection onto
    // the other edit (the caret at the same end) and into byte indexes; reports of other panes'
    // edits are ignored. A report from the ASCII edit brings the hex edit to its first line; one
    // from the hex edit (scrolled by its caret or the wheel) brings the ASCII edit to the hex's.
    void OnSelReport(WPARAM wParam, LPARAM lParam);
    // Brings the hex edit to the ASCII edit's first visible line (as far as the hex edit can
    // scroll) and remembers that line in g_nScrollLine; nothing happens when they already agree.
    void SyncScroll();
    // The other way round, for a hex edit scrolled on its own (the wheel over it): brings the
    // ASCII edit to the hex edit's first visible line.
    void SyncScrollFromHex();

    [[nodiscard]] bool HasData() const { return m_pData != nullptr; }
    [[nodiscard]] const CByteBuffer* Data() const { return m_pData.get(); }

    std::unique_ptr<CByteBuffer> m_pData;
    CHexView m_strHex{m_pData};
    CAsciiView m_strAscii{m_pData};
    std::unique_ptr<QFont> m_pFont;
    std::uint32_t m_nSelStart = 0;
    std::uint32_t m_nSelEnd = 0;
    std::uint32_t m_nMaxBytes = 0;
    CSelEdit* m_editAscii = nullptr;
    CSelEdit* m_editHex = nullptr;

private:
    // Whether the pane can take the bytes: the bytes kept afterwards (in nKept) stay within
    // CPaneLayout::kMaxBytes.
    [[nodiscard]] bool CanTake(const CByteBuffer* pData, std::uint32_t& nKept) const;
    bool StoreBytes(const CByteBuffer& bytes);
    bool StoreJoined(const CByteBuffer& bytes);
    // Moves the selection down by the nDropped bytes that left the front of the pane, so that it
    // still covers the same bytes; what was dropped leaves it, and a selection wholly dropped
    // becomes empty at 0.
    void ShiftSelection(std::uint32_t nDropped);
    bool ReplaceBytes(const std::uint8_t* pBytes, std::uint32_t nLength);
    void MapFromAscii();
    void MapFromHex();
    static void SetMirrored(CSelEdit* pEdit, std::int64_t nStart, std::int64_t nEnd,
                            bool bCaretAtStart);
};

// The line the last SyncScroll brought a hex edit to, shared by all panes.
extern int g_nScrollLine;
