#pragma once

#include "common/bytebuffer.h"
#include "panes/comparison.h"
#include "platform/wintypes.h"

#include <QByteArray>

#include <cstdint>
#include <memory>

class CPaneTextBuilder;
class CProgressCtrl;
class CSelEdit;
class QFont;

// The byte model behind one pair of hex / ASCII edit boxes: it owns the bytes, renders both
// texts (16 bytes a line; hex lines of 54 characters, ASCII lines of 18, CR LF included), keeps
// the selection as byte indexes, can keep only its newest m_nMaxBytes bytes (0: all), and hands
// the bytes back. The edits are attached by the owning page (DDX_Control) and may be absent.
class CDataPane {
public:
    CDataPane();
    virtual ~CDataPane();
    CDataPane(const CDataPane&) = delete;
    CDataPane& operator=(const CDataPane&) = delete;

    // Appends the bytes and renders both texts anew. With a progress bar, the bar is stepped by
    // 100 for every 100 bytes rendered and by the whole length at the end. False (and the pane
    // unchanged, no progress) when memory runs out or the bytes kept would pass
    // CPaneLayout::kMaxBytes, the most an edit can show.
    bool AddData(const CByteBuffer* pData, CProgressCtrl* pProgress);
    // Appends the bytes like AddData but leaves both texts as they were until RenderDeferred, so
    // that data arriving while no edit shows the pane costs only its own bytes, however much the
    // pane already holds. False (pane unchanged) as for AddData.
    bool AddDataDeferred(const CByteBuffer* pData);
    // Renders both texts anew if bytes were added deferred since they were last rendered. False
    // (texts as they were, still due) when memory runs out.
    bool RenderDeferred();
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
    [[nodiscard]] bool HasFont() const { return m_pFont != nullptr; }

    std::unique_ptr<CByteBuffer> m_pData;
    QByteArray m_strHex;
    QByteArray m_strAscii;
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
    // Renders all bytes into the builder's texts and makes them the pane's.
    void Render(CPaneTextBuilder& builder, CProgressCtrl* pProgress);
    void MapFromAscii();
    void MapFromHex();
    static void SetMirrored(CSelEdit* pEdit, int nStart, int nEnd, bool bCaretAtStart);

    bool m_bRenderDue = false; // bytes were added deferred since the texts were last rendered
};

// The line the last SyncScroll brought a hex edit to, shared by all panes.
extern int g_nScrollLine;
