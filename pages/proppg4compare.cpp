// The Test Data page's comparison of the received bytes with an expected-data file.

#include "compare/comparison.h"
#include "pages/proppg4.h"
#include "panes/panelayout.h"
#include "windowing/msgbox.h"
#include "windowing/waitcursor.h"

#include <QAbstractButton>

#include <algorithm>
#include <optional>

void CPropPg4::OnExpectedData() {
    // Every click shows exactly one box; the file is asked for only when there is something to
    // compare.
    if (!m_chkRxAll->isChecked() && m_rxPane.m_nSelStart == m_rxPane.m_nSelEnd) {
        MessageBox(QStringLiteral("Select text in Data Received window."),
                   QStringLiteral("No Selection"), MB_ICONWARNING);
        return;
    }
    if (!m_rxPane.HasData()) {
        MessageBox(QStringLiteral("No data in receive buffer to compare."),
                   QStringLiteral("File Compare Error"), MB_ICONWARNING);
        return;
    }
    const QString strPath = AskForFile();
    if (strPath.isEmpty()) {
        MessageBox(QStringLiteral("Select file for comparison."),
                   QStringLiteral("File Select Error"), MB_ICONWARNING);
        return;
    }
    CByteBuffer expected;
    int nError = 0;
    switch (const EFileRead result = ReadChosenFile(strPath, &expected, &nError)) {
    case EFileRead::Read:
        CompareWithExpected(expected);
        return;
    case EFileRead::TooLarge:
        CompareWithLongerFile(strPath);
        return;
    default:
        ShowRefusal(result, strPath, nError);
        return;
    }
}

// Works on the pane as it is now: data may have arrived while the file dialog was open.
void CPropPg4::CompareWithExpected(const CByteBuffer& expected) {
    const bool bWhole = m_chkRxAll->isChecked();
    if (m_rxPane.Compare(&expected, bWhole)) {
        AfxMessageBoxEx(this, QStringLiteral("Comparison resulted in no differences."),
                        QStringLiteral("Success"), MB_ICONINFORMATION, RxShortfall());
        return;
    }
    ReportDifference(m_rxPane.CompareDetail(&expected, bWhole), std::nullopt);
}

// A file longer than a pane can hold differs from any received data. Of it, only as much is read
// as tells where: one byte more than the bytes compared.
void CPropPg4::CompareWithLongerFile(const QString& strPath) {
    const bool bWhole = m_chkRxAll->isChecked();
    CByteBuffer head;
    std::uint64_t nFileLength = 0;
    EFileRead result = EFileRead::Read;
    int nError = 0;
    {
        const CWaitCursor wait;
        result = ReadFileHead(strPath, ComparedLength(bWhole) + 1, &head, &nFileLength, &nError);
    }
    if (result != EFileRead::Read) {
        ShowRefusal(result, strPath, nError);
    } else if (nFileLength <= head.GetLength()) {
        // It shrank since it was found too long: all of it was read.
        CompareWithExpected(head);
    } else {
        ReportDifference(m_rxPane.CompareDetail(&head, bWhole), nFileLength);
    }
}

void CPropPg4::ReportDifference(const CCompareDetail& detail,
                                std::optional<std::uint64_t> nFileLength) {
    const std::optional<std::uint64_t> nSelStart =
        m_chkRxAll->isChecked() ? std::nullopt : std::optional<std::uint64_t>(m_rxPane.m_nSelStart);
    QString strDetail = DescribeDifference(detail, nSelStart, nFileLength);
    if (const QString strShortfall = RxShortfall(); !strShortfall.isEmpty()) {
        strDetail += QLatin1Char('\n') + strShortfall;
    }
    const std::uint64_t nReceivedAt = RxDropped() + nSelStart.value_or(0) + detail.nFirstDiff;
    AfxMessageBoxEx(this, QStringLiteral("Comparison resulted in differences."),
                    QStringLiteral("Failure"), MB_ICONERROR, strDetail);
    ShowFirstDifference(nReceivedAt, detail.nActualByte >= 0);
}

// The box's nested loop may have shown deliveries that pushed older bytes out of the pane; a
// difference whose byte left the pane meanwhile is not shown.
void CPropPg4::ShowFirstDifference(std::uint64_t nReceivedAt, bool bByte) {
    FlushRxView();
    const std::uint64_t nDropped = RxDropped();
    if (nReceivedAt < nDropped) {
        return;
    }
    const auto nAt = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(nReceivedAt - nDropped, CPaneLayout::kMaxBytes));
    m_rxPane.ShowRange(nAt, bByte ? nAt + 1 : nAt);
    ShowPositions();
}

std::uint32_t CPropPg4::ComparedLength(bool bWhole) const {
    if (bWhole) {
        return RxHeld();
    }
    return m_rxPane.m_nSelEnd > m_rxPane.m_nSelStart ? m_rxPane.m_nSelEnd - m_rxPane.m_nSelStart
                                                     : 0;
}

void CPropPg4::OnRxSelection() {
    CheckDlgButton(m_chkRxAll, !m_chkRxSelection->isChecked());
}

void CPropPg4::OnRxAll() {
    CheckDlgButton(m_chkRxSelection, !m_chkRxAll->isChecked());
}
