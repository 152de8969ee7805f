#pragma once

#include <QByteArray>
#include <QVariantMap>

// The text of a settings file in the ini format that QSettings reads and writes, so that a file
// holding these bytes reads back through QSettings exactly as the values were given. Keys are
// "Section/Entry" (one without a section goes to [General]); each section is one [header], its
// entries follow as "Entry=value" in name order. A value is a string, a list of strings, or
// anything else that QVariant gives as a string. Names and values are escaped as QSettings
// escapes them: "%20" for a space in a name, quotes around a value with a comma, "\n" for a line
// break, "@@" for a leading "@", and so on; other characters are UTF-8.
[[nodiscard]] QByteArray IniText(const QVariantMap& values);
