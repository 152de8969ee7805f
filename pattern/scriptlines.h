#pragma once

#include <QByteArrayView>
#include <QString>

#include <variant>
#include <vector>

// One line of a check or rules file that says something: its name ("send-hex") and the rest of
// the line after the name and one blank, exactly as written ("01 03 [crc16-modbus]").
struct SScriptLine {
    int nLine = 0;      // from 1
    int nColumn = 0;    // of the name, from 1
    int nArgColumn = 0; // of the argument's first character, from 1
    QString strName;
    QString strArg;
};

// Where a file cannot be read as lines, or where a line's content is wrong: "F:LINE:COLUMN: why".
struct SScriptError {
    int nLine = 0;
    int nColumn = 0;
    QString strReason;
    [[nodiscard]] QString Text(const QString& strFile) const;
};

// The lines of a file's text (UTF-8, a byte order mark at the start skipped; LF or CRLF line
// ends). Blanks (spaces and tabs) at the start of a line are ignored, and so are empty lines and
// lines whose first other character is "#"; a "#" later in a line is part of it. The name is the
// run of characters up to the next blank; the argument is the rest after exactly one blank, its
// own blanks kept, trailing ones too. Columns count UTF-16 code units, as QString indexes do, so
// that nArgColumn plus an SPatternError's nIndex is the column of the error. An error for text
// that is not UTF-8, with the line and column of the first bad byte.
[[nodiscard]] std::variant<std::vector<SScriptLine>, SScriptError>
ReadScriptLines(QByteArrayView text);
