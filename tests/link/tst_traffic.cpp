/*
 * Tests how deliveries and link events pass through a hub to its listeners, and how a send is cut
 * into pieces. In the first part, short text lines become calls on a hub with two listeners, which
 * write what they hear as text to compare. In the second, SendInPieces runs between a stub channel
 * that takes a limited number of bytes a call and a stub source that hands out short pieces and
 * can report the channel as gone.
 */
#include "support/testmain.h"

#include "comm/commobject.h"
#include "io/hostinfo.h"
#include "link/sendpieces.h"
#include "link/traffic.h"

#include <cerrno>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Value-initialised, so it is the clock's epoch. The test adds milliseconds to it and Ms subtracts
// it again, which gives exact times without reading the clock.
const TrafficClock::time_point kT0{};

// What a listener heard, one line a call: "rx 3 @5" (direction, length, milliseconds after kT0),
// "tx 2 ok rule 4 @6" (a responder's answer), "made @0", "closed by peer 104 @9" (an event, its
// reason, its time), "unmatched 0 5 @7" (and its count).
class CRecordingListener : public ITrafficListener {
public:
    void OnTraffic(const STrafficChunk& chunk) override {
        const char* pszWay = chunk.direction == ETrafficDirection::Received ? "rx" : "tx";
        const QString strRule =
            chunk.nRuleLine != 0 ? QStringLiteral(" rule %1").arg(chunk.nRuleLine) : QString();
        // One arg call fills in both the bytes and the rule text, so a "%4" among the bytes is not
        // taken for the rule's place. An empty delivery leaves two spaces in a row, as in "rx 0
        // @3".
        m_heard << QStringLiteral("%1 %2 %3%4 @%5")
                       .arg(QLatin1String(pszWay))
                       .arg(chunk.bytes.size())
                       .arg(QString::fromLatin1(reinterpret_cast<const char*>(chunk.bytes.data()),
                                                static_cast<qsizetype>(chunk.bytes.size())),
                            strRule)
                       .arg(Ms(chunk.at));
        if (chunk.datagram) {
            m_heard.last() += QStringLiteral(" from/to %1:%2")
                                  .arg(FormatIPv4(chunk.datagram->address))
                                  .arg(chunk.datagram->nPort);
        }
    }
    void OnLinkEvent(const SLinkEvent& event) override {
        // In the order of ELinkEvent.
        static const char* const kNames[] = {"made",        "accepted",       "closed by peer",
                                             "closed here", "device gone",    "reopened",
                                             "send short",  "break sent",     "line toggled",
                                             "unmatched",   "listening again"};
        // A count of 0 is left out, so "made 0 @0" shows the reason alone, while "unmatched 0 2
        // @6" shows reason 0 and then count 2.
        const QString strCount =
            event.nCount != 0 ? QStringLiteral(" %1").arg(event.nCount) : QString();
        // The enum's number is the index into kNames, so a new enumerator needs its name at the
        // same position. Otherwise later names shift or the index runs past the array.
        m_heard << QStringLiteral("%1 %2%3 @%4")
                       .arg(QLatin1String(kNames[static_cast<int>(event.kind)]))
                       .arg(event.nReason)
                       .arg(strCount)
                       .arg(Ms(event.at));
    }
    QStringList m_heard;

private:
    // The cast drops fractions of a millisecond. The told times are whole milliseconds, so nothing
    // is lost here.
    static qint64 Ms(TrafficClock::time_point at) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(at - kT0).count();
    }
};

// A channel whose Send takes at most m_nTakes bytes a call and then fails with m_nError.
class CMeteredChannel : public CCommObject {
public:
    int Open(int /*nPort*/) override { return 1; }
    [[nodiscard]] int OpenError() const override { return 0; }
    void Close() override {}
    // Notes the length asked for, not the length taken: a call with 4 bytes and m_nTakes at 3
    // records 4 and returns 3.
    int Send(const void* /*pBytes*/, int nLength) override {
        m_calls.append(nLength);
        return std::min(nLength, m_nTakes);
    }
    [[nodiscard]] int SendError() const override { return m_nError; }
    void SetWaitMonitor(IWaitMonitor* /*pMonitor*/) override {}
    int Receive(void* /*pBuffer*/, int /*nMax*/) override { return 0; }
    void ReportError() override {}

    int m_nTakes = 0;
    int m_nError = 0;
    QList<int> m_calls;
};

// Pieces of at most kPiece bytes from one array; a channel that counts as deleted after
// nKeptSends sends.
class CArrayPieces : public ISendPieces {
public:
    static constexpr std::uint64_t kPiece = 4;
    CArrayPieces(const QByteArray& bytes, int nKeptSends) : m_bytes(bytes), m_nKept(nKeptSends) {}

    // The span points into m_bytes and is valid only as long as this object. subspan does not
    // clip, so nMax must not exceed the bytes left unless those are at least kPiece: at offset 8
    // of 10, an nMax of 2 gives 2 bytes.
    std::span<const std::uint8_t> Piece(std::uint64_t nOffset, std::uint64_t nMax) override {
        ++m_nPieces;
        return std::span(reinterpret_cast<const std::uint8_t*>(m_bytes.constData()),
                         static_cast<std::size_t>(m_bytes.size()))
            .subspan(nOffset, std::min(nMax, kPiece));
    }
    // Copies what it is told was taken, which can be less than the piece handed out: "abcd" comes
    // back as "abc" when the channel takes 3.
    void Took(std::span<const std::uint8_t> bytes) override {
        m_took << QByteArray(reinterpret_cast<const char*>(bytes.data()),
                             static_cast<qsizetype>(bytes.size()));
    }
    // Counts pieces asked for, not sends. With m_nKept at 1 the channel is there after the first
    // piece (1 <= 1) and gone once the second is asked for (2 <= 1 is false).
    [[nodiscard]] bool ChannelKept() const override { return m_nPieces <= m_nKept; }

    QList<QByteArray> m_took;

private:
    QByteArray m_bytes;
    int m_nKept;
    int m_nPieces = 0;
};

} // namespace

// The traffic interface: what a hub is told reaches every listener in order, with the time it was
// told; and the send in pieces, with its count and reason.
class TestTraffic : public QObject {
    Q_OBJECT

private slots:
    void listenersHearWhatTheHubIsTold_data() {
        // "rx BYTES MS", "tx BYTES MS [RULE]", "EVENT REASON MS", "unmatched COUNT MS"
        QTest::addColumn<QStringList>("told");
        QTest::addColumn<QStringList>("heard");
        QTest::newRow("a link, its traffic, its end")
            << QStringList{"made 0 0", "tx abc 1", "rx de 5", "rx f 6", "peer 104 9"}
            << QStringList{"made 0 @0", "tx 3 abc @1", "rx 2 de @5", "rx 1 f @6",
                           "closed by peer 104 @9"};
        QTest::newRow("an accepted caller closed here")
            << QStringList{"accepted 0 2", "here 0 7"}
            << QStringList{"accepted 0 @2", "closed here 0 @7"};
        // The plain empty "tx  4" is missing from what is heard, whereas the datagram row below
        // expects its empty "dtx  2": a datagram without bytes is still a packet sent.
        QTest::newRow("an empty delivery is told, a send that took nothing is not")
            << QStringList{"made 0 0", "rx  3", "tx  4", "rx x 8"}
            << QStringList{"made 0 @0", "rx 0  @3", "rx 1 x @8"};
        QTest::newRow("a responder's answer, and bytes that no rule matched")
            << QStringList{"accepted 0 0", "rx ab 1", "tx ok 2 4", "rx zz 5", "unmatched 2 6"}
            << QStringList{"accepted 0 @0", "rx 2 ab @1", "tx 2 ok rule 4 @2", "rx 2 zz @5",
                           "unmatched 0 2 @6"};
        // "drx"/"dtx": a datagram from or to 127.0.0.1:5000.
        QTest::newRow("datagrams with their peer, an empty one sent too")
            << QStringList{"made 0 0", "drx ab 1", "dtx  2", "drx  3"}
            << QStringList{"made 0 @0", "rx 2 ab @1 from/to 127.0.0.1:5000",
                           "tx 0  @2 from/to 127.0.0.1:5000", "rx 0  @3 from/to 127.0.0.1:5000"};
        QTest::newRow("a caller left, listening again")
            << QStringList{"accepted 0 1", "peer 0 2", "again 0 2"}
            << QStringList{"accepted 0 @1", "closed by peer 0 @2", "listening again 0 @2"};
    }
    void listenersHearWhatTheHubIsTold() {
        QFETCH(QStringList, told);
        QFETCH(QStringList, heard);
        CTrafficHub hub;
        CRecordingListener first;
        CRecordingListener second;
        hub.Add(&first);
        hub.Add(&second);
        for (const QString& line : told) {
            // split keeps empty parts, so "rx  3" gives "rx", "" and "3", an empty delivery at 3
            // ms. Skipping empty parts would move the time into the place of the bytes.
            const QStringList fields = line.split(u' ');
            const QByteArray bytes = fields[1].toLatin1();
            const auto at = kT0 + std::chrono::milliseconds(fields[2].toInt());
            // The view borrows from bytes, which lasts until the end of this turn of the loop. A
            // listener has to take what it needs during the call, as the recorder does by making
            // text of it.
            const std::span<const std::uint8_t> view(
                reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                static_cast<std::size_t>(bytes.size()));
            // The address is put in network byte order, as in_addr requires, while the port stays
            // a plain 5000.
            const std::optional<SDatagramPeer> datagram =
                fields[0].startsWith(u'd')
                    ? std::optional<SDatagramPeer>({in_addr{htonl(INADDR_LOOPBACK)}, 5000})
                    : std::nullopt;
            // Matching the end of the word lets "rx" and "drx" share this branch; the leading d
            // has already been turned into the peer.
            if (fields[0].endsWith(QLatin1String("rx"))) {
                hub.Received(view, at, datagram);
            } else if (fields[0].endsWith(QLatin1String("tx"))) {
                // value returns an empty string when there is no fourth field, and toInt makes
                // that 0, which the recorder shows as no rule. Indexing with [3] would go out of
                // range for "tx abc 1".
                hub.Sent(view, at, datagram, fields.value(3).toInt());
            } else if (fields[0] == "unmatched") {
                hub.Unmatched(fields[1].toULongLong(), at);
            } else {
                // A word that matches none of the names becomes ClosedHere, which is how "here"
                // gets its kind. A new event word therefore needs its own case.
                const ELinkEvent kind = fields[0] == "made"       ? ELinkEvent::Made
                                        : fields[0] == "accepted" ? ELinkEvent::Accepted
                                        : fields[0] == "peer"     ? ELinkEvent::ClosedByPeer
                                        : fields[0] == "again"    ? ELinkEvent::ListeningAgain
                                                                  : ELinkEvent::ClosedHere;
                hub.Link(kind, fields[1].toInt(), at);
            }
        }
        QCOMPARE(first.m_heard, heard);
        QCOMPARE(second.m_heard, heard);
    }

    void sendInPieces_data() {
        QTest::addColumn<int>("takes");     // the most the channel takes a call
        QTest::addColumn<int>("keptSends"); // sends after which the channel is still there
        QTest::addColumn<QList<int>>("calls");
        QTest::addColumn<QStringList>("took");
        QTest::addColumn<int>("sent");
        QTest::addColumn<int>("error");
        QTest::newRow("all in pieces")
            << 100 << 99 << QList<int>{4, 4, 2} << QStringList{"abcd", "efgh", "ij"} << 10 << 0;
        // The channel takes 3 of the first 4 bytes. That short send ends the run, so there is one
        // call, 3 bytes sent and the channel's own error.
        QTest::newRow("short: the channel's reason")
            << 3 << 99 << QList<int>{4} << QStringList{"abc"} << 3 << EPIPE;
        QTest::newRow("nothing taken: nothing told")
            << 0 << 99 << QList<int>{4} << QStringList{} << 0 << EPIPE;
        // The second piece still counts, giving 8 bytes, and is told before the run stops. The
        // result is ECONNABORTED and not the EPIPE that the stub holds, so the reason does not
        // come from the channel.
        QTest::newRow("channel deleted during the second piece")
            << 100 << 1 << QList<int>{4, 4} << QStringList{"abcd", "efgh"} << 8 << ECONNABORTED;
    }
    void sendInPieces() {
        QFETCH(int, takes);
        QFETCH(int, keptSends);
        QFETCH(QList<int>, calls);
        QFETCH(QStringList, took);
        QFETCH(int, sent);
        QFETCH(int, error);
        CMeteredChannel channel;
        channel.m_nTakes = takes;
        // Set for each row, also where the whole array goes out. The first row expects error 0,
        // which shows that the channel's error is not reported after a full send.
        channel.m_nError = EPIPE;
        CArrayPieces pieces(QByteArrayLiteral("abcdefghij"), keptSends);

        // The total has to match the length of the array above, since the last piece is cut to
        // what remains: 4, 4, then 2.
        const SSendResult result = SendInPieces(channel, 10, pieces);

        QCOMPARE(channel.m_calls, calls);
        QStringList tookText;
        for (const QByteArray& piece : pieces.m_took) {
            tookText << QString::fromLatin1(piece);
        }
        QCOMPARE(tookText, took);
        QCOMPARE(result.nSent, static_cast<std::uint64_t>(sent));
        QCOMPARE(result.nError, error);
    }

    // Nothing to send is one Send of nothing, with its reason; no piece is asked for.
    void emptySendIsOneSendOfNothing_data() {
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("keptSends");
        QTest::addColumn<int>("reason");
        QTest::newRow("went") << 0 << 99 << 0;
        // Taking 0 of 0 bytes looks the same whether the send went or was refused, so only the
        // channel's error can tell the two apart.
        QTest::newRow("refused") << EMSGSIZE << 99 << EMSGSIZE;
        // No piece is asked for, so the stub's counter stays at 0 and only a negative number makes
        // the channel count as gone: 0 <= -1 is false.
        QTest::newRow("channel deleted meanwhile") << 0 << -1 << ECONNABORTED;
    }
    void emptySendIsOneSendOfNothing() {
        QFETCH(int, error);
        QFETCH(int, keptSends);
        QFETCH(int, reason);
        CMeteredChannel channel;
        channel.m_nError = error;
        CArrayPieces pieces(QByteArray(), keptSends);

        const SSendResult result = SendInPieces(channel, 0, pieces);

        QCOMPARE(channel.m_calls, QList<int>{0});
        QVERIFY(pieces.m_took.isEmpty());
        QCOMPARE(result.nSent, std::uint64_t{0});
        QCOMPARE(result.nError, reason);
    }
};

VEXLIN_TEST_MAIN(TestTraffic)
#include "tst_traffic.moc"
