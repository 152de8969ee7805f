/*
 * Checks StreamCopy with lengths on both sides of 4096 and with various offsets of source and
 * destination. Each row fills a source with a pattern, copies it into a larger destination full of
 * 0xEE, and then looks at the bytes before, inside and after the target range.
 */
#include "support/testmain.h"

#include "common/streamcopy.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// The copy that bypasses the caches: every byte lands, for any length and any alignment of both
// ends, and nothing beside the destination is touched.
class TestStreamCopy : public QObject {
    Q_OBJECT

private slots:
    void copiesExactlyTheRange_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("toOffset");
        QTest::addColumn<int>("fromOffset");
        // With length and source offset both 0 the source vector is empty, so its data pointer may
        // be null.
        QTest::newRow("nothing") << 0 << 3 << 0;
        QTest::newRow("below the streaming size") << 4095 << 1 << 2;
        QTest::newRow("streaming size, both aligned") << 4096 << 0 << 0;
        QTest::newRow("streaming size, destination off by one") << 4096 << 1 << 0;
        QTest::newRow("odd tail") << 4097 << 0 << 5;
        QTest::newRow("head and tail") << 65000 << 15 << 7;
        QTest::newRow("a megabyte, source unaligned") << 1024000 << 8 << 3;
    }
    void copiesExactlyTheRange() {
        QFETCH(int, length);
        QFETCH(int, toOffset);
        QFETCH(int, fromOffset);
        constexpr int kGuard = 64;
        // The source ends with the last byte to copy, so reading further leaves the vector, which
        // AddressSanitizer can report.
        std::vector<std::uint8_t> from(static_cast<std::size_t>(fromOffset + length));
        for (std::size_t n = 0; n < from.size(); ++n) {
            from[n] = static_cast<std::uint8_t>(n * 131 + 7);
        }
        // The toOffset bytes in front and the kGuard bytes behind keep 0xEE unless the copy
        // strays.
        std::vector<std::uint8_t> to(static_cast<std::size_t>(toOffset + length + kGuard), 0xEE);

        StreamCopy(to.data() + toOffset, from.data() + fromOffset,
                   static_cast<std::size_t>(length));

        for (int n = 0; n < toOffset; ++n) {
            QCOMPARE(to[static_cast<std::size_t>(n)], std::uint8_t{0xEE});
        }
        QVERIFY(std::equal(from.begin() + fromOffset, from.end(), to.begin() + toOffset));
        for (int n = toOffset + length; n < static_cast<int>(to.size()); ++n) {
            QCOMPARE(to[static_cast<std::size_t>(n)], std::uint8_t{0xEE});
        }
    }
};

VEXLIN_TEST_MAIN(TestStreamCopy)
#include "tst_streamcopy.moc"
