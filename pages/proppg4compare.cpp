// The Test Data page's comparison of the received bytes with an expected-data file.

#include "pages/comparereport.h"
#include "pages/proppg4.h"
#include "platform/msgbox.h"

#include <QAbstractButton>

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
    CByteBuffer expected;
    switch (SelectAndReadFile(&expected)) {
    case ESelect::Cancelled:
        MessageBox(QStringLiteral("Select file for comparison."),
                   QStringLiteral("File Select Error"), MB_ICONWARNING);
        return;
    case ESelect::Refused:
        return; // its box was the one
    case ESelect::Read:
        CompareWithExpected(expected);
        return;
    }
}

// Works on the pane as it is now: data may have arrived while the file dialog was open.
void CPropPg4::CompareWithExpected(const CByteBuffer& expected) {
    const bool bWhole = m_chkRxAll->isChecked();
    if (m_rxPane.Compare(&expected, bWhole)) {
        MessageBox(QStringLiteral("Comparison resulted in no differences."),
                   QStringLiteral("Success"), MB_ICONINFORMATION);
        return;
    }
    const std::optional<std::uint32_t> nSelStart =
        bWhole ? std::nullopt : std::optional<std::uint32_t>(m_rxPane.m_nSelStart);
    AfxMessageBoxEx(this, QStringLiteral("Comparison resulted in differences."),
                    QStringLiteral("Failure"), MB_ICONERROR,
                    DescribeDifference(m_rxPane.CompareDetail(&expected, bWhole), nSelStart));
}

void CPropPg4::OnRxSelection() {
    CheckDlgButton(m_chkRxAll, !m_chkRxSelection->isChecked());
}

void CPropPg4::OnRxAll() {
    CheckDlgButton(m_chkRxSelection, !m_chkRxAll->isChecked());
}
