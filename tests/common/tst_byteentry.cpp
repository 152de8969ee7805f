/*
 * Runs tables of typed input through ParseHexEntry and ParseTextEntry and compares the resulting
 * bytes and the position of the first error. A row travels from the _data slot through QFETCH into
 * the parser, and small helpers turn the SByteEntry result into types that QCOMPARE can print. The
 * error rows all expect an empty byte array: one bad character discards what was parsed before it.
 */
#include "support/testmain.h"

#include "common/byteentry.h"

#include <QByteArray>

namespace {
// Copies with an explicit length, so zero bytes inside the entry survive the conversion.
QByteArray Bytes(const SByteEntry& entry) {
    return QByteArray(reinterpret_cast<const char*>(entry.bytes.data()),
                      static_cast<qsizetype>(entry.bytes.size()));
}

// -1 stands for "valid input" in the tables.
int BadPos(const SByteEntry& entry) {
    // Position 0 is a real error position, as in the row "text", so valid input needs a value
    // outside the range of offsets.
    return entry.nBadPos ? static_cast<int>(*entry.nBadPos) : -1;
}

// The view owns nothing: the array must outlive it and stay unchanged while the parser reads.
std::string_view View(const QByteArray& text) {
    return {text.constData(), static_cast<std::size_t>(text.size())};
}
} // namespace

class TestByteEntry : public QObject {
    Q_OBJECT

private slots:
    void hexEntry_data();
    void hexEntry();
    void textEntry_data();
    void textEntry();
};

void TestByteEntry::hexEntry_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("badPos");

    QTest::newRow("empty") << QByteArray() << QByteArray() << -1;
    QTest::newRow("only separators") << QByteArray(" ,\n ") << QByteArray() << -1;
    QTest::newRow("spaces") << QByteArray("01 02 ff") << QByteArray::fromHex("0102ff") << -1;
    QTest::newRow("prefixed, commas")
        << QByteArray("0x01,0x02") << QByteArray::fromHex("0102") << -1;
    QTest::newRow("no separators") << QByteArray("0102FF") << QByteArray::fromHex("0102ff") << -1;
    QTest::newRow("mixed case") << QByteArray("aB Cd 0XeF") << QByteArray::fromHex("abcdef") << -1;
    // A new prefix may follow a complete pair directly, without a separator.
    QTest::newRow("prefixed, run together")
        << QByteArray("0x010x02") << QByteArray::fromHex("0102") << -1;
    QTest::newRow("comma and space")
        << QByteArray("0x01, 0x02,\t03\r\n04") << QByteArray::fromHex("01020304") << -1;
    QTest::newRow("all values") << QByteArray("00 7f 80 FF") << QByteArray::fromHex("007f80ff")
                                << -1;
    QTest::newRow("leading and trailing separators")
        << QByteArray("  01 ,") << QByteArray::fromHex("01") << -1;
    // A wrong character is reported at its own offset: g is the fifth character, so 4.
    QTest::newRow("bad digit") << QByteArray("01 0g") << QByteArray() << 4;
    QTest::newRow("bad first digit") << QByteArray("01 g0") << QByteArray() << 3;
    // The digit 2 at offset 3 could still become a pair; the space at 4 is what breaks it.
    QTest::newRow("single digit between pairs") << QByteArray("01 2 03") << QByteArray() << 4;
    // When the input ends inside an item there is no wrong character to point at, so the start of
    // the item is reported: F at 4 here, the prefix at 3 and at 0 in the next two rows.
    QTest::newRow("odd count at end") << QByteArray("0102F") << QByteArray() << 4;
    QTest::newRow("lone prefix at end") << QByteArray("01 0x") << QByteArray() << 3;
    QTest::newRow("prefix with one digit") << QByteArray("0x1") << QByteArray() << 0;
    QTest::newRow("prefix with bad digit") << QByteArray("0xg1") << QByteArray() << 2;
    // 00 is taken as a pair first, which leaves the x at offset 2 without a zero in front of it.
    QTest::newRow("x after a pair") << QByteArray("00x01") << QByteArray() << 2;
    QTest::newRow("other separator") << QByteArray("01;02") << QByteArray() << 2;
    QTest::newRow("text") << QByteArray("hello") << QByteArray() << 0;
}

void TestByteEntry::hexEntry() {
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, bytes);
    QFETCH(int, badPos);

    const SByteEntry entry = ParseHexEntry(View(input));
    QCOMPARE(BadPos(entry), badPos);
    QCOMPARE(Bytes(entry), bytes);
}

void TestByteEntry::textEntry_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("badPos");

    QTest::newRow("empty") << QByteArray() << QByteArray() << -1;
    QTest::newRow("plain") << QByteArray("GET /") << QByteArray("GET /") << -1;
    // In the raw string the parser sees a backslash and a letter; the expected value is an
    // ordinary literal with the real control characters.
    QTest::newRow("line ends") << QByteArray(R"(GET /\r\n)") << QByteArray("GET /\r\n") << -1;
    QTest::newRow("tab") << QByteArray(R"(a\tb)") << QByteArray("a\tb") << -1;
    QTest::newRow("nul") << QByteArray(R"(a\0b)") << QByteArray("a\0b", 3) << -1;
    // The escape for zero takes no further digits, unlike an octal escape in C, so the 1 stays
    // text and becomes 0x31.
    QTest::newRow("nul then digit") << QByteArray(R"(\01)") << QByteArray::fromHex("0031") << -1;
    // The first backslash uses up the second, so the n after them is a plain letter and not part
    // of a line feed escape.
    QTest::newRow("backslash") << QByteArray(R"(a\\n)") << QByteArray(R"(a\n)") << -1;
    QTest::newRow("hex escapes") << QByteArray(R"(\x41\xfF\x00)") << QByteArray("A\xff\0", 3) << -1;
    QTest::newRow("utf-8 as typed")
        << QByteArray("\xc3\xa4\xe2\x82\xac") << QByteArray("\xc3\xa4\xe2\x82\xac") << -1;
    QTest::newRow("unknown escape") << QByteArray(R"(ab\q)") << QByteArray() << 3;
    QTest::newRow("upper-case escape") << QByteArray(R"(\N)") << QByteArray() << 1;
    // As in hex input, an escape cut off by the end is reported at its start, here the backslash
    // at 2, while an unknown letter is reported at the letter itself.
    QTest::newRow("backslash at end") << QByteArray(R"(ab\)") << QByteArray() << 2;
    QTest::newRow("hex escape without digits") << QByteArray(R"(a\x)") << QByteArray() << 1;
    QTest::newRow("hex escape with one digit at end") << QByteArray(R"(a\x4)") << QByteArray() << 1;
    QTest::newRow("hex escape with bad digit") << QByteArray(R"(a\x4g)") << QByteArray() << 4;
    QTest::newRow("hex escape with bad first digit") << QByteArray(R"(\xg1)") << QByteArray() << 2;
    // Parsing stops at the q at offset 3; the later error is not reported, and the valid escape
    // before it yields no byte.
    QTest::newRow("first of two bad escapes") << QByteArray(R"(\r\q\w)") << QByteArray() << 3;
}

void TestByteEntry::textEntry() {
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, bytes);
    QFETCH(int, badPos);

    const SByteEntry entry = ParseTextEntry(View(input));
    QCOMPARE(BadPos(entry), badPos);
    QCOMPARE(Bytes(entry), bytes);
}

VEXLIN_TEST_MAIN(TestByteEntry)
#include "tst_byteentry.moc"
