#pragma once

#include <QByteArrayView>
#include <QString>

// The pieces of the lines that say why a step failed.

// How many received bytes a line shows around a difference at most: half of them before it.
inline constexpr qsizetype kShownBytes = 16;

// "1 byte", "7 bytes".
[[nodiscard]] QString BytesText(qint64 nCount);
// The bytes in hex: "4C 4C 4F".
[[nodiscard]] QString HexText(QByteArrayView bytes);
// The received bytes around one of them: up to half of kShownBytes from before (the end of
// before) and the rest from at (which begins with the byte meant), that byte in brackets:
// "48 45 [41] 41 4F".
[[nodiscard]] QString BytesAround(QByteArrayView before, QByteArrayView at);
// "offset 2 (0x2)".
[[nodiscard]] QString OffsetText(qint64 nOffset);
// What is at a place of the bytes: "HEAD offset 2 (0x2): received 48 45 [41] 41, expected 4C";
// without ", expected …" when nothing is wanted there in words.
[[nodiscard]] QString PlaceText(const QString& strHead, qint64 nOffset, const QString& strAround,
                                const QString& strWanted);
// PlaceText with "first difference at".
[[nodiscard]] QString DifferenceText(qint64 nOffset, const QString& strAround,
                                     const QString& strWanted);
