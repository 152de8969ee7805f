/*
 * Feeds scripted traffic to a CConversationRows and compares the rows it then holds. All times
 * come from the scripts, so no result depends on the clock. Tell turns script lines into calls on
 * the store, and Rows turns the store back into text, which lets a case be written as two lists of
 * strings. Row numbers run from First() up to, but not including, End() and keep rising when old
 * rows go, so loops use these two and not 0 and Count(). The tests of limits fill rows with bytes
 * worked out from their position or number, so that lost or misplaced ones show.
 */
#include "support/testmain.h"

#include "pages/conversationscript.h"

#include "pages/conversationrows.h"

#include <QStringList>

#include <vector>

namespace {

using namespace std::chrono_literals;

// Tells the store a script, one step a line: "rx BYTES MS", "tx BYTES MS" (BYTES as Latin-1,
// "-" for none), "rxd BYTES MS" and "txd BYTES MS" (a datagram), "made MS WORDS" (a link to
// WORDS), "closed MS".
void Tell(CConversationRows& rows, const QStringList& script) {
    for (const QString& line : script) {
        // Fields are parted by single spaces, so neither BYTES nor WORDS can contain one.
        const QStringList fields = line.split(u' ');
        // The first letter decides the layout of the line: traffic has its bytes in field 1 and
        // its time in field 2, an event its time in field 1 and its words in field 2.
        if (fields[0].startsWith(u'r') || fields[0].startsWith(u't')) {
            const QByteArray bytes = fields[1] == "-" ? QByteArray() : fields[1].toLatin1();
            const auto at = kT0 + std::chrono::milliseconds(fields[2].toInt());
            // Looked at for traffic lines only, so the final d of "closed" does not make it a
            // datagram.
            if (fields[0].endsWith(u'd')) {
                rows.AddDatagram(fields[0] == "rxd" ? ERowKind::Received : ERowKind::Sent,
                                 View(bytes), at);
            } else if (fields[0] == "rx") {
                rows.AddReceived(View(bytes), at);
            } else {
                rows.AddSent(View(bytes), at);
            }
        } else {
            const auto at = kT0 + std::chrono::milliseconds(fields[1].toInt());
            // The link line gets "tcp " in front so that it differs from the event's words, and a
            // check of LinkLine can tell the two apart. Any word other than "made" is taken as
            // closed by the peer.
            rows.AddEvent(fields[0] == "made" ? Event(ELinkEvent::Made, at, fields[2].toStdString(),
                                                      "tcp " + fields[2].toStdString())
                                              : Event(ELinkEvent::ClosedByPeer, at, {}));
        }
    }
}

qint64 Ms(TrafficClock::duration duration) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

// The rows held, one a line: "Rx abcd @12 +5" (kind, bytes or words, ms since the link, ms since
// the row before).
QStringList Rows(const CConversationRows& rows) {
    QStringList lines;
    for (std::uint64_t n = rows.First(); n < rows.End(); ++n) {
        const SConversationRow& row = rows.Row(n);
        const char* pszKind = row.kind == ERowKind::Sent       ? "Tx"
                              : row.kind == ERowKind::Received ? "Rx"
                                                               : "--";
        // For an event these are its words, so one format serves all three kinds.
        const std::span<const std::uint8_t> bytes = rows.Bytes(n);
        lines << QStringLiteral("%1 %2 @%3 +%4")
                     .arg(QLatin1String(pszKind),
                          QString::fromLatin1(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<qsizetype>(bytes.size())))
                     .arg(Ms(row.at - row.linkAt))
                     .arg(Ms(row.delta));
    }
    return lines;
}

} // namespace

// The rows of a conversation: what joins a row and what starts one, the times, the links, the
// bound and Clear.
class TestConversationRows : public QObject {
    Q_OBJECT
private slots:
    void rowsOfAScript_data() {
        QTest::addColumn<int>("splitMs");
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QStringList>("rows");
        // The gaps are 15 and 20 ms, and a gap equal to the split still joins. The row is timed
        // 110 - 100 = 10 ms into the link.
        QTest::newRow("within split after: one row, timed by its first byte")
            << 20 << QStringList{"made 100 a", "rx ab 110", "rx cd 125", "rx ef 145"}
            << QStringList{"-- a @0 +0", "Rx abcdef @10 +10"};
        QTest::newRow("beyond split after: a row of its own")
            << 20 << QStringList{"made 0 a", "rx ab 0", "rx cd 21"}
            << QStringList{"-- a @0 +0", "Rx ab @0 +0", "Rx cd @21 +21"};
        // c comes 40 ms after the row began but 20 after b, so it joins; d comes 21 after c and
        // does not.
        QTest::newRow("split after counts from the last byte, not the row's first")
            << 20 << QStringList{"rx a 0", "rx b 20", "rx c 40", "rx d 61"}
            << QStringList{"Rx abc @0 +0", "Rx d @61 +61"};
        // "ply" arrives 2 ms after "re", well within the split, yet the send between them keeps
        // them apart.
        QTest::newRow("a send ends the received row")
            << 20 << QStringList{"made 0 a", "tx req 1", "rx re 3", "tx x 4", "rx ply 5"}
            << QStringList{"-- a @0 +0", "Tx req @1 +1", "Rx re @3 +2", "Tx x @4 +1",
                           "Rx ply @5 +1"};
        QTest::newRow("an event ends the received row")
            << 20 << QStringList{"made 0 a", "rx re 3", "closed 4", "rx ply 5"}
            << QStringList{"-- a @0 +0", "Rx re @3 +3", "-- Closed by the peer @4 +1",
                           "Rx ply @5 +1"};
        // Zero is a case of its own: a and b arrive in the same millisecond, a gap no larger than
        // the split, and still do not join.
        QTest::newRow("0: every delivery a row of its own")
            << 0 << QStringList{"rx a 0", "rx b 0", "rx c 1"}
            << QStringList{"Rx a @0 +0", "Rx b @0 +0", "Rx c @1 +1"};
        // The row that arrives at 2 ms is shown at @0: with no link made, time counts from the
        // first row, and the empty deliveries before it leave no trace.
        QTest::newRow("no bytes, no row; a send of none, no row")
            << 20 << QStringList{"rx - 0", "tx - 1", "rx a 2"} << QStringList{"Rx a @0 +0"};
        // e does not join the datagram 1 ms before it, but f joins e. The last row shows +2
        // because the time between rows runs from the start of the row before, at 3, and not from
        // its last byte, at 4.
        QTest::newRow("datagrams are rows of their own, also empty ones")
            << 20 << QStringList{"rxd ab 0", "rxd cd 1", "rxd - 2", "rx e 3", "rx f 4", "txd - 5"}
            << QStringList{"Rx ab @0 +0", "Rx cd @1 +1", "Rx  @2 +1", "Rx ef @3 +1", "Tx  @5 +2"};
        // The time in the link starts again at 0 with the second link, while the time since the
        // row before runs on across the two: 5000 - 2000 = 3000.
        QTest::newRow("each link counts its own time")
            << 20
            << QStringList{"made 1000 first", "tx a 1500", "closed 2000", "made 5000 second",
                           "rx b 5007"}
            << QStringList{"-- first @0 +0", "Tx a @500 +500", "-- Closed by the peer @1000 +500",
                           "-- second @0 +3000", "Rx b @7 +7"};
    }
    void rowsOfAScript() {
        QFETCH(int, splitMs);
        QFETCH(QStringList, script);
        QFETCH(QStringList, rows);
        // The bound of 64u << 20 is 67108864 bytes, far more than a script holds, so no row is
        // dropped and Total must equal the rows listed.
        CConversationRows store(64u << 20, std::chrono::milliseconds(splitMs));
        Tell(store, script);
        QCOMPARE(Rows(store), rows);
        QCOMPARE(store.Total(), static_cast<std::uint64_t>(rows.size()));
    }

    // A row holds at most kMaxRowBytes; the rest goes on in rows of the same time.
    void longRunsGoOnInTheNextRow_data() {
        QTest::addColumn<bool>("received");
        QTest::addColumn<qsizetype>("length");
        QTest::addColumn<QList<qsizetype>>("rowLengths");
        constexpr qsizetype kMax = CConversationRows::kMaxRowBytes;
        QTest::newRow("received, in one delivery")
            << true << kMax + kMax / 2 << QList<qsizetype>{kMax, kMax / 2};
        // Two full rows and a third for the single byte left over.
        QTest::newRow("sent") << false << 2 * kMax + 1 << QList<qsizetype>{kMax, kMax, 1};
        // A run that fills its row exactly must not leave an empty row after it.
        QTest::newRow("exactly one row") << false << kMax << QList<qsizetype>{kMax};
    }
    void longRunsGoOnInTheNextRow() {
        QFETCH(bool, received);
        QFETCH(qsizetype, length);
        QFETCH(QList<qsizetype>, rowLengths);
        QByteArray bytes(length, Qt::Uninitialized);
        for (qsizetype i = 0; i < length; ++i) {
            // The values repeat every 251 bytes, so a piece taken from a place off by a power of
            // two would not match.
            bytes[i] = static_cast<char>(i * 7 % 251);
        }
        CConversationRows store(64u << 20, 20ms);
        const auto at = kT0 + 5ms;
        received ? store.AddReceived(View(bytes), at) : store.AddSent(View(bytes), at);
        QList<qsizetype> lengths;
        QByteArray joined;
        for (std::uint64_t n = store.First(); n < store.End(); ++n) {
            lengths << static_cast<qsizetype>(store.Row(n).nLength);
            QVERIFY(store.Row(n).at == at);
            const std::span<const std::uint8_t> rowBytes = store.Bytes(n);
            joined.append(reinterpret_cast<const char*>(rowBytes.data()),
                          static_cast<qsizetype>(rowBytes.size()));
        }
        QCOMPARE(lengths, rowLengths);
        // The rows put together in order must give back the run, with nothing lost or repeated at
        // the seams.
        QVERIFY(joined == bytes);
    }

    // Received bytes that keep coming fill their row up and go on in the next one.
    void aJoinedRowThatIsFullGoesOnInTheNext() {
        CConversationRows store(64u << 20, 20ms);
        const QByteArray chunk(65000, 'x');
        for (int i = 0; i < 20; ++i) {
            store.AddReceived(View(chunk), kT0 + std::chrono::milliseconds(i));
        }
        QCOMPARE(store.Count(), 2u);
        QCOMPARE(store.Row(0).nLength, CConversationRows::kMaxRowBytes);
        QCOMPARE(store.Row(1).nLength, 20u * 65000 - CConversationRows::kMaxRowBytes);
        // Sixteen chunks are 1040000 bytes and seventeen are 1105000. The first row fills up while
        // the seventeenth, sent at 16 ms, is being added, and the second row takes the time of the
        // chunk that began it.
        QVERIFY(store.Row(1).at == kT0 + 16ms);
    }

    // The oldest rows go once the newest would pass the bound; each counts its bytes and its
    // bookkeeping. The newest always stays.
    void theBoundDropsTheOldest_data() {
        QTest::addColumn<std::uint64_t>("bound");
        QTest::addColumn<int>("rows"); // sends of 100 bytes each
        QTest::addColumn<std::uint64_t>("kept");
        // What one send of 100 bytes counts against the bound.
        constexpr std::uint64_t kRow = 100 + CConversationRows::kRowCost;
        QTest::newRow("all fit") << 10 * kRow << 10 << std::uint64_t{10};
        QTest::newRow("one too many") << 10 * kRow << 11 << std::uint64_t{10};
        // The spare half row is too little for an eleventh, so ten stay.
        QTest::newRow("many") << 10 * kRow + kRow / 2 << 1000 << std::uint64_t{10};
        // A bound of 1 is less than any row costs, which shows that the newest is exempt from it.
        QTest::newRow("the newest stays") << std::uint64_t{1} << 5 << std::uint64_t{1};
    }
    void theBoundDropsTheOldest() {
        QFETCH(std::uint64_t, bound);
        QFETCH(int, rows);
        QFETCH(std::uint64_t, kept);
        CConversationRows store(bound, 20ms);
        for (int i = 0; i < rows; ++i) {
            // The array is a temporary that is gone after this statement, so what is read back
            // later has to be the store's own copy. Its fill wraps at 256: row 999 holds 231.
            store.AddSent(View(QByteArray(100, static_cast<char>(i))),
                          kT0 + std::chrono::seconds(i));
        }
        QCOMPARE(store.Count(), kept);
        QCOMPARE(store.Total(), static_cast<std::uint64_t>(rows));
        // Dropped rows keep their numbers: of 1000 sends with 10 kept, the first one held is row
        // 990.
        QCOMPARE(store.First(), static_cast<std::uint64_t>(rows) - kept);
        // The kept rows are the newest, with their own bytes.
        for (std::uint64_t n = store.First(); n < store.End(); ++n) {
            QCOMPARE(store.Bytes(n)[99], static_cast<std::uint8_t>(n));
            QVERIFY(store.Row(n).at == kT0 + std::chrono::seconds(n));
        }
    }

    // Rows of many blocks: what is dropped gives its blocks back, what is kept reads as it was.
    void aFloodKeepsTheNewestBytes() {
        constexpr std::uint64_t kBound = 3 * CConversationRows::kBlockBytes;
        // A split of 0 makes each delivery a row of its own, so a row is always one chunk of 65000
        // bytes.
        CConversationRows store(kBound, 0ms);
        std::uint64_t nSent = 0;
        for (int i = 0; i < 1000; ++i) {
            QByteArray chunk(65000, Qt::Uninitialized);
            for (qsizetype n = 0; n < chunk.size(); ++n) {
                // Each byte is its position in the whole stream modulo 251, so a kept row can be
                // checked from its offset alone.
                chunk[n] = static_cast<char>((nSent + static_cast<std::uint64_t>(n)) % 251);
            }
            store.AddReceived(View(chunk), kT0 + std::chrono::milliseconds(i));
            nSent += static_cast<std::uint64_t>(chunk.size());
        }
        std::uint64_t nHeld = 0;
        for (std::uint64_t n = store.First(); n < store.End(); ++n) {
            nHeld += store.Row(n).nLength + CConversationRows::kRowCost;
        }
        QVERIFY(nHeld <= kBound);
        // The store must not drop more than it needs to: the room left under the bound is less
        // than one more row would take.
        QVERIFY(nHeld > kBound - 65000 - CConversationRows::kRowCost);
        std::uint64_t nOffset = nSent;
        // Goes from the newest row back, since the offset of the stream's end is known while that
        // of the oldest kept row is not. The comparison is made before n is lowered, so the body
        // sees End() - 1 down to First().
        for (std::uint64_t n = store.End(); n-- > store.First();) {
            const std::span<const std::uint8_t> bytes = store.Bytes(n);
            nOffset -= bytes.size();
            // Every 997th byte is enough to catch a wrong place; that is 66 checks in a row of
            // 65000.
            for (std::size_t i = 0; i < bytes.size(); i += 997) {
                QCOMPARE(bytes[i], static_cast<std::uint8_t>((nOffset + i) % 251));
            }
        }
        QCOMPARE(store.Total(), 1000u);
    }

    void aSmallerBoundDropsAtOnce() {
        CConversationRows store(64u << 20, 20ms);
        Tell(store, {"tx a 0", "tx b 1", "tx c 2"});
        // Room for exactly one row of one byte.
        store.SetBound(1 + CConversationRows::kRowCost);
        // The row keeps its +1 although the row it was measured from is gone, so dropping rows
        // does not change the times of those that stay.
        QCOMPARE(Rows(store), QStringList{"Tx c @2 +1"});
        QCOMPARE(store.Total(), 3u);
    }

    // Each row knows its link: where the link's rows begin and end, and its link line.
    void rowsKnowTheirLink() {
        CConversationRows store(64u << 20, 20ms);
        Tell(store,
             {"rx early 0", "made 10 one", "tx a 11", "closed 12", "made 20 two", "rx b 21"});
        // A row from before any link forms a stretch of its own, 0 up to 1, with an empty link
        // line. As with End(), LinkEnd is one past the last row.
        QCOMPARE(store.LinkBegin(0), 0u);
        QCOMPARE(store.LinkEnd(0), 1u);
        QCOMPARE(QString::fromUtf8(store.LinkLine(0)), QString());
        // The rows that report the link made and closed belong to it just as its traffic does.
        for (std::uint64_t n : {1u, 2u, 3u}) {
            QCOMPARE(store.LinkBegin(n), 1u);
            QCOMPARE(store.LinkEnd(n), 4u);
            QCOMPARE(QString::fromUtf8(store.LinkLine(n)), QStringLiteral("tcp one"));
        }
        QCOMPARE(store.LinkBegin(5), 4u);
        QCOMPARE(store.LinkEnd(5), 6u);
        QCOMPARE(QString::fromUtf8(store.LinkLine(5)), QStringLiteral("tcp two"));
    }

    // Find looks in one row's bytes at a time, from a place onward, going round.
    void find_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("found"); // "ROW:OFFSET", or "-"
        // Rows: 0 "-- link", 1 "Tx abcab", 2 "Rx xab", 3 "Tx yz"
        QTest::newRow("in the row it starts in") << "ab" << 1 << 0 << "1:0";
        QTest::newRow("further in that row") << "ab" << 1 << 1 << "1:3";
        // From offset 4 of "abcab" only "b" is left, so the search moves on to "xab", where the
        // match is at 1.
        QTest::newRow("in a later row") << "ab" << 1 << 4 << "2:1";
        // The search starts behind the y, so it goes through the other rows and comes back to the
        // part of its own row it had passed over.
        QTest::newRow("round through the first row") << "yz" << 3 << 1 << "3:0";
        QTest::newRow("round to an earlier row") << "abc" << 2 << 0 << "1:0";
        QTest::newRow("the words of an event") << "link" << 2 << 0 << "0:0";
        // Row 1 ends in b and row 2 begins with x, so this pattern exists only across the seam.
        QTest::newRow("not across rows") << "bx" << 0 << 0 << "-";
        QTest::newRow("nowhere") << "q" << 0 << 0 << "-";
        QTest::newRow("nothing to look for") << "" << 0 << 0 << "-";
        // Row 99 does not exist, and the search still covers the rows that are held.
        QTest::newRow("from a row no longer held") << "yz" << 99 << 0 << "3:0";
    }
    void find() {
        QFETCH(QString, pattern);
        QFETCH(int, row);
        QFETCH(int, offset);
        QFETCH(QString, found);
        CConversationRows store(64u << 20, 20ms);
        Tell(store, {"made 0 link", "tx abcab 1", "rx xab 2", "tx yz 3"});
        const QByteArray bytes = pattern.toLatin1();
        const std::optional<SRowMatch> match =
            store.Find({bytes.begin(), bytes.end()}, static_cast<std::uint64_t>(row),
                       static_cast<std::uint32_t>(offset));
        QCOMPARE(match ? QStringLiteral("%1:%2").arg(match->nRow).arg(match->nOffset)
                       : QStringLiteral("-"),
                 found);
    }

    void findInNoRows() {
        const CConversationRows store(64u << 20, 20ms);
        QVERIFY(!store.Find({'a'}, 0, 0));
    }

    // Clear removes every row; the numbers go on, and the rows that follow still belong to the
    // link and count their time from it.
    void clearRemovesEveryRow() {
        CConversationRows store(64u << 20, 20ms);
        Tell(store, {"made 100 one", "rx ab 110"});
        store.Clear();
        QCOMPARE(store.Count(), 0u);
        // Clearing sets Total back to 0, whereas rows dropped by the bound go on counting in it.
        // The numbering is not set back: rows 0 and 1 are gone and the next is 2.
        QCOMPARE(store.Total(), 0u);
        QCOMPARE(store.First(), 2u);
        Tell(store, {"rx cd 120", "tx e 130"});
        // "cd" comes 10 ms after "ab", within the split, but the row it would have joined is gone.
        // It shows +0 for want of a row before it, and @20 because the link made at 100 still
        // counts.
        QCOMPARE(Rows(store), (QStringList{"Rx cd @20 +0", "Tx e @30 +10"}));
        QCOMPARE(store.Total(), 2u);
        // The link now begins at the first row held after the clearing, since its earlier rows are
        // gone; its line is still known.
        QCOMPARE(store.LinkBegin(2), 2u);
        QCOMPARE(QString::fromUtf8(store.LinkLine(3)), QStringLiteral("tcp one"));
    }
};

VEXLIN_TEST_MAIN(TestConversationRows)
#include "tst_conversationrows.moc"
