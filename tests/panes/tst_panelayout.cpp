/*
 * Checks the functions that convert between a byte's index, its position in the hex text and its
 * position in the ASCII text. Each test reads its rows from the slot of the same name ending in
 * _data; the last one has no table. The two selection tests share a helper and hand it the pair of
 * functions for their direction. The expected numbers rest on the line lengths, CR LF included: 54
 * characters for a full hex line and 18 for a full ASCII line.
 */
#include "support/testmain.h"

#include "panes/panelayout.h"
#include "panes/selectionmaps.h"

namespace {

// Maps both ends of the row's selection into the other text and onto the bytes, through the
// layout's functions for the text the selection was made in.
void VerifySelectionMap(std::int64_t (*pToOther)(std::int64_t),
                        std::uint32_t (*pToByte)(std::int64_t)) {
    // QFETCH finds the column by the variable's name, so the shared rows must call it map. A
    // failed QCOMPARE leaves only this helper, so a caller should do nothing after it that relies
    // on success.
    QFETCH(CSelectionMap, map);
    QCOMPARE(pToOther(map.nFromStart), std::int64_t{map.nToStart});
    QCOMPARE(pToOther(map.nFromEnd), std::int64_t{map.nToEnd});
    QCOMPARE(pToByte(map.nFromStart), map.nByteStart);
    QCOMPARE(pToByte(map.nFromEnd), map.nByteEnd);
}

} // namespace

// The position arithmetic between a pane's bytes and its two texts, driven by tables.
class TestPaneLayout : public QObject {
    Q_OBJECT

private slots:
    void asciiSelectionMapsToHexAndBytes_data();
    void asciiSelectionMapsToHexAndBytes();
    void hexSelectionMapsToAsciiAndBytes_data();
    void hexSelectionMapsToAsciiAndBytes();
    void hexColumnsBelongToBytes_data();
    void hexColumnsBelongToBytes();
    void bytePositionsFollowTheLayout_data();
    void bytePositionsFollowTheLayout();
    void textLengths_data();
    void textLengths();
    void maxBytesKeepsHexPositionsInRange();
};

void TestPaneLayout::asciiSelectionMapsToHexAndBytes_data() {
    AddAsciiSelectionRows();
}

void TestPaneLayout::asciiSelectionMapsToHexAndBytes() {
    VerifySelectionMap(&CPaneLayout::AsciiToHex, &CPaneLayout::AsciiToByte);
}

void TestPaneLayout::hexSelectionMapsToAsciiAndBytes_data() {
    AddHexSelectionRows();
}

void TestPaneLayout::hexSelectionMapsToAsciiAndBytes() {
    VerifySelectionMap(&CPaneLayout::HexToAscii, &CPaneLayout::HexToByte);
}

void TestPaneLayout::hexColumnsBelongToBytes_data() {
    QTest::addColumn<int>("firstColumn");
    QTest::addColumn<int>("lastColumn");
    QTest::addColumn<int>("byteColumn");
    // A byte owns the space in front of its digits, not the one behind them: columns 0 to 2 are
    // byte 0, and column 3, the space after its digits, already counts for byte 1.
    QTest::newRow("leading space and digits of byte 0") << 0 << 2 << 0;
    QTest::newRow("byte 1") << 3 << 5 << 1;
    QTest::newRow("byte 2") << 6 << 8 << 2;
    QTest::newRow("byte 3") << 9 << 11 << 3;
    QTest::newRow("byte 4 with the group space") << 12 << 15 << 4;
    QTest::newRow("byte 5") << 16 << 18 << 5;
    QTest::newRow("byte 8 with the group space") << 25 << 28 << 8;
    QTest::newRow("byte 12 with the group space") << 38 << 41 << 12;
    QTest::newRow("byte 15") << 48 << 50 << 15;
    // 16 is one past the last byte of the line, so a position at the line end works as an
    // exclusive end.
    QTest::newRow("space after byte 15 and CR LF") << 51 << 53 << 16;
}

void TestPaneLayout::hexColumnsBelongToBytes() {
    QFETCH(int, firstColumn);
    QFETCH(int, lastColumn);
    QFETCH(int, byteColumn);
    for (int nColumn = firstColumn; nColumn <= lastColumn; ++nColumn) {
        QCOMPARE(CPaneLayout::HexByteColumn(nColumn), std::int64_t{byteColumn});
    }
}

void TestPaneLayout::bytePositionsFollowTheLayout_data() {
    QTest::addColumn<uint>("byte");
    QTest::addColumn<qulonglong>("hexPos");
    QTest::addColumn<qulonglong>("asciiPos");
    QTest::newRow("byte 0") << 0u << 1ull << 0ull;
    QTest::newRow("byte 3") << 3u << 10ull << 3ull;
    QTest::newRow("byte 4 after the group space") << 4u << 14ull << 4ull;
    QTest::newRow("byte 15") << 15u << 49ull << 15ull;
    QTest::newRow("byte 16 opens line 1") << 16u << 55ull << 18ull;
    QTest::newRow("byte 37") << 37u << 108ull + 1 + 15 + 1 << 36ull + 5;
}

void TestPaneLayout::bytePositionsFollowTheLayout() {
    QFETCH(uint, byte);
    QFETCH(qulonglong, hexPos);
    QFETCH(qulonglong, asciiPos);
    QCOMPARE(CPaneLayout::HexPos(byte), hexPos);
    QCOMPARE(CPaneLayout::AsciiPos(byte), asciiPos);
    // Mapping a byte's own positions back gives the byte again.
    QCOMPARE(CPaneLayout::AsciiToByte(static_cast<int>(asciiPos)), byte);
    QCOMPARE(CPaneLayout::HexToByte(static_cast<int>(hexPos) - 1), byte);
    QCOMPARE(CPaneLayout::AsciiToHex(static_cast<int>(asciiPos)),
             static_cast<std::int64_t>(hexPos) - 1);
}

void TestPaneLayout::textLengths_data() {
    QTest::addColumn<qulonglong>("bytes");
    QTest::addColumn<qulonglong>("hexLength");
    QTest::addColumn<qulonglong>("asciiLength");
    QTest::addColumn<qulonglong>("lines");
    QTest::newRow("empty") << 0ull << 1ull << 0ull << 1ull;
    QTest::newRow("1") << 1ull << 4ull << 1ull << 1ull;
    QTest::newRow("4") << 4ull << 14ull << 4ull << 1ull;
    // A full line brings its CR LF and the next line's leading space with it: 1 + 48 + 3 + 2 + 1 =
    // 55, the position byte 16 would have. The second line counts although it holds no byte.
    QTest::newRow("16") << 16ull << 55ull << 18ull << 2ull;
    QTest::newRow("17") << 17ull << 58ull << 19ull << 2ull;
    QTest::newRow("500") << 500ull << 1 + 54ull * 31 + 12 + 1 << 18ull * 31 + 4 << 32ull;
}

void TestPaneLayout::textLengths() {
    QFETCH(qulonglong, bytes);
    QFETCH(qulonglong, hexLength);
    QFETCH(qulonglong, asciiLength);
    QFETCH(qulonglong, lines);
    QCOMPARE(CPaneLayout::HexLength(bytes), hexLength);
    QCOMPARE(CPaneLayout::AsciiLength(bytes), asciiLength);
    QCOMPARE(CPaneLayout::LineCount(bytes), lines);
    // The reserve bounds that the renderer must never exceed.
    QVERIFY(hexLength <= 5 * bytes + 2);
    QVERIFY(asciiLength <= 2 * bytes + 2);
}

void TestPaneLayout::maxBytesKeepsHexPositionsInRange() {
    // Positions are 64-bit: the ends of the largest pane's texts, far beyond INT_MAX, map back to
    // the end of its bytes and onto each other.
    const auto nLastHex = static_cast<std::int64_t>(CPaneLayout::HexLength(CPaneLayout::kMaxBytes));
    const auto nLastAscii =
        static_cast<std::int64_t>(CPaneLayout::AsciiLength(CPaneLayout::kMaxBytes));
    // Guards the test itself: with a smaller limit the 64-bit range would not be exercised.
    QVERIFY(nLastHex > std::numeric_limits<int>::max());
    QCOMPARE(CPaneLayout::HexToByte(nLastHex), CPaneLayout::kMaxBytes);
    QCOMPARE(CPaneLayout::AsciiToByte(nLastAscii), CPaneLayout::kMaxBytes);
    QCOMPARE(CPaneLayout::HexToAscii(nLastHex), nLastAscii);
    // AsciiToHex yields the space before a byte's digits, hence one less than the end of the text.
    QCOMPARE(CPaneLayout::AsciiToHex(nLastAscii), nLastHex - 1);
}

VEXLIN_TEST_MAIN(TestPaneLayout)
#include "tst_panelayout.moc"
