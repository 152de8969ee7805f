/*
 * Builds the pieces of text that a failure line is put together from: byte counts, hex, offsets
 * and a window of received bytes. DifferenceText goes through PlaceText, which words the offset
 * with OffsetText and takes the window from BytesAround as finished text. Nothing is kept between
 * calls.
 */
#include "steps/failureline.h"

#include <QStringList>

QString BytesText(qint64 nCount) {
    return nCount == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(nCount);
}

QString HexText(QByteArrayView bytes) {
    return QString::fromLatin1(bytes.toByteArray().toHex(' ').toUpper());
}

QString BytesAround(QByteArrayView before, QByteArrayView at) {
    constexpr qsizetype kBefore = kShownBytes / 2;
    before = before.last(std::min(before.size(), kBefore));
    // Room that before leaves unused goes to at: 3 bytes before allow 13 here, 8 allow 8.
    at = at.first(std::min(at.size(), kShownBytes - before.size()));
    QStringList parts;
    if (!before.isEmpty()) {
        parts << HexText(before);
    }
    // With no byte at the place meant, the text ends after the earlier bytes and has no brackets.
    if (!at.isEmpty()) {
        parts << u'[' + HexText(at.first(1)) + u']';
        if (at.size() > 1) {
            parts << HexText(at.sliced(1));
        }
    }
    return parts.join(u' ');
}

QString OffsetText(qint64 nOffset) {
    return QStringLiteral("offset %1 (0x%2)")
        .arg(nOffset)
        .arg(QString::number(nOffset, 16).toUpper());
}

QString PlaceText(const QString& strHead, qint64 nOffset, const QString& strAround,
                  const QString& strWanted) {
    QString strText =
        QStringLiteral("%1 %2: received %3").arg(strHead, OffsetText(nOffset), strAround);
    if (!strWanted.isEmpty()) {
        strText += QStringLiteral(", expected ") + strWanted;
    }
    return strText;
}

QString DifferenceText(qint64 nOffset, const QString& strAround, const QString& strWanted) {
    return PlaceText(QStringLiteral("first difference at"), nOffset, strAround, strWanted);
}
