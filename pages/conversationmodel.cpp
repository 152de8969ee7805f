/*
 * Maps a window of the store's row numbers, from m_nFirst up to but not including m_nEnd, onto
 * table rows that start at 0, and formats a cell when the view asks for it. Follow moves that
 * window to match the store and announces each move to the view. Between calls rowCount stays as
 * it was even though the store may change, so data has to check that a row is still held. StoreRow
 * and TableRow convert between the two numberings, and both depend on m_nFirst.
 */
#include "pages/conversationmodel.h"

#include <QColor>

#include <algorithm>

namespace {

QColor DirectionColour(ERowKind kind) {
    switch (kind) {
    case ERowKind::Sent:
        return {0x1F, 0x4F, 0xBF};
    case ERowKind::Received:
        return {0x1A, 0x7F, 0x37};
    case ERowKind::Event:
        break;
    }
    return {0x8A, 0x4B, 0x08};
}

} // namespace

CConversationModel::CConversationModel(const CConversationRows& rows, QObject* pParent)
    : QAbstractTableModel(pParent), m_rows(rows), m_nFirst(rows.First()), m_nEnd(rows.First()) {}

// Rows leave the front first, since TableRow counts from m_nFirst and the later steps need it
// moved. With rows 10..19 in the table and the store now starting at 13, nGone is 3 and table rows
// 0..2 go. With the store starting at 25, min(25, 20) - 10 removes all ten, and the window
// restarts empty at 25.
bool CConversationModel::Follow() {
    const std::uint64_t nFirst = m_rows.First();
    if (m_nFirst < nFirst) {
        const std::uint64_t nGone = std::min(nFirst, m_nEnd) - m_nFirst;
        if (nGone > 0) {
            beginRemoveRows({}, 0, static_cast<int>(nGone) - 1);
            m_nFirst += nGone;
            endRemoveRows();
        }
        m_nFirst = nFirst;
        m_nEnd = std::max(m_nEnd, nFirst);
    }
    // m_nLastLength belongs to the last row the table knew, which is still m_nEnd - 1 here because
    // m_nEnd takes in the new rows further down. An emptied table has no such row and skips the
    // check.
    if (m_nEnd > m_nFirst && m_rows.Row(m_nEnd - 1).nLength != m_nLastLength) {
        const int nRow = TableRow(m_nEnd - 1);
        emit dataChanged(index(nRow, Length), index(nRow, Ascii));
    }
    const std::uint64_t nEnd = m_rows.End();
    const bool bAdded = nEnd > m_nEnd;
    if (bAdded) {
        beginInsertRows({}, TableRow(m_nEnd), TableRow(nEnd - 1));
        m_nEnd = nEnd;
        endInsertRows();
    }
    m_nLastLength = m_nEnd > m_nFirst ? m_rows.Row(m_nEnd - 1).nLength : 0;
    return bAdded;
}

void CConversationModel::SetWallClock(bool bWall) {
    m_clock.SetWall(bWall);
    // Without rows the last index would be row -1, so there is nothing to announce.
    if (m_nEnd > m_nFirst) {
        emit dataChanged(index(0, Time), index(rowCount() - 1, Time));
    }
}

int CConversationModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_nEnd - m_nFirst);
}

int CConversationModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CConversationModel::data(const QModelIndex& index, int nRole) const {
    // An invalid index has row -1, which wraps to m_nFirst - 1; isValid turns it away before the
    // number is used.
    const std::uint64_t nRow = StoreRow(index.row());
    // A row dropped since the last Follow shows nothing until the table lets it go.
    if (!index.isValid() || !m_rows.Holds(nRow)) {
        return {};
    }
    switch (nRole) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return Text(nRow, index.column());
    case Qt::ToolTipRole:
        // An event's words whole, where the column cuts them.
        return index.column() == Hex && m_rows.Row(nRow).kind == ERowKind::Event
                   ? QVariant(Text(nRow, Hex))
                   : QVariant();
    case Qt::ForegroundRole:
        return index.column() == Direction ? QVariant(DirectionColour(m_rows.Row(nRow).kind))
                                           : QVariant();
    case Qt::TextAlignmentRole:
        return index.column() <= Length ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    default:
        return {};
    }
}

QString CConversationModel::Text(std::uint64_t nRow, int nColumn) const {
    const SConversationRow& row = m_rows.Row(nRow);
    const std::span<const std::uint8_t> bytes = m_rows.Bytes(nRow);
    const bool bEvent = row.kind == ERowKind::Event;
    switch (nColumn) {
    case Time:
        return QString::fromStdString(m_clock.Time(row));
    case Delta:
        return QString::fromStdString(DeltaText(row.delta));
    case Direction:
        return QString::fromStdString(RowDirectionText(row));
    case Length:
        return bEvent ? QString() : QString::number(row.nLength);
    case Hex:
        // An event's words stand where the bytes of the others begin.
        return bEvent ? QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()),
                                          static_cast<qsizetype>(bytes.size()))
                      : QString::fromStdString(HexPreview(bytes, kPreviewBytes));
    case Ascii:
        return bEvent ? QString() : QString::fromStdString(AsciiPreview(bytes, kPreviewBytes));
    default:
        return {};
    }
}

QVariant CConversationModel::headerData(int nSection, Qt::Orientation orientation,
                                        int nRole) const {
    if (orientation != Qt::Horizontal || nRole != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(nSection, orientation, nRole);
    }
    static const char* const kNames[] = {"Time", "Delta ms", "Dir", "Length", "Hex", "ASCII"};
    return nSection >= 0 && nSection < ColumnCount ? QString::fromLatin1(kNames[nSection])
                                                   : QString();
}
