#pragma once

#include "panes/textsource.h"

#include <QByteArray>

// The whole text of a source, for comparing a small text with the one written down.
inline QByteArray Text(const CTextSource& source) {
    return source.Chars(0, source.Length());
}
