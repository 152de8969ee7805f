/*
 * Checks the two steps of a search in bytes: Pattern turns typed text into the bytes to look for,
 * and Next finds them from a start offset, going round to the beginning if need be. Text that does
 * not read as hex pairs is searched as UTF-8. Both are static functions, so the tests need no
 * set-up.
 */
#include "support/testmain.h"

#include "panes/bytefind.h"

#include <optional>
#include <vector>

namespace {

QByteArray Bytes(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())};
}

} // namespace

// What a typed text looks for, and where it is found in the bytes.
class TestByteFind : public QObject {
    Q_OBJECT

private slots:
    void pattern_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("hex");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("hex pairs") << "0d 0A" << true << QByteArray("\r\n");
        QTest::newRow("hex without spaces, with 0x") << "0x410x42" << true << QByteArray("AB");
        QTest::newRow("hex pairs in the ASCII box are text")
            << "0d 0A" << false << QByteArray("0d 0A");
        // Three digits do not make whole pairs, so the whole text is looked for as typed; nothing
        // is decoded in part.
        QTest::newRow("not hex: an odd digit") << "414" << true << QByteArray("414");
        QTest::newRow("not hex: a word") << "GET /" << true << QByteArray("GET /");
        QTest::newRow("only spaces are text") << "  " << true << QByteArray("  ");
        QTest::newRow("text as UTF-8")
            << QString::fromUtf8("\u00e9") << false << QByteArray("\xC3\xA9");
        QTest::newRow("empty") << "" << true << QByteArray();
    }
    void pattern() {
        QFETCH(QString, typed);
        QFETCH(bool, hex);
        QFETCH(QByteArray, bytes);
        QCOMPARE(Bytes(CByteFind::Pattern(typed.toStdString(), hex)), bytes);
    }

    void next_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<uint>("from");
        QTest::addColumn<int>("found"); // -1: not found
        // Offsets used below: ab at 0, 3 and 7, ca at 2 and 6, the zero byte at 5. The explicit
        // length keeps what follows the zero.
        const QByteArray data("abcab\0cab", 9);
        QTest::newRow("at the start") << data << QByteArray("ab") << 0u << 0;
        QTest::newRow("from a match finds it") << data << QByteArray("ca") << 2u << 2;
        QTest::newRow("after a match finds the next") << data << QByteArray("ca") << 3u << 6;
        QTest::newRow("across a zero byte") << data << QByteArray("b\0c", 3) << 0u << 4;
        QTest::newRow("at the very end") << data << QByteArray("cab") << 4u << 6;
        QTest::newRow("round to the start") << data << QByteArray("abc") << 1u << 0;
        // The match covers offsets 2 and 3, and the start point is 3. The second pass has to run
        // past the start point by the pattern's length less one, or this match is missed.
        QTest::newRow("round to one that overlaps the start point")
            << QByteArray("xxabyy") << QByteArray("ab") << 3u << 2;
        QTest::newRow("from past the end goes round") << data << QByteArray("bc") << 99u << 1;
        QTest::newRow("overlapping matches") << QByteArray("aaaa") << QByteArray("aa") << 1u << 1;
        QTest::newRow("nowhere") << data << QByteArray("cc") << 0u << -1;
        QTest::newRow("longer than the data") << data << QByteArray(10, 'a') << 0u << -1;
        QTest::newRow("the whole data") << data << data << 5u << 0;
        // An empty pattern is found nowhere, not at the start offset.
        QTest::newRow("empty pattern") << data << QByteArray() << 0u << -1;
        QTest::newRow("no data") << QByteArray() << QByteArray("a") << 0u << -1;
    }
    void next() {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, pattern);
        QFETCH(uint, from);
        QFETCH(int, found);
        const std::vector<std::uint8_t> bytes(data.begin(), data.end());
        const std::optional<std::uint32_t> nAt =
            CByteFind::Next(bytes.data(), static_cast<std::uint32_t>(bytes.size()),
                            {pattern.begin(), pattern.end()}, from);
        // A found value of -1 stands for an empty result; the position is compared only when there
        // is one.
        QCOMPARE(nAt.has_value(), found >= 0);
        if (nAt) {
            QCOMPARE(*nAt, static_cast<std::uint32_t>(found));
        }
    }

    // A match in the last bytes of a long run is found, and one that is missing is not.
    void longRun() {
        // 64 MiB of a value that does not occur in the tail, so the only match begins at the
        // length less 4. The second pattern differs in its last byte, so three bytes agree there
        // before it fails.
        std::vector<std::uint8_t> bytes(std::size_t{64} << 20, 0x55);
        const std::vector<std::uint8_t> tail{0xDE, 0xAD, 0xBE, 0xEF};
        std::copy(tail.begin(), tail.end(), bytes.end() - 4);
        const auto nLength = static_cast<std::uint32_t>(bytes.size());
        QCOMPARE(CByteFind::Next(bytes.data(), nLength, tail, 0), std::optional(nLength - 4));
        QCOMPARE(CByteFind::Next(bytes.data(), nLength, {0xDE, 0xAD, 0xBE, 0xEE}, 0),
                 std::optional<std::uint32_t>());
    }
};

VEXLIN_TEST_MAIN(TestByteFind)
#include "tst_bytefind.moc"
