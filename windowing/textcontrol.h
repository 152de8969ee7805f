#pragma once

#include <QByteArray>

// A control whose text is a Latin-1 byte string (one byte, one character; CR LF ends a line).
// DDX_Text moves such text without converting or copying it.
class CTextControl {
public:
    virtual ~CTextControl() = default;
    [[nodiscard]] virtual QByteArray GetText() const = 0;
    virtual void SetText(const QByteArray& text) = 0;
};
