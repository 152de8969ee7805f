/*
 * Runs ReadScriptLines over small texts and compares the lines it finds, or the error it stops at.
 * Described flattens either outcome into strings, so one table column serves for good and bad
 * input alike. Lines and columns count from 1, and columns count characters, not bytes. A last
 * test checks how an error is written out with a file name.
 */
#include "support/testmain.h"

#include "pattern/scriptlines.h"

#include <QByteArray>
#include <QStringList>

namespace {
// "LINE:COLUMN:ARGCOLUMN:name|arg" for each line, or "LINE:COLUMN: reason" for an error.
QStringList Described(const std::variant<std::vector<SScriptLine>, SScriptError>& read) {
    // An error replaces the whole result: in the "bad byte" row the good first line is not
    // reported beside it.
    if (const auto* pError = std::get_if<SScriptError>(&read)) {
        return {QStringLiteral("%1:%2: %3")
                    .arg(pError->nLine)
                    .arg(pError->nColumn)
                    .arg(pError->strReason)};
    }
    QStringList lines;
    for (const SScriptLine& line : std::get<std::vector<SScriptLine>>(read)) {
        // Name and argument go in with one call of arg, which replaces both in a single pass. A
        // "%1" within the script's own text thus stays as it is.
        lines.append(QStringLiteral("%1:%2:%3:%4|%5")
                         .arg(line.nLine)
                         .arg(line.nColumn)
                         .arg(line.nArgColumn)
                         .arg(line.strName, line.strArg));
    }
    return lines;
}
} // namespace

class TestScriptLines : public QObject {
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void errorText();
};

void TestScriptLines::lines_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("empty") << QByteArray() << QStringList();
    // send-hex takes columns 1 to 8 and the blank 9, so the argument begins at 10.
    QTest::newRow("one step") << QByteArray("send-hex 01 03 [crc16-modbus]\n")
                              << QStringList{"1:1:10:send-hex|01 03 [crc16-modbus]"};
    QTest::newRow("comments and blank lines")
        << QByteArray("# poll\n\n   \n\t# indented\nwait 100\n") << QStringList{"5:1:6:wait|100"};
    // A tab counts as one column, so "end" begins at 2. Without an argument the argument column is
    // the one after the name, 5.
    QTest::newRow("leading blanks")
        << QByteArray("repeat 3\n  expect-text ok\n\tend\n")
        << QStringList{"1:1:8:repeat|3", "2:3:15:expect-text|ok", "3:2:5:end|"};
    QTest::newRow("CRLF, trailing blanks kept")
        << QByteArray("send-text a \r\nwait 1\r\n")
        << QStringList{"1:1:11:send-text|a ", "2:1:6:wait|1"};
    // One blank parts the name from the argument. The second blank and the tab at the end belong
    // to the argument.
    QTest::newRow("only one blank is taken")
        << QByteArray("expect-text  x\t") << QStringList{"1:1:13:expect-text| x\t"};
    QTest::newRow("tab after the name") << QByteArray("wait\t5") << QStringList{"1:1:6:wait|5"};
    QTest::newRow("hash in an argument")
        << QByteArray("send-text #1 \\r") << QStringList{"1:1:11:send-text|#1 \\r"};
    QTest::newRow("no line end at the end")
        << QByteArray("wait 1\nend") << QStringList{"1:1:6:wait|1", "2:1:4:end|"};
    // The CR is dropped here although no LF follows it. Inside a line, as in the next row, it is
    // kept.
    QTest::newRow("CR at the very end")
        << QByteArray("wait 1\r\nend\r") << QStringList{"1:1:6:wait|1", "2:1:4:end|"};
    QTest::newRow("carriage return inside a line")
        << QByteArray("send-text a\rb\n") << QStringList{"1:1:11:send-text|a\rb"};
    // The name is three characters in five bytes. It begins at 3, so the argument is at 7.
    QTest::newRow("UTF-8 before the argument") << QByteArray("  \xc3\xa9t\xc3\xa9 \xe2\x82\xac\n")
                                               << QStringList{"1:3:7:\u00e9t\u00e9|\u20ac"};
    // The mark at the start is skipped and takes up no column.
    QTest::newRow("byte order mark")
        << QByteArray("\xef\xbb\xbfwait 1") << QStringList{"1:1:6:wait|1"};
    QTest::newRow("bad byte") << QByteArray("wait 1\nsend-text ab\xff\n")
                              << QStringList{"2:13: not UTF-8 text"};
    // The text ends within a two-byte character, and the error points at the byte that begins it,
    // column 14.
    QTest::newRow("bad byte after UTF-8") << QByteArray("# \xc3\xa9\n  send-text \xc3\xa9\xc3")
                                          << QStringList{"2:14: not UTF-8 text"};
    QTest::newRow("bad byte in a comment")
        << QByteArray("# \x80") << QStringList{"1:3: not UTF-8 text"};
    // C0 80 would be a two-byte form of zero. The next rows hold D800, a lone surrogate, and
    // 110000, the first value past the end of Unicode.
    QTest::newRow("overlong form")
        << QByteArray("a \xc0\x80") << QStringList{"1:3: not UTF-8 text"};
    QTest::newRow("surrogate") << QByteArray("a \xed\xa0\x80")
                               << QStringList{"1:3: not UTF-8 text"};
    QTest::newRow("beyond U+10FFFF")
        << QByteArray("a \xf4\x90\x80\x80") << QStringList{"1:3: not UTF-8 text"};
    QTest::newRow("four bytes") << QByteArray("a \xf0\x9f\x98\x80")
                                << QStringList{"1:1:3:a|\U0001F600"};
}

void TestScriptLines::lines() {
    QFETCH(QByteArray, text);
    QFETCH(QStringList, lines);

    QCOMPARE(Described(ReadScriptLines(text)), lines);
}

// The text has the form NAME:LINE:COLUMN: REASON, with the name supplied by the caller because the
// error does not hold one.
void TestScriptLines::errorText() {
    const SScriptError error{3, 7, QStringLiteral("unknown step \"sned-hex\"")};
    QCOMPARE(error.Text(QStringLiteral("poll.check")),
             QStringLiteral("poll.check:3:7: unknown step \"sned-hex\""));
}

VEXLIN_TEST_MAIN(TestScriptLines)
#include "tst_scriptlines.moc"
