#pragma once

#include "respond/responder.h"

#include <QByteArrayView>
#include <QString>

// The words of the lines that `vexlin respond` prints, each without its time.

// Bytes in short: as text in quotes with the escapes of typed text when they are printable
// ("\"*IDN?\\r\\n\""), else in hex ("00 01 FF"); past the first 32 characters or 16 bytes, "…"
// follows.
[[nodiscard]] QString ShortBytes(QByteArrayView bytes);
// "rule 3: REQUEST (COUNT) -> ANSWER (COUNT)", the answer "nothing" for a rule without replies, and
// why it is not whole where it is not.
[[nodiscard]] QString ExchangeLine(const SExchange& exchange);
// "no rule matched 3 bytes: \"abc\"", "no rule matched 1 byte: 00".
[[nodiscard]] QString UnmatchedLine(QByteArrayView bytes);
