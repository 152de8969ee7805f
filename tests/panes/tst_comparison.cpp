/*
 * Checks how two byte arrays are compared and how the result is put into words. Compare feeds both
 * arrays to CompareBytes, and the detail it returns goes either straight to the checks or through
 * DescribeDifferenceLine, for one line of text, or DescribeDifference, for several sentences. The
 * expected texts are compared in full, so a change of wording, number format or plural has to be
 * made here too.
 */
#include "support/testmain.h"

#include "panes/comparison.h"

#include <QByteArray>

namespace {
// CompareBytes takes two counts for the received side; the helper passes the full size for both.
// Empty arrays are fine, since constData points to a terminator even then.
CCompareDetail Compare(const QByteArray& actual, const QByteArray& expected) {
    const auto* pActual = reinterpret_cast<const std::uint8_t*>(actual.constData());
    const auto* pExpected = reinterpret_cast<const std::uint8_t*>(expected.constData());
    const auto nActual = static_cast<std::uint32_t>(actual.size());
    return CompareBytes(pActual, nActual, nActual, pExpected,
                        static_cast<std::uint32_t>(expected.size()));
}
} // namespace

class TestComparison : public QObject {
    Q_OBJECT

private slots:
    void equalBytesHaveNoDifference_data();
    void equalBytesHaveNoDifference();
    void differenceInOneLine_data();
    void differenceInOneLine();
    void differenceInTheWindowsWords();
};

void TestComparison::equalBytesHaveNoDifference_data() {
    QTest::addColumn<QByteArray>("bytes");
    // Nothing compared with nothing counts as equal.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("some") << QByteArray("HELLO\r\n");
}

void TestComparison::equalBytesHaveNoDifference() {
    QFETCH(QByteArray, bytes);
    const CCompareDetail detail = Compare(bytes, bytes);
    QVERIFY(detail.bEqual);
    QCOMPARE(detail.nDiffering, 0u);
}

void TestComparison::differenceInOneLine_data() {
    QTest::addColumn<QByteArray>("actual");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QString>("line");

    // Offsets 2 and 3 both differ (A against O, A against L), but the line names the first alone.
    QTest::newRow("a byte differs")
        << QByteArray("HEAAO\r\n") << QByteArray("HEOLO\r\n")
        << "first difference at offset 2 (0x2): received 0x41, expected 0x4F; received 7 bytes, "
           "expected 7";
    // The four shared bytes agree, so the difference lies where the shorter side ends, and "end of
    // data" takes the place of a byte value.
    QTest::newRow("extra byte") << QByteArray("OK\r\n!") << QByteArray("OK\r\n")
                                << "first difference at offset 4 (0x4): received 0x21, expected "
                                   "end of data; received 5 bytes, expected 4";
    // One byte takes the singular: "1 byte", not "1 bytes".
    QTest::newRow("short answer") << QByteArray("O") << QByteArray("OK")
                                  << "first difference at offset 1 (0x1): received end of data, "
                                     "expected 0x4B; received 1 byte, expected 2";
    QTest::newRow("nothing came") << QByteArray() << QByteArray("\x1f")
                                  << "first difference at offset 0 (0x0): received end of data, "
                                     "expected 0x1F; received 0 bytes, expected 1";
    // Offsets are written in hex without padding, 300 as 0x12C, while byte values have two digits.
    QTest::newRow("late offset") << QByteArray(300, 'a') + "b" << QByteArray(301, 'a')
                                 << "first difference at offset 300 (0x12C): received 0x62, "
                                    "expected 0x61; received 301 bytes, expected 301";
}

void TestComparison::differenceInOneLine() {
    QFETCH(QByteArray, actual);
    QFETCH(QByteArray, expected);
    QFETCH(QString, line);
    const CCompareDetail detail = Compare(actual, expected);
    QVERIFY(!detail.bEqual);
    QCOMPARE(DescribeDifferenceLine(detail), line);
}

void TestComparison::differenceInTheWindowsWords() {
    const CCompareDetail detail = Compare("HEAAO\r\n", "HEOLO\r\n");
    QCOMPARE(DescribeDifference(detail, std::nullopt),
             QStringLiteral("First difference at offset 2 (0x2): received 0x41, expected 0x4F.\n"
                            "Received 7 bytes, expected 7 bytes.\n"
                            "Bytes compared: 7, of which 2 differ."));
    // With a selection that starts at byte 16, the offset is given twice: 2 within the selection
    // and 16 + 2 = 18 (0x12) among the received bytes. The last argument replaces the expected
    // length in the text, 4096 for 7, but the count of compared bytes stays 7.
    QCOMPARE(DescribeDifference(detail, 16u, 4096u),
             QStringLiteral("First difference at offset 2 (0x2) of the selection (received byte 18 "
                            "(0x12)): received 0x41, expected 0x4F.\n"
                            "Received 7 bytes, expected 4096 bytes.\n"
                            "Bytes compared: 7, of which 2 differ."));
}

VEXLIN_TEST_MAIN(TestComparison)
#include "tst_comparison.moc"
