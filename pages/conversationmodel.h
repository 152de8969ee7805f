#pragma once

#include "pages/conversationrows.h"
#include "pages/conversationtext.h"

#include <QAbstractTableModel>

#include <cstdint>

// The rows of a conversation as a table for a view, drawn on demand from the store: time, delta
// in ms, direction ("Tx", "Rx", "—", each in a colour of its own), length, and the first bytes in
// hex and in ASCII. The table follows the store only when told (Follow), so that a flood costs
// the view one change a call, however many deliveries came between.
class CConversationModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum EColumn { Time, Delta, Direction, Length, Hex, Ascii, ColumnCount };
    // The bytes a row shows of its first ones.
    static constexpr std::size_t kPreviewBytes = 8;

    explicit CConversationModel(const CConversationRows& rows, QObject* pParent = nullptr);

    // Takes the store's changes since the last call: rows dropped at the front (all of them after
    // a Clear), the last row grown, rows added. True when rows were added.
    bool Follow();
    void SetWallClock(bool bWall);
    [[nodiscard]] const CRowClock& Clock() const { return m_clock; }

    // The store's number of table row nRow, and the table row of a row the table holds.
    [[nodiscard]] std::uint64_t StoreRow(int nRow) const {
        return m_nFirst + static_cast<std::uint64_t>(nRow);
    }
    [[nodiscard]] int TableRow(std::uint64_t nStoreRow) const {
        return static_cast<int>(nStoreRow - m_nFirst);
    }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int nRole) const override;
    [[nodiscard]] QVariant headerData(int nSection, Qt::Orientation orientation,
                                      int nRole) const override;

private:
    [[nodiscard]] QString Text(std::uint64_t nRow, int nColumn) const;

    const CConversationRows& m_rows;
    CRowClock m_clock;
    // The store's rows that the table holds, as at the last Follow, and the last one's length.
    std::uint64_t m_nFirst = 0;
    std::uint64_t m_nEnd = 0;
    std::uint32_t m_nLastLength = 0;
};
