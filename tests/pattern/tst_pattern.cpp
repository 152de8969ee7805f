/*
 * Feeds small pattern texts to CPattern and compares the outcome with tables of expected values. A
 * row names a kind ("hex", "text" or "regex") and a pattern, which Read turns into a CPattern or
 * an SPatternError. Parsed patterns are then matched against bytes or built into bytes, and the
 * error rows compare the place and the reason. Captures are written in the tables as "name=hex"
 * pairs, so Captures and CapturesText convert them on the way in and out. No state passes from one
 * test to the next: a pattern is parsed anew where it is needed.
 */
#include "support/testmain.h"

#include "pattern/checksums.h"
#include "pattern/pattern.h"

#include <QByteArray>

namespace {
using EResult = SPatternMatch::EResult;

// Both outcomes come back in one variant, so parseErrors can examine the error while ReadOrFail
// stops on it. A kind other than "text" or "regex" is read as hex, so a misspelt kind in a row is
// not reported here.
std::variant<CPattern, SPatternError> Read(const QString& strKind, const QString& strText) {
    if (strKind == u"text") {
        return CPattern::FromText(strText);
    }
    if (strKind == u"regex") {
        return CPattern::FromRegex(strText);
    }
    return CPattern::FromHex(strText);
}

// "tid=0001 unit=11": names and the hex of their bytes.
CCaptures Captures(const QString& strCaptures) {
    CCaptures captures;
    // Skipping empty parts makes an empty string give no captures. Without it the split would
    // yield one empty part, whose missing "=" gives nEquals -1, and first(-1) is out of range. For
    // the same reason a pair in a table must contain "=".
    for (const QString& strPair : strCaptures.split(u' ', Qt::SkipEmptyParts)) {
        const qsizetype nEquals = strPair.indexOf(u'=');
        captures[strPair.first(nEquals)] =
            QByteArray::fromHex(strPair.sliced(nEquals + 1).toLatin1());
    }
    return captures;
}

// The pairs come out in the order in which CCaptures is iterated, not in the order of the pattern.
// The named groups row therefore expects "ber=3939 rssi=3231" although rssi is captured first.
QString CapturesText(const CCaptures& captures) {
    QStringList pairs;
    for (const auto& [strName, bytes] : captures) {
        pairs.append(strName + u'=' + QString::fromLatin1(bytes.toHex()));
    }
    return pairs.join(u' ');
}

// Results are compared as words so that a failed row shows a name instead of a number. A value
// outside the three cases gives an empty string, which equals no name in the tables.
QString ResultName(EResult result) {
    switch (result) {
    case EResult::Matched:
        return QStringLiteral("Matched");
    case EResult::NeedMore:
        return QStringLiteral("NeedMore");
    case EResult::Mismatch:
        return QStringLiteral("Mismatch");
    }
    return {};
}

// For patterns that have to parse. qFatal ends the whole test program, so the std::get after it
// finds a CPattern, and a bad pattern in a table stops the run instead of failing one row.
CPattern ReadOrFail(const QString& strKind, const QString& strText) {
    auto read = Read(strKind, strText);
    if (const auto* pError = std::get_if<SPatternError>(&read)) {
        qFatal("cannot read %s at %lld: %s", qPrintable(strText), qlonglong(pError->nIndex),
               qPrintable(pError->strReason));
    }
    return std::get<CPattern>(std::move(read));
}

// The bytes 31 to 39 in hex. checksums() writes them into the pattern as hex text and also uses
// them as the bytes to match and to sum.
const QByteArray kDigits("123456789");
} // namespace

// Qt Test pairs a slot with the one of the same name ending in _data, and runs it once for each
// row added there. manyRunsStayCheap has no table and runs once.
class TestPattern : public QObject {
    Q_OBJECT

private slots:
    void match_data();
    void match();
    void build_data();
    void build();
    void checksums_data();
    void checksums();
    void parseErrors_data();
    void parseErrors();
    void manyRunsStayCheap();
};

// For a match, "length" is the number of bytes consumed. Otherwise it is the place where matching
// stopped, and "wanted" says what the pattern needed there. "earlier" holds captures handed to
// Match, while "captures" lists what this match itself took.
void TestPattern::match_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("earlier");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("captures");
    QTest::addColumn<QString>("wanted");

    const auto hex = [](const char* pHex) { return QByteArray::fromHex(pHex); };
    const QString strHex = QStringLiteral("hex");
    const QString strRegex = QStringLiteral("regex");
    // A null QString compares equal to an empty one, so this stands for no earlier captures, no
    // new captures and nothing wanted alike.
    const QString strNone;

    // Plain bytes, as typed entry reads them.
    QTest::newRow("exact") << strHex << "01 02 03" << strNone << hex("010203") << "Matched" << 3
                           << strNone << strNone;
    QTest::newRow("prefixed and commas")
        << strHex << "0x01,0x02" << strNone << hex("0102") << "Matched" << 2 << strNone << strNone;
    QTest::newRow("run together") << strHex << "0102FF" << strNone << hex("0102ff") << "Matched"
                                  << 3 << strNone << strNone;
    QTest::newRow("extra bytes are not consumed")
        << strHex << "01 02" << strNone << hex("010203") << "Matched" << 2 << strNone << strNone;
    QTest::newRow("too few") << strHex << "01 02 03" << strNone << hex("0102") << "NeedMore" << 2
                             << strNone << "03";
    QTest::newRow("nothing yet") << strHex << "01" << strNone << QByteArray() << "NeedMore" << 0
                                 << strNone << "01";
    // 01 fits and 05 stands where 02 is wanted, so the place is 1 and the rest of the pattern is
    // not reported.
    QTest::newRow("wrong byte") << strHex << "01 02 03" << strNone << hex("010503") << "Mismatch"
                                << 1 << strNone << "02";
    QTest::newRow("empty pattern")
        << strHex << "" << strNone << hex("01") << "Matched" << 0 << strNone << strNone;

    // Wildcards.
    QTest::newRow("any byte") << strHex << "01 ?? 03" << strNone << hex("01ff03") << "Matched" << 3
                              << strNone << strNone;
    QTest::newRow("any byte still to come")
        << strHex << "01 ?? 03" << strNone << hex("01") << "NeedMore" << 1 << strNone << "??";
    // The run takes 02 and ends at the first 03, which gives 3 bytes. The second 03 is left over.
    QTest::newRow("run, shortest") << strHex << "01 * 03" << strNone << hex("01020303") << "Matched"
                                   << 3 << strNone << strNone;
    QTest::newRow("run, empty") << strHex << "01 * 03" << strNone << hex("0103") << "Matched" << 2
                                << strNone << strNone;
    // Nothing after the run has to be reached, so its shortest form is empty and just the 01 is
    // consumed. A length field before it changes this, as a later row shows.
    QTest::newRow("run at the end matches nothing")
        << strHex << "01 *" << strNone << hex("010203") << "Matched" << 1 << strNone << strNone;
    // The run can hold both 02 bytes, so the place moves to the end of the input, 3, and the byte
    // that would end the run is wanted.
    QTest::newRow("run waits for its end")
        << strHex << "01 * 03" << strNone << hex("010202") << "NeedMore" << 3 << strNone << "03";
    QTest::newRow("before the run")
        << strHex << "01 * 03" << strNone << hex("0203") << "Mismatch" << 0 << strNone << "01";
    // The CR at 0 is followed by a blank, so it belongs to the run. CR LF stands at 3 and 4, which
    // makes 5 bytes, and y is not consumed.
    QTest::newRow("run past a false end")
        << strHex << "* 0D 0A" << strNone << QByteArray("\r x\r\ny") << "Matched" << 5 << strNone
        << strNone;
    QTest::newRow("two runs") << strHex << "* 0D 0A * 0D 0A" << strNone
                              << QByteArray("a\r\nb\r\nc\r\n") << "Matched" << 6 << strNone
                              << strNone;

    // Captures and inserts.
    QTest::newRow("capture") << strHex << "<tid:2> 00 00" << strNone << hex("00010000") << "Matched"
                             << 4 << "tid=0001" << strNone;
    // One of the two bytes is there, but a token counts only when it is whole, so the place stays
    // at its start, 0.
    QTest::newRow("capture still to come") << strHex << "<tid:2> 00" << strNone << hex("00")
                                           << "NeedMore" << 0 << strNone << "<tid:2>";
    QTest::newRow("run capture") << strHex << "<line:*> 0D 0A" << strNone << QByteArray("ab\r\n")
                                 << "Matched" << 4 << "line=6162" << strNone;
    // The first 0D is followed by 62 and not by 0A, so it is part of the captured value, 61 0D 62.
    QTest::newRow("run capture holds its byte")
        << strHex << "<line:*> 0D 0A" << strNone << QByteArray("a\rb\r\n") << "Matched" << 5
        << "line=610d62" << strNone;
    QTest::newRow("two captures") << strHex << "<a:1> 01 <b:*> 02" << strNone << hex("0501ffee02")
                                  << "Matched" << 5 << "a=05 b=ffee" << strNone;
    // The captures column is empty because a value that came in from earlier is not given back as
    // a new capture.
    QTest::newRow("insert from earlier")
        << strHex << "<tid> 00 03"
        << "tid=0001" << hex("00010003") << "Matched" << 4 << strNone << strNone;
    // An insert is compared as a unit: the second byte differs, yet the place is the insert's
    // start, 0. The wanted text shows the value that was expected.
    QTest::newRow("insert differs")
        << strHex << "<tid> 00 03"
        << "tid=0001" << hex("00020003") << "Mismatch" << 0 << strNone << "<tid> = 00 01";
    // This is a mismatch and not NeedMore, since no further byte could supply a missing value.
    QTest::newRow("insert not captured")
        << strHex << "01 <tid>" << strNone << hex("0100") << "Mismatch" << 1 << strNone
        << "<tid>, which was not captured";
    // The value captured at the start, 05, ends the run: 05, then 01 02, then 05 make 4 bytes, and
    // 06 is left.
    QTest::newRow("insert of this pattern's capture")
        << strHex << "<a:1> * <a>" << strNone << hex("0501020506") << "Matched" << 4 << "a=05"
        << strNone;
    QTest::newRow("insert of a run capture")
        << strHex << "<a:*> 2C <a>" << strNone << QByteArray("ab,ab") << "Matched" << 5 << "a=6162"
        << strNone;
    // The pattern's own capture hides an earlier one of the same name: a is 05 here, so the second
    // 05 fits although 09 was handed in.
    QTest::newRow("this pattern's capture first")
        << strHex << "<a:1> <a>"
        << "a=09" << hex("0505") << "Matched" << 2 << "a=05" << strNone;
    // Ways through the pattern that hold different captures must stay separate. With a=01 no
    // second 01 follows. With a=02 the second run takes 03, and then 02 00 ends the match at 5.
    QTest::newRow("runs kept apart by their inserts")
        << strHex << "* <a:1> * <a> 00" << strNone << hex("0102030200") << "Matched" << 5 << "a=02"
        << strNone;

    // Length fields size what follows.
    QTest::newRow("length sizes a run")
        << strHex << "[len16be] 12 34 *" << strNone << hex("000412345678aabb") << "Matched" << 6
        << strNone << strNone;
    // The field asks for 4 bytes and 3 are there. The place is 2 + 3 = 5, and the wanted text
    // counts the missing byte instead of naming a token.
    QTest::newRow("length, bytes to come")
        << strHex << "[len16be] 12 34 *" << strNone << hex("0004123456") << "NeedMore" << 5
        << strNone << "1 more byte that the length field counts";
    QTest::newRow("length, field to come") << strHex << "[len16be] 12 34 *" << strNone << hex("00")
                                           << "NeedMore" << 0 << strNone << "[len16be]";
    // 03 00 with the low byte first is 3, so the match is 2 + 3 = 5 bytes and DD is left. The
    // field name is accepted in capitals too.
    QTest::newRow("length, little end first")
        << strHex << "[LEN16LE] *" << strNone << hex("0300aabbccdd") << "Matched" << 5 << strNone
        << strNone;
    QTest::newRow("length fits fixed bytes") << strHex << "[len8] 01 02" << strNone << hex("020102")
                                             << "Matched" << 3 << strNone << strNone;
    // Two fixed bytes follow, so no value but 02 can be right. The field is refused at its own
    // start, even though a third byte is there.
    QTest::newRow("length the fixed bytes cannot fill")
        << strHex << "[len8] 01 02" << strNone << hex("030102ff") << "Mismatch" << 0 << strNone
        << "[len8] = 02";
    // A run after the fixed bytes can grow but not shrink below nothing, so 2 is the least value,
    // hence "or more".
    QTest::newRow("length shorter than the fixed bytes")
        << strHex << "[len8] 01 02 *" << strNone << hex("010102") << "Mismatch" << 0 << strNone
        << "[len8] = 02 or more";
    // The field counts A CR LF B C, and the pattern's 0D 0A must be the last of those five bytes.
    // They stand in the middle, so the run goes on to place 6, where no room is left for 0D. The
    // string is split in two because \x05A would be read as one longer hex escape.
    QTest::newRow("length ends a run before its byte") << strHex << "[len8] * 0D 0A" << strNone
                                                       << QByteArray("\x05"
                                                                     "A\r\nBC")
                                                       << "Mismatch" << 6 << strNone << "0D";
    // The outer 04 counts 01 02 AA BB and the inner 02 counts AA BB, so both end at the same byte,
    // place 5.
    QTest::newRow("nested lengths") << strHex << "[len8] 01 [len8] *" << strNone
                                    << hex("040102aabb") << "Matched" << 5 << strNone << strNone;
    // The outer field leaves two bytes after the inner one, but the inner one says 1. It is the
    // inner field, at place 2, that is refused.
    QTest::newRow("nested length disagrees")
        << strHex << "[len8] 01 [len8] *" << strNone << hex("040101aabb") << "Mismatch" << 2
        << strNone << "[len8] = 02";
    // The length 03 counts the run's 01 02 and the checksum byte. The sum covers the length byte
    // as well: 03 + 01 + 02 = 06.
    QTest::newRow("length and checksum") << strHex << "[len8] * [sum8]" << strNone
                                         << hex("03010206") << "Matched" << 4 << strNone << strNone;

    // Checksums over the bytes before them.
    QTest::newRow("checksum right")
        << strHex << "01 03 00 00 00 0A [crc16-modbus]" << strNone << hex("01030000000ac5cd")
        << "Matched" << 8 << strNone << strNone;
    QTest::newRow("checksum wrong")
        << strHex << "01 03 00 00 00 0A [crc16-modbus]" << strNone << hex("01030000000ac5ce")
        << "Mismatch" << 6 << strNone << "[crc16-modbus] = C5 CD";
    // The first checksum byte is there, but the place stays at the field's start, 6. The wanted
    // text already gives the full value, as the bytes before it are known.
    QTest::newRow("checksum to come")
        << strHex << "01 03 00 00 00 0A [crc16-modbus]" << strNone << hex("01030000000ac5")
        << "NeedMore" << 6 << strNone << "[crc16-modbus] = C5 CD";
    // 61 ^ 62 = 03 and 03 ^ 0D = 0E, so the checksum takes in the bytes of the run and the literal
    // after it.
    QTest::newRow("checksum after a run, any case")
        << strHex << "* 0D [XOR8]" << strNone << hex("61620d0e") << "Matched" << 4 << strNone
        << strNone;
    // The run grows until the next byte equals the sum so far: 00 is not 01, 01 is not 02, but 01
    // + 02 = 03. That ends the match at 3, before the 06 that would also fit a longer run.
    QTest::newRow("checksum ends the shortest run")
        << strHex << "* [sum8]" << strNone << hex("01020306") << "Matched" << 3 << strNone
        << strNone;

    // Text is exact.
    QTest::newRow("text") << "text"
                          << R"(AT\r\n)" << strNone << QByteArray("AT\r\nOK") << "Matched" << 4
                          << strNone << strNone;
    QTest::newRow("text differs") << "text"
                                  << "AT" << strNone << QByteArray("AX") << "Mismatch" << 1
                                  << strNone << "54";
    // The star is the literal byte 2A in a text pattern, so 62 is refused at place 1.
    QTest::newRow("text has no wildcards")
        << "text"
        << "a*" << strNone << QByteArray("ab") << "Mismatch" << 1 << strNone << "2A";

    // Regular expressions over Latin-1, from the first byte.
    QTest::newRow("regex consumes its match")
        << strRegex << R"(OK\r\n)" << strNone << QByteArray("OK\r\nrest") << "Matched" << 4
        << strNone << strNone;
    QTest::newRow("regex is anchored")
        << strRegex << "OK" << strNone << QByteArray("xOK") << "Mismatch" << 0 << strNone << "OK";
    // The nine bytes agree with the start of the expression, so the place is the end of the input.
    // The whole expression is given as wanted, since it is not split into tokens.
    QTest::newRow("regex partial")
        << strRegex << R"(\+CSQ: \d+,\d+\r\n)" << strNone << QByteArray("+CSQ: 12,") << "NeedMore"
        << 9 << strNone << R"(\+CSQ: \d+,\d+\r\n)";
    // The x stands where a digit is needed. The place is 9, the length of the part that could
    // still have matched.
    QTest::newRow("regex matched part")
        << strRegex << R"(\+CSQ: \d+,\d+\r\n)" << strNone << QByteArray("+CSQ: 12,x\r\n")
        << "Mismatch" << 9 << strNone << R"(\+CSQ: \d+,\d+\r\n)";
    QTest::newRow("regex named groups")
        << strRegex << R"((?<rssi>\d+),(?<ber>\d+)\r\n)" << strNone << QByteArray("21,99\r\n")
        << "Matched" << 7 << "ber=3939 rssi=3231" << strNone;
    // A group that took no part yields no capture at all, as opposed to one with an empty value.
    QTest::newRow("regex group that took no part")
        << strRegex << "(?<a>x)?y" << strNone << QByteArray("y") << "Matched" << 1 << strNone
        << strNone;
    // Each byte is one character to the expression, so FF and E9 match as they are, and E9 is
    // captured as one byte again.
    QTest::newRow("regex over Latin-1") << strRegex << R"(\xFF(?<b>.))" << strNone << hex("ffe9")
                                        << "Matched" << 2 << "b=e9" << strNone;
}

// All bytes at once, then the bytes as they arrive one at a time: no start of the bytes before
// the result's place is refused (what matched so far ends at a token's start or at a literal's
// byte), and the match is found as soon as its last byte is there.
void TestPattern::match() {
    QFETCH(QString, kind);
    QFETCH(QString, pattern);
    QFETCH(QString, earlier);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, result);
    QFETCH(int, length);
    QFETCH(QString, captures);
    QFETCH(QString, wanted);

    // The same const pattern serves the full input and the shorter starts below, so a result must
    // not depend on calls made before it.
    const CPattern read = ReadOrFail(kind, pattern);
    const SPatternMatch match = read.Match(bytes, Captures(earlier));
    QCOMPARE(ResultName(match.result), result);
    QCOMPARE(match.nLength, length);
    QCOMPARE(CapturesText(match.captures), captures);
    QCOMPARE(match.strWanted, wanted);

    // With 01 02 against 01 02 03 the length is 2: sizes 0 and 1 must give NeedMore, and size 2
    // must already give the full match. The full input was checked above, so the loop stops one
    // byte short of it.
    for (qsizetype nSize = 0; nSize < bytes.size(); ++nSize) {
        const SPatternMatch part = read.Match(bytes.first(nSize), Captures(earlier));
        if (nSize < length) {
            QCOMPARE(ResultName(part.result), QStringLiteral("NeedMore"));
            // The place may lag behind the input, as within an unfinished token, but must not pass
            // its end.
            QVERIFY(part.nLength <= nSize);
        } else if (result == u"Matched") {
            QCOMPARE(ResultName(part.result), result);
            QCOMPARE(part.nLength, length);
            QCOMPARE(CapturesText(part.captures), captures);
        }
    }
}

// An empty error means that the bytes column is expected. With an error text set, build() compares
// the text alone and leaves the bytes column unread.
void TestPattern::build_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("captures");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");

    const QString strHex = QStringLiteral("hex");
    const QString strNone;
    QTest::newRow("plain") << strHex << "0x01,02 ff" << strNone << QByteArray::fromHex("0102ff")
                           << strNone;
    QTest::newRow("checksum") << strHex << "01 03 00 00 00 0A [crc16-modbus]" << strNone
                              << QByteArray::fromHex("01030000000ac5cd") << strNone;
    // With no bytes before the field, the checksum comes out as its starting value, FF FF.
    QTest::newRow("checksum over nothing")
        << strHex << "[crc16-ccitt] 01" << strNone << QByteArray::fromHex("ffff01") << strNone;
    // The length counts what follows it: unit 11 and 03 02 00 64 make 5 bytes, sent as 00 05.
    // fromHex skips the blank in the expected text.
    QTest::newRow("inserts and length")
        << strHex << "<tid> 00 00 [len16be] <unit> 03 02 00 64"
        << "tid=0001 unit=11" << QByteArray::fromHex("00010000000511030200 64") << strNone;
    QTest::newRow("nested lengths") << strHex << "[len8] 01 [len8] 02 03" << strNone
                                    << QByteArray::fromHex("0401020203") << strNone;
    // The length 3 counts 41, 42 and the checksum byte itself. The checksum covers the length, so
    // the length has to be filled in first: 02 ^ 03 ^ 00 ^ 41 ^ 42 = 02.
    QTest::newRow("checksum covers the length") << strHex << "02 [len16le] 41 42 [xor8]" << strNone
                                                << QByteArray::fromHex("020300414202") << strNone;
    // 255 is the largest count that one byte holds, FF. The next row has one byte more, which must
    // be refused and not wrap to 00.
    QTest::newRow("length at its limit")
        << strHex << "[len8]" + QStringLiteral(" 00").repeated(255) << strNone
        << QByteArray(1, '\xff') + QByteArray(255, '\0') << strNone;
    QTest::newRow("length too long")
        << strHex << "[len8]" + QStringLiteral(" 00").repeated(256) << strNone << QByteArray()
        << "[len8] cannot hold the 256 bytes after it";
    QTest::newRow("not captured") << strHex << "01 <tid>"
                                  << "unit=11" << QByteArray() << "<tid> was not captured";
    QTest::newRow("any byte") << strHex << "01 ??" << strNone << QByteArray()
                              << R"("??" matches any bytes and cannot be sent)";
    QTest::newRow("run") << strHex << "01 *" << strNone << QByteArray()
                         << R"("*" matches any bytes and cannot be sent)";
    // A capture takes bytes from what arrives, so there is no value to send for it. Sending a
    // captured value is written as <tid>, without a count.
    QTest::newRow("capture") << strHex << "<tid:2>" << strNone << QByteArray()
                             << R"("<tid:2>" captures, which only an expect can)";
    QTest::newRow("text") << "text"
                          << R"(AT\r)" << strNone << QByteArray("AT\r") << strNone;
    QTest::newRow("regex") << "regex"
                           << "OK" << strNone << QByteArray()
                           << "a regular expression cannot be sent";
}

void TestPattern::build() {
    QFETCH(QString, kind);
    QFETCH(QString, pattern);
    QFETCH(QString, captures);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);

    const auto built = ReadOrFail(kind, pattern).Build(Captures(captures));
    if (error.isEmpty()) {
        QVERIFY(std::holds_alternative<QByteArray>(built));
        // Both sides are compared as spaced hex so that a failure shows readable bytes.
        QCOMPARE(std::get<QByteArray>(built).toHex(' '), bytes.toHex(' '));
    } else {
        QVERIFY(std::holds_alternative<QString>(built));
        QCOMPARE(std::get<QString>(built), error);
    }
}

// The published check values over "123456789", sent by a pattern and matched by it, and summed in
// pieces as a match sums them.
void TestPattern::checksums_data() {
    // The values stand in the order in which the fields send them: crc16-modbus 4B37 and crc32
    // CBF43926 go low byte first, crc16-ccitt 29B1 high byte first.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QByteArray>("value");

    QTest::newRow("crc16-modbus") << "crc16-modbus" << QByteArray::fromHex("374b");
    QTest::newRow("crc16-ccitt") << "crc16-ccitt" << QByteArray::fromHex("29b1");
    QTest::newRow("crc32") << "crc32" << QByteArray::fromHex("2639f4cb");
    // The digits 31 to 39 add up to 1DD, of which the low byte DD is kept. lrc8 below is its two's
    // complement: DD + 23 = 100.
    QTest::newRow("sum8") << "sum8" << QByteArray::fromHex("dd");
    QTest::newRow("xor8") << "xor8" << QByteArray::fromHex("31");
    QTest::newRow("lrc8") << "lrc8" << QByteArray::fromHex("23");
}

void TestPattern::checksums() {
    QFETCH(QString, field);
    QFETCH(QByteArray, value);

    // For sum8 this reads "31 32 33 34 35 36 37 38 39 [sum8]", so the field covers the nine digits
    // and nothing else.
    const CPattern pattern = ReadOrFail(
        QStringLiteral("hex"), QString::fromLatin1(kDigits.toHex(' ')) + " [" + field + ']');
    const auto built = pattern.Build({});
    QVERIFY(std::holds_alternative<QByteArray>(built));
    QCOMPARE(std::get<QByteArray>(built).toHex(), (kDigits + value).toHex());

    QCOMPARE(pattern.Match(kDigits + value, {}).result, EResult::Matched);
    QByteArray wrong = value;
    // Flipping the lowest bit of the last byte, as DD to DC for sum8, is the smallest error there
    // is, and it must be enough to refuse the match.
    wrong.back() = char(wrong.back() ^ 1);
    QCOMPARE(pattern.Match(kDigits + wrong, {}).result, EResult::Mismatch);

    // The dereference needs a known field name. ReadOrFail above has already parsed the same name
    // within a pattern and would have ended the program on an unknown one.
    CFieldSum sum(*FieldByName(field));
    for (const char cDigit : kDigits) {
        sum.Add(QByteArrayView(&cDigit, 1));
    }
    QCOMPARE(sum.Bytes().toHex(), value.toHex());
}

// "index" counts characters of the pattern text from 0. A bad token is mostly reported at its
// first character, while a bad name or byte count is reported where that part begins.
void TestPattern::parseErrors_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("reason");

    const QString strHex = QStringLiteral("hex");
    // The second digit is the one at fault, so index 4 points at g. In the next row the digit is
    // valid but its partner is missing, so the half byte's start, 3, is given.
    QTest::newRow("bad digit") << strHex << "01 0g" << 4 << "not a hex byte";
    QTest::newRow("half a byte before a token") << strHex << "01 0??" << 3 << "not a hex byte";
    QTest::newRow("stray bracket") << strHex << "01 02 ]" << 6 << "not a hex byte";
    QTest::newRow("not ASCII") << strHex << "01 é" << 3 << "not a hex byte";
    QTest::newRow("single question mark")
        << strHex << "01 ? 02" << 3 << R"("?" stands only as "??")";
    QTest::newRow("unknown field")
        << strHex << "01 [crc17] 02" << 3 << R"(unknown field "[crc17]")";
    QTest::newRow("unclosed field") << strHex << "01 [crc16 02" << 3 << R"(unclosed "[crc16")";
    QTest::newRow("unclosed capture") << strHex << "<tid 00 01" << 0 << R"(unclosed "<tid")";
    QTest::newRow("run capture before a wildcard")
        << strHex << "01 <tid:*> ??" << 3 << R"("<tid:*>" must be followed by a byte)";
    QTest::newRow("run capture at the end")
        << strHex << "<tid:*>" << 0 << R"("<tid:*>" must be followed by a byte)";
    QTest::newRow("bad count") << strHex << "<tid:x>" << 5 << R"(bad byte count "<tid:x>")";
    QTest::newRow("no bytes") << strHex << "<tid:0>" << 5 << R"(bad byte count "<tid:0>")";
    // A count is made of digits alone: "+2" is refused although it reads as a number.
    QTest::newRow("signed count") << strHex << "<tid:+2>" << 5 << R"(bad byte count "<tid:+2>")";
    QTest::newRow("bad name") << strHex << "00 <1a>" << 4 << R"(bad name "<1a>")";
    QTest::newRow("empty name") << strHex << "<:2>" << 1 << R"(bad name "<:2>")";
    QTest::newRow("captured twice") << strHex << "<a:1> <a:2>" << 6 << R"("<a>" is captured twice)";
    // The index is that of the character after the backslash, 2.
    QTest::newRow("bad escape") << "text"
                                << R"(a\q)" << 2 << "bad escape";
    // Characters are counted, not UTF-8 bytes: the two letters take 0 and 1, the backslash 2 and q
    // 3.
    QTest::newRow("bad escape after UTF-8") << "text"
                                            << R"(é€\q)" << 3 << "bad escape";
    // Nothing follows the backslash, so its own index, 2, is reported.
    QTest::newRow("escape at the end") << "text"
                                       << R"(ab\)" << 2 << "bad escape";
    // Index 3 is the end of the text, where the closing bracket is missed.
    QTest::newRow("regex") << "regex"
                           << "(ab" << 3 << "missing closing parenthesis";
}

void TestPattern::parseErrors() {
    QFETCH(QString, kind);
    QFETCH(QString, pattern);
    QFETCH(int, index);
    QFETCH(QString, reason);

    // Read is used here and not ReadOrFail, because the latter would end the program on the error
    // that is wanted. The QVERIFY after it leaves the test when the pattern did parse, so std::get
    // is not reached with the wrong alternative.
    const auto read = Read(kind, pattern);
    QVERIFY(std::holds_alternative<SPatternError>(read));
    QCOMPARE(std::get<SPatternError>(read).nIndex, index);
    QCOMPARE(std::get<SPatternError>(read).strReason, reason);
}

// Three runs in a hundred-token pattern over bytes that almost match again and again: ways that
// meet merge, so this ends at once where trying every split of the runs would take years.
void TestPattern::manyRunsStayCheap() {
    // The pattern needs 95 bytes of 55 in a row and then 66. The blocks built below hold just 50
    // each before the next 01, so a way through starts in block after block and fails late.
    const QString strTail = QStringLiteral(" 55").repeated(95);
    const CPattern pattern = ReadOrFail(QStringLiteral("hex"), "* 01 * 02 *" + strTail + " 66");
    QByteArray bytes;
    for (int n = 0; n < 1000; ++n) {
        bytes += QByteArray::fromHex("0102") + QByteArray(50, '\x55');
    }
    const SPatternMatch match = pattern.Match(bytes, {});
    // The last block's 55s still agree with the start of the tail, so more bytes could complete
    // the match and the place is the end of the input.
    QCOMPARE(match.result, EResult::NeedMore);
    QCOMPARE(match.nLength, bytes.size());
    // Cutting 45 bytes leaves 5 of the last block's fifty 55s. With the 90 added they make the 95
    // that the tail needs, and 66 completes the match.
    bytes.chop(45);
    bytes += QByteArray(95 - 5, '\x55') + '\x66';
    QCOMPARE(pattern.Match(bytes, {}).result, EResult::Matched);
    // There is a single 66, at the very end, so even the shortest match takes in the whole input.
    QCOMPARE(pattern.Match(bytes, {}).nLength, bytes.size());
}

// The class is declared in a .cpp file, so the output of moc is included below, after it. Without
// that the members that Q_OBJECT declares would have no definition.
VEXLIN_TEST_MAIN(TestPattern)
#include "tst_pattern.moc"
