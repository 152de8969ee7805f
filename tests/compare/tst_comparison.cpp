/*
 * Tests the byte comparison and the texts that describe its result. Most tests compare small
 * arrays through Compare, then check the counts in the CCompareDetail or the wording made from it.
 * One test joins the details of several pieces with AppendComparison and expects the same result
 * as one comparison of the whole. Another uses CSparseView to present more than 4 GiB of readable
 * bytes, so that offsets and lengths no longer fit in 32 bits.
 */
#include "support/testmain.h"

#include "compare/comparison.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

const std::uint8_t* Bytes(const QByteArray& bytes) {
    return reinterpret_cast<const std::uint8_t*>(bytes.constData());
}

CCompareDetail Compare(const QByteArray& actual, const QByteArray& expected) {
    const auto nActual = static_cast<std::uint64_t>(actual.size());
    return CompareBytes(Bytes(actual), nActual, nActual, Bytes(expected),
                        static_cast<std::uint64_t>(expected.size()));
}

constexpr std::uint64_t kFourGiB = std::uint64_t{1} << 32;
// Size of one mapping. 4 GiB take 4096 of them, and one more holds the tail, so a tail must not be
// longer than this.
constexpr std::uint64_t kTile = 1024 * 1024;

// Bytes beyond 4 GiB without 4 GiB of disk or memory: the first 4 GiB are one sparse file of
// kTile bytes mapped again and again (every mapping shares its pages), and the tail is mapped from
// a sparse file of the view's own, which holds the given bytes at its start.
class CSparseView {
public:
    CSparseView(const QString& strFolder, const QByteArray& tail) {
        m_nLength = kFourGiB + static_cast<std::uint64_t>(tail.size());
        // Reserves one unbroken address range for all tiles without access or committed memory.
        // The loop below then replaces it tile by tile, which keeps the tiles adjacent.
        m_pView = ::mmap(nullptr, kFourGiB + kTile, PROT_NONE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        const int hZeros = SparseFile(strFolder + QStringLiteral("/zeros"), {});
        const int hTail = SparseFile(strFolder + QStringLiteral("/tail-") + tail.toHex(), tail);
        m_bMapped = m_pView != MAP_FAILED && hZeros >= 0 && hTail >= 0;
        // The bound is inclusive: the passes below 4 GiB map the zeros, and the pass at exactly 4
        // GiB maps the tail. The first failed mapping clears m_bMapped and ends the loop.
        for (std::uint64_t nOffset = 0; m_bMapped && nOffset <= kFourGiB; nOffset += kTile) {
            // MAP_FIXED puts the tile at exactly this address, over the reserved pages. Mappings
            // outlive their descriptors, so both files can be closed after the loop.
            m_bMapped = ::mmap(static_cast<char*>(m_pView) + nOffset, kTile, PROT_READ,
                               MAP_SHARED | MAP_FIXED, nOffset < kFourGiB ? hZeros : hTail,
                               0) != MAP_FAILED;
        }
        ::close(hZeros);
        ::close(hTail);
    }
    ~CSparseView() {
        // One call releases the reservation together with all tiles laid over it, and it also runs
        // when a later step of the constructor failed.
        if (m_pView != MAP_FAILED) {
            ::munmap(m_pView, kFourGiB + kTile);
        }
    }
    // The view owns its mapping, and a copy would unmap the same range a second time.
    CSparseView(const CSparseView&) = delete;
    CSparseView& operator=(const CSparseView&) = delete;

    // To be asked before reading through Data: after a failure the range may be missing or partly
    // without read access.
    [[nodiscard]] bool IsMapped() const { return m_bMapped; }
    [[nodiscard]] const std::uint8_t* Data() const {
        return static_cast<const std::uint8_t*>(m_pView);
    }
    [[nodiscard]] std::uint64_t Length() const { return m_nLength; }

private:
    // Returns an open descriptor that the caller closes, or -1 with nothing left open.
    static int SparseFile(const QString& strPath, const QByteArray& bytes) {
        const int hFile = ::open(QFile::encodeName(strPath).constData(),
                                 O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // The file gets the full length of a tile first, since touching a mapped page that lies
        // wholly beyond the end of its file raises SIGBUS. Bytes not written read as zero and need
        // no disk blocks. With no bytes to write, pwrite returns 0, which equals the size and
        // counts as success.
        if (hFile >= 0 && (::ftruncate(hFile, static_cast<off_t>(kTile)) != 0 ||
                           ::pwrite(hFile, bytes.constData(),
                                    static_cast<std::size_t>(bytes.size()), 0) != bytes.size())) {
            ::close(hFile);
            return -1;
        }
        return hFile;
    }

    void* m_pView = MAP_FAILED;
    std::uint64_t m_nLength = 0;
    bool m_bMapped = false;
};

} // namespace

Q_DECLARE_METATYPE(CCompareDetail)

class TestComparison : public QObject {
    Q_OBJECT

private slots:
    void equalBytesHaveNoDifference_data();
    void equalBytesHaveNoDifference();
    void differenceInOneLine_data();
    void differenceInOneLine();
    void differenceInTheWindowsWords();
    void piecesAddUpToTheWhole_data();
    void piecesAddUpToTheWhole();
    void differenceBeyondFourGibibytes_data();
    void differenceBeyondFourGibibytes();
};

void TestComparison::equalBytesHaveNoDifference_data() {
    QTest::addColumn<QByteArray>("bytes");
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

    QTest::newRow("a byte differs")
        << QByteArray("HEAAO\r\n") << QByteArray("HEOLO\r\n")
        << "first difference at offset 2 (0x2): received 0x41, expected 0x4F; received 7 bytes, "
           "expected 7";
    QTest::newRow("extra byte") << QByteArray("OK\r\n!") << QByteArray("OK\r\n")
                                << "first difference at offset 4 (0x4): received 0x21, expected "
                                   "end of data; received 5 bytes, expected 4";
    QTest::newRow("short answer") << QByteArray("O") << QByteArray("OK")
                                  << "first difference at offset 1 (0x1): received end of data, "
                                     "expected 0x4B; received 1 byte, expected 2";
    QTest::newRow("nothing came") << QByteArray() << QByteArray("\x1f")
                                  << "first difference at offset 0 (0x0): received end of data, "
                                     "expected 0x1F; received 0 bytes, expected 1";
    // An offset past 255, whose decimal and hexadecimal forms differ clearly: 300 is 0x12C.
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
    // The selection starts at received byte 16, so offset 2 within it is received byte 18. The
    // last argument takes the place of the expected length in the text: 4096 instead of the 7
    // bytes compared.
    QCOMPARE(DescribeDifference(detail, 16u, 4096u),
             QStringLiteral("First difference at offset 2 (0x2) of the selection (received byte 18 "
                            "(0x12)): received 0x41, expected 0x4F.\n"
                            "Received 7 bytes, expected 4096 bytes.\n"
                            "Bytes compared: 7, of which 2 differ."));
}

void TestComparison::piecesAddUpToTheWhole_data() {
    QTest::addColumn<QByteArray>("actual");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("nPiece"); // every piece but the last compares so many of each
    QTest::newRow("equal") << QByteArray("ABCDEFG") << QByteArray("ABCDEFG") << 3;
    // The pieces are Ax, CD, Ey and G, so the differences lie in the first and the third, with an
    // equal piece between them.
    QTest::newRow("differ in two pieces") << QByteArray("AxCDEyG") << QByteArray("ABCDEFG") << 2;
    QTest::newRow("differ in the last") << QByteArray("ABCDEFx") << QByteArray("ABCDEFG") << 3;
    QTest::newRow("longer answer") << QByteArray("ABCDEFGH") << QByteArray("ABCDEFG") << 4;
    // Five bytes are common, so the last piece compares E with EFG and carries the whole
    // difference in length.
    QTest::newRow("shorter answer") << QByteArray("ABCDE") << QByteArray("ABxDEFG") << 2;
    QTest::newRow("nothing expected") << QByteArray("AB") << QByteArray() << 1;
}

// The check compares an expected file piece by piece: the pieces' details make the detail of the
// whole.
void TestComparison::piecesAddUpToTheWhole() {
    QFETCH(QByteArray, actual);
    QFETCH(QByteArray, expected);
    QFETCH(int, nPiece);
    const qsizetype nCommon = std::min(actual.size(), expected.size());
    CCompareDetail whole;
    qsizetype nOffset = 0;
    // Stops before the piece that would reach the end of the common bytes, so every piece in the
    // loop has equal lengths on both sides. With 7 common bytes and pieces of 4, one piece is
    // compared here and the rest, EFGH against EFG, after the loop.
    for (; nOffset + nPiece < nCommon; nOffset += nPiece) {
        AppendComparison(whole,
                         Compare(actual.mid(nOffset, nPiece), expected.mid(nOffset, nPiece)));
    }
    AppendComparison(whole, Compare(actual.mid(nOffset), expected.mid(nOffset)));
    const CCompareDetail direct = Compare(actual, expected);
    QCOMPARE(whole.bEqual, direct.bEqual);
    // Comparing the texts covers the first offset, its two bytes, both lengths and the count of
    // differing bytes at once.
    QCOMPARE(DescribeDifference(whole, std::nullopt), DescribeDifference(direct, std::nullopt));
}

void TestComparison::differenceBeyondFourGibibytes_data() {
    QTest::addColumn<QByteArray>("actualTail");   // after 4 GiB of zeros
    QTest::addColumn<QByteArray>("expectedTail"); // the same
    QTest::addColumn<QString>("line");            // empty: equal
    QTest::addColumn<quint64>("differing");
    // The tails first differ at their index 7, O against N, which is 4294967296 + 7 in the whole;
    // K against O is the second difference.
    QTest::newRow("two bytes differ")
        << QByteArray("HEADER-OK") << QByteArray("HEADER-NO")
        << "first difference at offset 4294967303 (0x100000007): received 0x4F, expected 0x4E; "
           "received 4294967305 bytes, expected 4294967305"
        << quint64{2};
    // No byte present on both sides differs, so the count is 0 although the two are not equal.
    QTest::newRow("one byte longer")
        << QByteArray("TAIL!") << QByteArray("TAIL")
        << "first difference at offset 4294967300 (0x100000004): received 0x21, expected end of "
           "data; received 4294967301 bytes, expected 4294967300"
        << quint64{0};
    QTest::newRow("equal") << QByteArray("TAIL") << QByteArray("TAIL") << QString() << quint64{0};
}

// Lengths and offsets past 2^32: a comparison of their remainders would find these equal.
void TestComparison::differenceBeyondFourGibibytes() {
    QFETCH(QByteArray, actualTail);
    QFETCH(QByteArray, expectedTail);
    QFETCH(QString, line);
    QFETCH(quint64, differing);
    // Declared before the views, so it is destroyed after them, when their files are no longer
    // mapped.
    QTemporaryDir folder;
    // Both views create a file named zeros and truncate it on opening, so each gets a folder of
    // its own.
    QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("a"))) &&
            QDir().mkpath(folder.filePath(QStringLiteral("e"))));
    const CSparseView actual(folder.filePath(QStringLiteral("a")), actualTail);
    const CSparseView expected(folder.filePath(QStringLiteral("e")), expectedTail);
    QVERIFY(actual.IsMapped() && expected.IsMapped());
    const CCompareDetail detail = CompareBytes(actual.Data(), actual.Length(), actual.Length(),
                                               expected.Data(), expected.Length());
    QCOMPARE(detail.bEqual, line.isEmpty());
    QCOMPARE(detail.nDiffering, differing);
    if (!line.isEmpty()) {
        QCOMPARE(DescribeDifferenceLine(detail), line);
    }
}

VEXLIN_TEST_MAIN(TestComparison)
#include "tst_comparison.moc"
