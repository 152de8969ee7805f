#include "panes/datapane.h"

#include "panes/bytefind.h"
#include "panes/panelayout.h"
#include "panes/seledit.h"
#include "windowing/progressctrl.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>

#include <algorithm>
#include <new>
#include <optional>

int g_nScrollLine = 0;

namespace {

constexpr int kFontPoints = 8;

// The one result buffer of GetData for all panes; it lives until the process ends.
CByteBuffer& SharedResult() {
    static CByteBuffer s_result;
    return s_result;
}

bool IsFixedPitch(const QFont& font) {
    return QFontInfo(font).fixedPitch();
}

// The face that stands in for "Courier New": an installed fixed-pitch face named explicitly,
// since the generic "monospace" may resolve to a proportional one.
QFont MakePaneFont() {
    for (const char* pFamily : {"DejaVu Sans Mono", "Liberation Mono"}) {
        const QString family = QString::fromLatin1(pFamily);
        if (QFontDatabase::hasFamily(family)) {
            QFont font(family, kFontPoints);
            if (IsFixedPitch(font)) {
                font.setKerning(false);
                return font;
            }
        }
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(kFontPoints);
    if (!IsFixedPitch(font)) {
        font.setStyleHint(QFont::TypeWriter);
        font.setFixedPitch(true);
    }
    font.setKerning(false);
    return font;
}

// The compared part of the pane's bytes. A selection may reach past the data; the positions
// there hold no byte and are never read.
struct CRange {
    const std::uint8_t* pBytes = nullptr;
    std::uint32_t nLength = 0;    // length of the range asked for
    std::uint32_t nAvailable = 0; // how much of it lies within the data
};

} // namespace

CDataPane::CDataPane() = default;

CDataPane::~CDataPane() {
    Release();
}

bool CDataPane::AddData(const CByteBuffer* pData, CProgressCtrl* pProgress) {
    std::uint32_t nKept = 0;
    if (!CanTake(pData, nKept) || !StoreBytes(*pData)) {
        return false;
    }
    if (pProgress != nullptr) {
        pProgress->DeltaPos(nKept);
    }
    return true;
}

void CDataPane::Adopt(std::unique_ptr<CByteBuffer> pBytes) {
    m_pData = std::move(pBytes);
    m_nSelStart = 0;
    m_nSelEnd = 0;
}

void CDataPane::SetLimit(std::uint32_t nMaxBytes) {
    m_nMaxBytes = nMaxBytes;
    const std::uint32_t nHeld = m_pData ? m_pData->GetLength() : 0;
    if (nMaxBytes != 0 && nHeld > nMaxBytes) {
        m_pData->KeepTail(nMaxBytes);
        ShiftSelection(nHeld - nMaxBytes);
    }
}

void CDataPane::Show() {
    for (CSelEdit* pEdit : {m_editHex, m_editAscii}) {
        if (pEdit != nullptr) {
            pEdit->ShowSource(pEdit == m_editHex ? static_cast<const CTextSource*>(&m_strHex)
                                                 : &m_strAscii);
        }
    }
}

bool CDataPane::CanTake(const CByteBuffer* pData, std::uint32_t& nKept) const {
    if (pData == nullptr) {
        return false;
    }
    const std::uint64_t nHeld = m_pData ? m_pData->GetLength() : 0;
    const std::uint64_t nJoined = nHeld + pData->GetLength();
    const std::uint64_t nAfter =
        m_nMaxBytes != 0 ? std::min<std::uint64_t>(nJoined, m_nMaxBytes) : nJoined;
    if (nAfter > CPaneLayout::kMaxBytes) {
        return false;
    }
    nKept = static_cast<std::uint32_t>(nAfter);
    return true;
}

bool CDataPane::StoreBytes(const CByteBuffer& bytes) {
    const std::uint32_t nHeld = m_pData ? m_pData->GetLength() : 0;
    const std::uint64_t nJoined = std::uint64_t{nHeld} + bytes.GetLength();
    const std::uint64_t nOver =
        m_nMaxBytes != 0 && nJoined > m_nMaxBytes ? nJoined - m_nMaxBytes : 0;
    if (!StoreJoined(bytes)) {
        return false;
    }
    ShiftSelection(static_cast<std::uint32_t>(std::min<std::uint64_t>(nOver, nHeld)));
    return true;
}

bool CDataPane::StoreJoined(const CByteBuffer& bytes) {
    const std::uint32_t nAdded = bytes.GetLength();
    if (m_nMaxBytes != 0 && nAdded >= m_nMaxBytes) {
        // Only the newest bytes of this block survive: copy just those.
        return ReplaceBytes(bytes.GetData() + (nAdded - m_nMaxBytes), m_nMaxBytes);
    }
    if (!m_pData) {
        return ReplaceBytes(bytes.GetData(), nAdded);
    }
    if (!m_pData->Append(bytes.GetData(), nAdded)) {
        return false;
    }
    if (m_nMaxBytes != 0) {
        m_pData->KeepTail(m_nMaxBytes);
    }
    return true;
}

void CDataPane::ShiftSelection(std::uint32_t nDropped) {
    if (nDropped == 0) {
        return;
    }
    if (m_nSelEnd <= nDropped) {
        m_nSelStart = 0;
        m_nSelEnd = 0;
        return;
    }
    m_nSelStart = m_nSelStart > nDropped ? m_nSelStart - nDropped : 0;
    m_nSelEnd -= nDropped;
}

bool CDataPane::ReplaceBytes(const std::uint8_t* pBytes, std::uint32_t nLength) {
    std::unique_ptr<CByteBuffer> pNew(new (std::nothrow) CByteBuffer);
    if (!pNew || !pNew->Append(pBytes, nLength)) {
        return false;
    }
    m_pData = std::move(pNew);
    return true;
}

void CDataPane::Clear() {
    m_pData.reset();
    m_nSelStart = 0;
    m_nSelEnd = 0;
}

void CDataPane::InitFont() {
    if (!m_pFont) {
        m_pFont = std::make_unique<QFont>(MakePaneFont());
    }
    for (CSelEdit* pEdit : {m_editHex, m_editAscii}) {
        if (pEdit != nullptr) {
            pEdit->setFont(*m_pFont);
        }
    }
}

void CDataPane::Release() {
    m_pFont.reset();
    m_pData.reset();
}

void CDataPane::ShowSelection() {
    if (m_editAscii != nullptr) {
        m_editAscii->SetSel(static_cast<std::int64_t>(CPaneLayout::AsciiPos(m_nSelStart)),
                            static_cast<std::int64_t>(CPaneLayout::AsciiPos(m_nSelEnd)));
    }
    if (m_editHex != nullptr) {
        m_editHex->SetSel(static_cast<std::int64_t>(CPaneLayout::HexPos(m_nSelStart)) - 1,
                          static_cast<std::int64_t>(CPaneLayout::HexPos(m_nSelEnd)) - 1);
    }
}

void CDataPane::ShowRange(std::uint32_t nStart, std::uint32_t nEnd) {
    const std::uint32_t nLength = m_pData ? m_pData->GetLength() : 0;
    m_nSelStart = std::min(nStart, nLength);
    m_nSelEnd = std::clamp(nEnd, m_nSelStart, nLength);
    if (m_editAscii != nullptr) {
        m_editAscii->SetSel(static_cast<std::int64_t>(CPaneLayout::AsciiPos(m_nSelEnd)),
                            static_cast<std::int64_t>(CPaneLayout::AsciiPos(m_nSelStart)));
        m_editAscii->ScrollCaret();
    }
    if (m_editHex != nullptr) {
        m_editHex->SetSel(static_cast<std::int64_t>(CPaneLayout::HexPos(m_nSelEnd)) - 1,
                          static_cast<std::int64_t>(CPaneLayout::HexPos(m_nSelStart)) - 1);
        m_editHex->ScrollCaret();
    }
    SyncScroll();
}

bool CDataPane::FindNext(const std::vector<std::uint8_t>& pattern) {
    if (!m_pData) {
        return false;
    }
    const std::uint32_t nFrom = m_nSelEnd > m_nSelStart ? m_nSelStart + 1 : m_nSelStart;
    const std::optional<std::uint32_t> nAt =
        CByteFind::Next(m_pData->GetData(), m_pData->GetLength(), pattern, nFrom);
    if (!nAt) {
        return false;
    }
    ShowRange(*nAt, *nAt + static_cast<std::uint32_t>(pattern.size()));
    return true;
}

CByteBuffer* CDataPane::GetData(bool bSelectionOnly) {
    CByteBuffer& result = SharedResult();
    if (!m_pData) {
        return nullptr;
    }
    const std::uint32_t nLength = m_pData->GetLength();
    bool bStored = true;
    if (bSelectionOnly && m_nSelStart != m_nSelEnd) {
        if (m_nSelStart > nLength) {
            m_nSelStart = 0;
        }
        if (m_nSelEnd > nLength) {
            m_nSelEnd = nLength;
        }
        result.Clear();
        if (m_nSelEnd > m_nSelStart) {
            bStored = result.Append(m_pData->GetData() + m_nSelStart, m_nSelEnd - m_nSelStart);
        }
    } else {
        bStored = result.Assign(*m_pData);
    }
    if (!bStored) {
        result.Clear(); // out of memory: hand back nothing rather than stale bytes
    }
    return &result;
}

bool CDataPane::Compare(const CByteBuffer* pExpected, bool bWhole) {
    return CompareDetail(pExpected, bWhole).bEqual;
}

CCompareDetail CDataPane::CompareDetail(const CByteBuffer* pExpected, bool bWhole) const {
    if (!m_pData || pExpected == nullptr) {
        CCompareDetail detail;
        detail.bEqual = false;
        return detail;
    }
    const std::uint32_t nLength = m_pData->GetLength();
    CRange actual;
    if (bWhole) {
        actual = {m_pData->GetData(), nLength, nLength};
    } else {
        const std::uint32_t nStart = std::min(m_nSelStart, nLength);
        actual.pBytes = m_pData->GetData() == nullptr ? nullptr : m_pData->GetData() + nStart;
        actual.nLength = m_nSelEnd > m_nSelStart ? m_nSelEnd - m_nSelStart : 0;
        actual.nAvailable = std::min(actual.nLength, nLength - nStart);
    }
    return CompareBytes(actual.pBytes, actual.nLength, actual.nAvailable, pExpected->GetData(),
                        pExpected->GetLength());
}

void CDataPane::OnSelReport(WPARAM wParam, LPARAM /*lParam*/) {
    // The selection is read afresh from the edit; lParam may be stale by now.
    if (wParam == 0) {
        return;
    }
    if (wParam == reinterpret_cast<WPARAM>(m_editAscii)) {
        MapFromAscii();
    } else if (wParam == reinterpret_cast<WPARAM>(m_editHex)) {
        MapFromHex();
    }
}

void CDataPane::MapFromAscii() {
    std::int64_t nStart = 0;
    std::int64_t nEnd = 0;
    m_editAscii->GetSel(nStart, nEnd);
    m_nSelStart = CPaneLayout::AsciiToByte(nStart);
    m_nSelEnd = CPaneLayout::AsciiToByte(nEnd);
    SyncScroll();
    if (m_editHex != nullptr) {
        const bool bCaretAtStart = m_editAscii->GetCaretPos() < nEnd;
        SetMirrored(m_editHex, CPaneLayout::AsciiToHex(nStart), CPaneLayout::AsciiToHex(nEnd),
                    bCaretAtStart);
    }
}

void CDataPane::MapFromHex() {
    std::int64_t nStart = 0;
    std::int64_t nEnd = 0;
    m_editHex->GetSel(nStart, nEnd);
    if (m_editAscii != nullptr) {
        const bool bCaretAtStart = m_editHex->GetCaretPos() < nEnd;
        SetMirrored(m_editAscii, CPaneLayout::HexToAscii(nStart), CPaneLayout::HexToAscii(nEnd),
                    bCaretAtStart);
        SyncScrollFromHex();
    }
    m_nSelStart = CPaneLayout::HexToByte(nStart);
    m_nSelEnd = CPaneLayout::HexToByte(nEnd);
}

// The caret goes to the same end as in the edit the user works in, so that scrolling it into
// view moves both edits alike. A report that tells only of scrolling finds the selection mirrored
// already: bringing the caret into view then would pull both edits back from where the user
// scrolled to.
void CDataPane::SetMirrored(CSelEdit* pEdit, std::int64_t nStart, std::int64_t nEnd,
                            bool bCaretAtStart) {
    std::int64_t nOldStart = 0;
    std::int64_t nOldEnd = 0;
    pEdit->GetSel(nOldStart, nOldEnd);
    const std::int64_t nCaret = bCaretAtStart ? nStart : nEnd;
    if (nOldStart == nStart && nOldEnd == nEnd && pEdit->GetCaretPos() == nCaret) {
        return;
    }
    if (bCaretAtStart) {
        pEdit->SetSel(nEnd, nStart);
    } else {
        pEdit->SetSel(nStart, nEnd);
    }
    pEdit->ScrollCaret();
}

// The hex edit has no scroll bar, but the wheel and the caret scroll it while it has the focus;
// the ASCII edit follows it so that their rows keep showing the same bytes.
void CDataPane::SyncScrollFromHex() {
    if (m_editAscii == nullptr || m_editHex == nullptr) {
        return;
    }
    const int nHexLine = m_editHex->GetFirstVisibleLine();
    const int nAsciiLine = m_editAscii->GetFirstVisibleLine();
    if (nHexLine != nAsciiLine) {
        m_editAscii->LineScroll(nHexLine - nAsciiLine);
        g_nScrollLine = m_editAscii->GetFirstVisibleLine();
    }
}

void CDataPane::SyncScroll() {
    if (m_editAscii == nullptr || m_editHex == nullptr) {
        return;
    }
    const int nAsciiLine = m_editAscii->GetFirstVisibleLine();
    const int nHexLine = m_editHex->GetFirstVisibleLine();
    if (nAsciiLine == nHexLine) {
        return;
    }
    m_editHex->LineScroll(nAsciiLine - nHexLine);
    g_nScrollLine = nAsciiLine;
}
