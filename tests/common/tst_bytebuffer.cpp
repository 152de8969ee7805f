/*
 * Exercises CByteBuffer, a growing byte array whose length fits in 32 bits, through its appends,
 * its dropping of old bytes from the front, its in-place filling and its copies and moves. Each
 * test builds its own buffers, so the tests share no state and need no order. Contents are checked
 * against generated byte patterns, while the address from GetData shows whether storage was
 * released, kept, copied or handed over.
 */
#include "support/testmain.h"

#include "common/bytebuffer.h"
#include "support/testbytes.h"

#include <QSet>

#include <cstring>

class TestByteBuffer : public QObject {
    Q_OBJECT

private slots:
    void newBufferHasNoStorage();
    void appendKeepsOldBytesFirst();
    void manySmallAppendsReallocateRarely();
    void appendOfNothingChangesNothing();
    void appendPastThe32BitLengthIsRefused();
    void roomIsFilledInPlaceAndGrowsByWhatWasFilled();
    void keepTail_data();
    void keepTail();
    void assignMakesADeepCopy();
    void assignOfAnEmptyBufferReleases();
    void windowKeepsTheNewestBytes_data();
    void windowKeepsTheNewestBytes();
    void copyAndMove();
    void clearReleases();
};

void TestByteBuffer::newBufferHasNoStorage() {
    const CByteBuffer buffer;
    QCOMPARE(buffer.GetLength(), 0u);
    QVERIFY(buffer.IsEmpty());
    QVERIFY(buffer.GetData() == nullptr);
}

void TestByteBuffer::appendKeepsOldBytesFirst() {
    CByteBuffer buffer;
    const auto first = SteppedBytes(1000);
    const auto second = SteppedBytes(1500, 7);
    QVERIFY(buffer.Append(first.data(), 1000));
    QVERIFY(buffer.Append(second.data(), 1500));
    QCOMPARE(buffer.GetLength(), 2500u);
    QVERIFY(std::memcmp(buffer.GetData(), first.data(), 1000) == 0);
    QVERIFY(std::memcmp(buffer.GetData() + 1000, second.data(), 1500) == 0);
}

void TestByteBuffer::manySmallAppendsReallocateRarely() {
    // Geometric growth moves the storage a few dozen times for a million appends; growth to the
    // exact length would move it on almost every append (always, under AddressSanitizer).
    CByteBuffer buffer;
    // The set counts distinct addresses, not moves: an address that the allocator hands out a
    // second time is counted once.
    QSet<const std::uint8_t*> storages;
    constexpr std::uint32_t kAppends = 1'000'000;
    for (std::uint32_t n = 0; n < kAppends; ++n) {
        const auto nByte = static_cast<std::uint8_t>(n * 31);
        QVERIFY(buffer.Append(&nByte, 1));
        storages.insert(buffer.GetData());
    }
    QCOMPARE(buffer.GetLength(), kAppends);
    // Doubling from one byte passes a million after 20 steps, so 64 leaves room for a smaller
    // growth factor but not for growth by a fixed small amount.
    QVERIFY2(storages.size() <= 64, qPrintable(QString::number(storages.size())));
    // 4099 is 16 * 256 + 3, so each check lands 3 places further on in the pattern, which repeats
    // every 256 bytes. The expected value therefore changes from one check to the next, and 244
    // checks cover the whole length.
    for (std::uint32_t n = 0; n < kAppends; n += 4099) {
        QCOMPARE(buffer.GetData()[n], static_cast<std::uint8_t>(n * 31));
    }
}

void TestByteBuffer::appendOfNothingChangesNothing() {
    CByteBuffer buffer;
    // A null source is allowed with length 0: the call succeeds and still allocates nothing.
    QVERIFY(buffer.Append(nullptr, 0));
    QVERIFY(buffer.GetData() == nullptr);
    const auto bytes = SteppedBytes(3);
    QVERIFY(buffer.Append(bytes.data(), 3));
    QVERIFY(buffer.Append(nullptr, 0));
    // The length is passed because the first byte is zero, and a QByteArray built from a plain C
    // string would end there.
    QCOMPARE(BufferBytes(&buffer), QByteArray("\x00\x01\x02", 3));
}

void TestByteBuffer::appendPastThe32BitLengthIsRefused() {
    CByteBuffer buffer;
    const auto bytes = SteppedBytes(16);
    QVERIFY(buffer.Append(bytes.data(), 16));
    const std::uint8_t* pBefore = buffer.GetData();
    // 16 + 0xFFFFFFF0 is exactly 2^32: one past the largest length. The refusal comes before any
    // byte is read or any memory is asked for, so the source may be this short array.
    QVERIFY(!buffer.Append(bytes.data(), 0xFFFFFFF0u));
    // Added in 32 bits, the lengths of the refused append above would wrap to 0 and seem to fit,
    // so the limit has to be tested without wrapping.
    QVERIFY(!buffer.Append(bytes.data(), CByteBuffer::kMaxLength));
    QCOMPARE(buffer.GetLength(), 16u);
    // A refused append leaves the storage where it was, so pointers taken earlier still hold.
    QVERIFY(buffer.GetData() == pBefore);
    QVERIFY(std::memcmp(buffer.GetData(), bytes.data(), 16) == 0);
}

// A read fills room at the end in place; only what Grow names joins the buffer, after the kept
// bytes of a window that dropped its front.
void TestByteBuffer::roomIsFilledInPlaceAndGrowsByWhatWasFilled() {
    CByteBuffer buffer;
    const auto bytes = SteppedBytes(100);
    QVERIFY(buffer.Append(bytes.data(), 100));
    // Drops the first 40 of the 100 bytes, so the room asked for next has to start behind the 60
    // kept ones.
    buffer.KeepTail(60);
    std::uint8_t* pRoom = buffer.Room(1000);
    QVERIFY(pRoom != nullptr);
    QCOMPARE(buffer.GetLength(), 60u);
    // Fills the whole room although 3 bytes will join, so that a room shorter than promised shows
    // up under AddressSanitizer. The other 997 bytes must not appear in the buffer.
    std::memset(pRoom, 0xAB, 1000);
    buffer.Grow(3);
    const QByteArray kept(reinterpret_cast<const char*>(bytes.data()) + 40, 60);
    QCOMPARE(BufferBytes(&buffer), kept + QByteArray(3, '\xAB'));
    // 63 bytes are held by now, so this much more would pass the largest length: the answer is
    // null and the length stays.
    QVERIFY(buffer.Room(CByteBuffer::kMaxLength) == nullptr);
    QCOMPARE(buffer.GetLength(), 63u);
}

void TestByteBuffer::keepTail_data() {
    QTest::addColumn<uint>("length");
    QTest::addColumn<uint>("keep");
    // Index in the source of the first byte that survives; it is not looked at when nothing is
    // kept.
    QTest::addColumn<uint>("expectedFirst");
    QTest::addColumn<uint>("expectedLength");
    QTest::newRow("520 to 500 drops the first 20") << 520u << 500u << 20u << 500u;
    QTest::newRow("equal to the limit drops nothing") << 500u << 500u << 0u << 500u;
    QTest::newRow("shorter than the limit drops nothing") << 480u << 500u << 0u << 480u;
    QTest::newRow("keep nothing") << 10u << 0u << 0u << 0u;
}

void TestByteBuffer::keepTail() {
    QFETCH(uint, length);
    QFETCH(uint, keep);
    QFETCH(uint, expectedFirst);
    QFETCH(uint, expectedLength);
    CByteBuffer buffer;
    const auto bytes = SteppedBytes(length);
    QVERIFY(buffer.Append(bytes.data(), length));
    buffer.KeepTail(keep);
    QCOMPARE(buffer.GetLength(), expectedLength);
    // An empty buffer has no first or last byte to read, and expectedLength - 1 would wrap around.
    if (expectedLength != 0) {
        // The source byte at index n is n % 256, so a value tells which index it came from. For
        // 520 cut to 500, the first byte must be 20 and the last 519 % 256 = 7.
        QCOMPARE(uint{buffer.GetData()[0]}, expectedFirst % 256);
        QCOMPARE(uint{buffer.GetData()[expectedLength - 1]}, (length - 1) % 256);
    }
}

void TestByteBuffer::assignMakesADeepCopy() {
    CByteBuffer source;
    const auto bytes = SteppedBytes(300);
    QVERIFY(source.Append(bytes.data(), 300));
    CByteBuffer copy;
    const auto old = SteppedBytes(5, 90);
    // The target already holds 5 bytes, so the assignment must replace them and not append to
    // them.
    QVERIFY(copy.Append(old.data(), 5));
    QVERIFY(copy.Assign(source));
    QCOMPARE(BufferBytes(&copy), BufferBytes(&source));
    QVERIFY(copy.GetData() != source.GetData());
    // Writing through the source must not show in the copy, whose first byte stays 0.
    source.GetData()[0] = 0xEE;
    QCOMPARE(copy.GetData()[0], std::uint8_t{0});
    // Assigning a buffer to itself must keep its bytes, which an assignment that released the old
    // storage first would lose.
    QVERIFY(copy.Assign(copy));
    QCOMPARE(copy.GetLength(), 300u);
}

void TestByteBuffer::assignOfAnEmptyBufferReleases() {
    CByteBuffer buffer;
    const auto bytes = SteppedBytes(8);
    QVERIFY(buffer.Append(bytes.data(), 8));
    // Assigning an empty buffer gives the storage back, so GetData is null again and not merely
    // the length 0.
    QVERIFY(buffer.Assign(CByteBuffer()));
    QCOMPARE(buffer.GetLength(), 0u);
    QVERIFY(buffer.GetData() == nullptr);
}

// A buffer that keeps only its newest bytes while blocks arrive: the bytes stay right through
// every drop and every move of the kept bytes.
void TestByteBuffer::windowKeepsTheNewestBytes_data() {
    QTest::addColumn<uint>("window");
    QTest::addColumn<uint>("block");
    QTest::addColumn<uint>("blocks");
    // 27 blocks make 999 bytes and still fit; the 28th makes 1036, and from then on the front is
    // dropped after each append.
    QTest::newRow("small blocks into a larger window") << 1000u << 37u << 500u;
    QTest::newRow("blocks as large as the window") << 256u << 256u << 40u;
    // Each block pushes out everything held before and loses 233 bytes of its own front.
    QTest::newRow("blocks larger than the window") << 100u << 333u << 30u;
    QTest::newRow("a window of one byte") << 1u << 5u << 50u;
}

void TestByteBuffer::windowKeepsTheNewestBytes() {
    QFETCH(uint, window);
    QFETCH(uint, block);
    QFETCH(uint, blocks);
    CByteBuffer buffer;
    // Reference model: it keeps every byte ever appended, and its right end is what the buffer
    // should hold. While fewer bytes than the window have come, right returns them all.
    QByteArray all;
    for (uint n = 0; n < blocks; ++n) {
        const QByteArray bytes = SteppedBytes(block, int(n * 11), 3);
        QVERIFY(buffer.Append(bytes.constData(), block));
        buffer.KeepTail(window);
        all += bytes;
        QCOMPARE(BufferBytes(&buffer), all.right(window));
    }
    // A copy and a move take the kept bytes only.
    const CByteBuffer copy(buffer);
    QCOMPARE(BufferBytes(&copy), all.right(window));
    // The move comes last, as the buffer's contents are not relied on afterwards.
    const CByteBuffer moved(std::move(buffer));
    QCOMPARE(BufferBytes(&moved), all.right(window));
}

void TestByteBuffer::copyAndMove() {
    CByteBuffer source;
    const auto bytes = SteppedBytes(40);
    QVERIFY(source.Append(bytes.data(), 40));
    CByteBuffer copy(source);
    QCOMPARE(BufferBytes(&copy), BufferBytes(&source));
    QVERIFY(copy.GetData() != source.GetData());
    // Remembered to prove that moving hands over this very storage, first by construction and then
    // by assignment, where a copy would have an address of its own.
    const std::uint8_t* pStorage = source.GetData();
    CByteBuffer moved(std::move(source));
    QVERIFY(moved.GetData() == pStorage);
    QCOMPARE(moved.GetLength(), 40u);
    CByteBuffer target;
    target = std::move(moved);
    QVERIFY(target.GetData() == pStorage);
    // Copy assignment onto a buffer that already holds bytes and storage.
    copy = target;
    QCOMPARE(BufferBytes(&copy), BufferBytes(&target));
}

void TestByteBuffer::clearReleases() {
    CByteBuffer buffer;
    const auto bytes = SteppedBytes(64);
    QVERIFY(buffer.Append(bytes.data(), 64));
    buffer.Clear();
    QCOMPARE(buffer.GetLength(), 0u);
    QVERIFY(buffer.GetData() == nullptr);
    // A cleared buffer works like a new one.
    QVERIFY(buffer.Append(bytes.data(), 2));
    QCOMPARE(BufferBytes(&buffer), QByteArray("\x00\x01", 2));
}

VEXLIN_TEST_MAIN(TestByteBuffer)
#include "tst_bytebuffer.moc"
