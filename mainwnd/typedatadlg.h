#pragma once

#include "pages/recententries.h"
#include "windowing/dialog.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QComboBox;
class QLabel;
class QPlainTextEdit;

// Bytes typed by hand (template 140): hex pairs or text with escapes, the line end for text, the
// count of bytes as typed, and the recent entries of the store. Input that cannot be read disables
// OK and says where it stops being readable. Format and Line End start as they were left in the
// run; OK keeps the entry among the recent ones and writes them to the store, unless it is too
// large to keep, which the dialog says while it is.
class CTypeDataDlg : public CDialog {
    Q_OBJECT
public:
    explicit CTypeDataDlg(QWidget* pParent = nullptr);

    // The bytes of the entry that OK accepted (none for an empty entry).
    [[nodiscard]] const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    QWidget* CreateControl(const DlgItem& item, QWidget* pParent) override;
    void OnOK() override;

private:
    [[nodiscard]] std::string_view EntryText();
    [[nodiscard]] EEntryFormat Format() const;
    [[nodiscard]] ELineEnd LineEnd() const;
    [[nodiscard]] SEntryBytes ReadEntry();
    void OnEntryChanged();
    void OnRecentChosen(int nIndex);
    void FillRecentList();

    QPlainTextEdit* m_editBytes = nullptr;
    QComboBox* m_listFormat = nullptr;
    QComboBox* m_listLineEnd = nullptr;
    QComboBox* m_listRecent = nullptr;
    QLabel* m_labelCount = nullptr;
    QLabel* m_labelProblem = nullptr;
    QWidget* m_btnOk = nullptr;
    CRecentEntries m_recent;
    // Room for the entry's text as UTF-8, kept from keystroke to keystroke: a fresh copy of a
    // large entry for every key typed costs more than reading it.
    std::string m_strUtf8;
    std::vector<std::uint8_t> m_bytes;
};
