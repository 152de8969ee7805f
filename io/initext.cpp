#include "io/initext.h"

#include <QStringList>

#include <map>

namespace {

bool IsPlainNameCharacter(char16_t ch) {
    return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') ||
           ch == u'_' || ch == u'-' || ch == u'.';
}

bool IsHexDigit(char16_t ch) {
    return (ch >= u'0' && ch <= u'9') || (ch >= u'a' && ch <= u'f') || (ch >= u'A' && ch <= u'F');
}

QByteArray Hex(char16_t ch, int nDigits) {
    return QByteArray::number(ch, 16).toUpper().rightJustified(nDigits, '0');
}

// A section's or an entry's name: a slash becomes a backslash, a character other than a letter,
// digit, "_", "-" or "." becomes "%XX", or "%UXXXX" beyond U+00FF.
QByteArray EscapedName(QStringView name) {
    QByteArray result;
    for (const QChar qch : name) {
        const char16_t ch = qch.unicode();
        if (ch == u'/') {
            result += '\\';
        } else if (IsPlainNameCharacter(ch)) {
            result += static_cast<char>(ch);
        } else if (ch <= 0xFF) {
            result += '%' + Hex(ch, 2);
        } else {
            result += "%U" + Hex(ch, 4);
        }
    }
    return result;
}

// The backslash escape of a character that has one, or nullptr.
const char* NamedEscape(char16_t ch) {
    switch (ch) {
    case u'\a':
        return "\\a";
    case u'\b':
        return "\\b";
    case u'\f':
        return "\\f";
    case u'\n':
        return "\\n";
    case u'\r':
        return "\\r";
    case u'\t':
        return "\\t";
    case u'\v':
        return "\\v";
    case u'"':
        return "\\\"";
    case u'\\':
        return "\\\\";
    default:
        return nullptr;
    }
}

// A character of the Basic Multilingual Plane beyond ASCII, not a surrogate, as UTF-8: two or three
// bytes, written without a string of its own (a long entry has many of them).
void AppendUtf8(char16_t ch, QByteArray& rResult) {
    if (ch < 0x800) {
        rResult += static_cast<char>(0xC0 | (ch >> 6));
    } else {
        rResult += static_cast<char>(0xE0 | (ch >> 12));
        rResult += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    }
    rResult += static_cast<char>(0x80 | (ch & 0x3F));
}

// One string value. Control characters become "\xHH" (or "\0"); a hex digit right after such an
// escape is escaped too, or it would join it. The text of a byte array ("@ByteArray(...)") keeps
// to Latin-1 with "\xHH" beyond ASCII; any other text is UTF-8. A value with ";", "," or "=", or
// with a space at either end, goes in quotes.
void AppendEscapedString(const QString& str, QByteArray& rResult) {
    rResult.reserve(rResult.size() + str.size() + 2);
    const bool bUtf8 = !str.startsWith(QLatin1String("@ByteArray("));
    const qsizetype nStart = rResult.size();
    bool bNeedsQuotes = false;
    bool bEscapeHexDigit = false;
    for (qsizetype i = 0; i < str.size(); ++i) {
        const char16_t ch = str.at(i).unicode();
        bNeedsQuotes = bNeedsQuotes || ch == u';' || ch == u',' || ch == u'=';
        if (bEscapeHexDigit && IsHexDigit(ch)) {
            rResult += "\\x" + QByteArray::number(ch, 16);
            continue;
        }
        bEscapeHexDigit = false;
        if (ch == u'\0') {
            rResult += "\\0";
            bEscapeHexDigit = true;
        } else if (const char* pszEscape = NamedEscape(ch)) {
            rResult += pszEscape;
        } else if (ch <= 0x1F || (ch >= 0x7F && !bUtf8)) {
            rResult += "\\x" + QByteArray::number(ch, 16);
            bEscapeHexDigit = true;
        } else if (ch < 0x80) {
            rResult += static_cast<char>(ch);
        } else if (!QChar::isSurrogate(ch)) {
            AppendUtf8(ch, rResult);
        } else if (str.at(i).isHighSurrogate() && i + 1 < str.size() &&
                   str.at(i + 1).isLowSurrogate()) {
            rResult += QStringView(str).sliced(i, 2).toUtf8();
            ++i;
        } else {
            rResult += QStringView(str).sliced(i, 1).toUtf8();
        }
    }
    const bool bSpaceAtAnEnd =
        rResult.size() > nStart && (rResult.at(nStart) == ' ' || rResult.back() == ' ');
    if (bNeedsQuotes || bSpaceAtAnEnd) {
        rResult.insert(nStart, '"');
        rResult += '"';
    }
}

// A value as its text before escaping: "@@" for a leading "@", a byte array as "@ByteArray(...)".
QString ValueText(const QVariant& value) {
    if (value.typeId() == QMetaType::QByteArray) {
        return QStringLiteral("@ByteArray(%1)").arg(QLatin1String(value.toByteArray()));
    }
    const QString str = value.toString();
    return str.startsWith(u'@') ? u'@' + str : str;
}

// A list is its items, separated by ", "; an empty one is "@Invalid()".
void AppendEscapedValue(const QVariant& value, QByteArray& rResult) {
    const bool bList =
        value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList;
    if (!bList) {
        AppendEscapedString(ValueText(value), rResult);
        return;
    }
    const QVariantList items = value.toList();
    if (items.isEmpty()) {
        rResult += "@Invalid()";
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0) {
            rResult += ", ";
        }
        AppendEscapedString(ValueText(items.at(i)), rResult);
    }
}

QByteArray SectionHeader(const QString& section) {
    if (section.isEmpty()) {
        return QByteArrayLiteral("[General]");
    }
    const QByteArray name = EscapedName(section);
    // A section of this name would be read as the entries without one.
    if (name.compare("general", Qt::CaseInsensitive) == 0) {
        return QByteArrayLiteral("[%General]");
    }
    return '[' + name + ']';
}

} // namespace

QByteArray IniText(const QVariantMap& values) {
    std::map<QString, QVariantMap> sections;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const qsizetype nSlash = it.key().indexOf(u'/');
        const QString section = nSlash < 0 ? QString() : it.key().left(nSlash);
        sections[section].insert(it.key().mid(nSlash + 1), it.value());
    }
    QByteArray text;
    for (const auto& [section, entries] : sections) {
        if (!text.isEmpty()) {
            text += '\n';
        }
        text += SectionHeader(section) + '\n';
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            text += EscapedName(it.key()) + '=';
            AppendEscapedValue(it.value(), text);
            text += '\n';
        }
    }
    return text;
}
