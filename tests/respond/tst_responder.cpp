/*
 * Drives CResponder with small rule texts and incoming bytes, and compares the log of what it did
 * with the lines expected. Rules parses the text, SetRules installs the result, Received hands
 * over bytes, and the responder reports through Send, Exchanged and Unmatched of CRecordingOutput.
 * The output is declared before the responder in each test, so it outlives the responder that was
 * given it. Most checks use QTRY_COMPARE, which runs the event loop until the log is as expected
 * or time runs out.
 */
#include "support/testmain.h"

#include "respond/responder.h"

#include <QElapsedTimer>

#include <limits>

namespace {

// What the responder did, one line each: "tx 5 00 01" (a send of the rule at line 5), "ok 5"
// (an exchange that ended whole), "problem 5 WHY", "unmatched 41 42".
class CRecordingOutput : public IResponderOutput {
public:
    // Takes at most m_nTakes bytes and logs just those. With 2 allowed and 4 offered, the log
    // shows two bytes and the result carries a reason. A full send returns an empty reason.
    SSent Send(QByteArrayView bytes, int nRuleLine) override {
        const auto nTaken =
            std::min<std::uint64_t>(static_cast<std::uint64_t>(bytes.size()), m_nTakes);
        m_done << QStringLiteral("tx %1 %2")
                      .arg(nRuleLine)
                      .arg(Hex(bytes.first(static_cast<qsizetype>(nTaken))));
        if (m_onSend) {
            // The hook is emptied before it runs, so a send made from within it does not run it
            // again. The log line is already written by then, so whatever the hook causes is
            // logged after it.
            std::exchange(m_onSend, nullptr)();
        }
        return {nTaken, nTaken < static_cast<std::uint64_t>(bytes.size())
                            ? QStringLiteral("the line is busy")
                            : QString()};
    }
    void Exchanged(const SExchange& exchange) override {
        m_done << (exchange.strProblem.isEmpty() ? QStringLiteral("ok %1").arg(exchange.nRuleLine)
                                                 : QStringLiteral("problem %1 %2")
                                                       .arg(exchange.nRuleLine)
                                                       .arg(exchange.strProblem));
        // The request is kept for failed exchanges too, so m_requests has one entry for each "ok"
        // or "problem" line.
        m_requests << Hex(exchange.request);
    }
    void Unmatched(QByteArrayView bytes) override {
        m_done << QStringLiteral("unmatched ") + Hex(bytes);
    }

    // n bytes become 3n - 1 characters, two digits each with blanks between, and
    // waitingBeyondTheMostIsDropped relies on this to find a request's size.
    static QString Hex(QByteArrayView bytes) {
        return QString::fromLatin1(bytes.toByteArray().toHex(' ').toUpper());
    }

    QStringList m_done;
    QStringList m_requests;
    // The largest value makes min() pick the size of the bytes, so sends are taken whole unless a
    // test lowers it.
    std::uint64_t m_nTakes = std::numeric_limits<std::uint64_t>::max();
    // Runs inside the next send, as an event loop in it would.
    std::function<void()> m_onSend;
};

// Rules that do not parse are warned about and give an empty list, so the test goes on and fails
// at its own checks.
std::vector<SRule> Rules(const QByteArray& text) {
    std::variant<SRules, SScriptError> read = ReadRules(text, QString(), std::nullopt);
    if (const auto* pError = std::get_if<SScriptError>(&read)) {
        qWarning("%s", qPrintable(pError->Text(QStringLiteral("rules"))));
        return {};
    }
    return std::get<SRules>(std::move(read)).rules;
}

QByteArray Bytes(const char* pszHex) {
    return QByteArray::fromHex(pszHex);
}

// The rules of a Modbus TCP slave and a line-based text device, as the examples have them.
const QByteArray kModbusRules =
    "# Modbus TCP: read ten holding registers from 0\n"
    "on-hex <tid:2> 00 00 00 06 <unit:1> 03 00 00 00 0A\n"
    "reply-hex <tid> 00 00 [len16be] <unit> 03 14 00 64 00 65 00 66 00 67 00 68 00 69 00 6A 00 6B "
    "00 6C 00 6D\n";

} // namespace

// The responder's engine: which rule answers what comes, with what, and what it drops.
class TestResponder : public QObject {
    Q_OBJECT

private slots:
    void rulesAnswer_data();
    void rulesAnswer();
    void requestSplitAcrossDeliveriesIsAnsweredOnce();
    void twoRequestsInOneDeliveryAreAnsweredInOrder();
    void bytesNoRuleCanMatchAreDroppedAndTold();
    void partialRequestIsDroppedAfterTheQuietTime();
    void wholeMessageWaitsForNothing();
    void waitingBeyondTheMostIsDropped();
    void delayWaitsWhileLaterRequestsWait();
    void restartGivesUpTheAnswerAndTheWaitingBytes();
    void shortSendEndsTheAnswer();
    void bytesThatComeDuringASendWaitForIt();
    void hitsCountEachRule();
};

void TestResponder::rulesAnswer_data() {
    QTest::addColumn<QByteArray>("rules");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QStringList>("done");
    QTest::newRow("modbus tcp: transaction id and unit echoed, length computed")
        << kModbusRules << Bytes("BEEF0000000611030000000A")
        << QStringList{"tx 2 BE EF 00 00 00 17 11 03 14 00 64 00 65 00 66 00 67 00 68 00 69 00 "
                       "6A 00 6B 00 6C 00 6D",
                       "ok 2"};
    QTest::newRow("modbus rtu: the checksum checked and computed")
        << QByteArray("on-hex <slave:1> 03 00 00 00 01 [crc16-modbus]\n"
                      "reply-hex <slave> 03 02 00 2A [crc16-modbus]\n")
        << Bytes("010300000001840A") << QStringList{"tx 1 01 03 02 00 2A 39 9B", "ok 1"};
    QTest::newRow("modbus rtu: a bad checksum matches nothing")
        << QByteArray("on-hex <slave:1> 03 00 00 00 01 [crc16-modbus]\n"
                      "reply-hex <slave> 03 02 00 2A [crc16-modbus]\n")
        // The last byte may begin a request.
        << Bytes("010300000001840B") << QStringList{"unmatched 01 03 00 00 00 01 84"};
    // P could begin PING but the O after it rules that out, and O, N and G cannot begin it. The
    // bytes are dropped one after another but told in a single line.
    QTest::newRow("a request that no rule matches is dropped byte by byte")
        << QByteArray("on-text PING\nreply-text PONG\n") << QByteArray("PONG")
        << QStringList{"unmatched 50 4F 4E 47"};
    QTest::newRow("text with escapes")
        << QByteArray("on-text *IDN?\\r\\n\nreply-text VEXLIN,SIM,0,1.0\\r\\n\n")
        << QByteArray("*IDN?\r\n")
        << QStringList{"tx 1 56 45 58 4C 49 4E 2C 53 49 4D 2C 30 2C 31 2E 30 0D 0A", "ok 1"};
    // The two reply lines go out as one send, with the blank after VALUE kept and the captured
    // "volt" put in between.
    QTest::newRow("regex group captured, put into a reply")
        << QByteArray(
               "on-regex GET (?<key>[a-z]+)\\r\\n\nreply-text VALUE \nreply-hex <key> 0D 0A\n")
        << QByteArray("GET volt\r\n")
        << QStringList{"tx 1 56 41 4C 55 45 20 76 6F 6C 74 0D 0A", "ok 1"};
    QTest::newRow("the first rule that matches answers")
        << QByteArray("on-text AB\nreply-text 1\non-hex 41 ??\nreply-text 2\n") << QByteArray("AC")
        << QStringList{"tx 3 32", "ok 3"};
    QTest::newRow("a rule that matches at once is not held back by one that needs more")
        << QByteArray("on-text ABC\nreply-text 1\non-text AB\nreply-text 2\n") << QByteArray("AB")
        << QStringList{"tx 3 32", "ok 3"};
    QTest::newRow("a rule without replies takes its request silently")
        << QByteArray("on-hex 00\non-text ?\nreply-text !\n") << Bytes("003F")
        << QStringList{"ok 1", "tx 2 21", "ok 2"};
    // "hi" could be sent but is not: the whole reply is made before a byte goes out, so the
    // missing <who> stops both parts.
    QTest::newRow("a reply that cannot be made is told, nothing goes")
        << QByteArray("on-text hello\nreply-text hi\nreply-hex <who>\n") << QByteArray("hello")
        << QStringList{"problem 1 cannot make a reply: <who> was not captured"};
}

void TestResponder::rulesAnswer() {
    QFETCH(QByteArray, rules);
    QFETCH(QByteArray, request);
    QFETCH(QStringList, done);
    CRecordingOutput output;
    CResponder responder(output);
    responder.SetRules(Rules(rules));
    // Tells a rule text that failed to parse apart from rules that did not answer.
    QVERIFY(!responder.Rules().empty());
    // Quiet long enough that only bytes no rule can match are dropped.
    responder.SetQuietTime(60000);

    responder.Received(request);

    QTRY_COMPARE(output.m_done, done);
}

void TestResponder::requestSplitAcrossDeliveriesIsAnsweredOnce() {
    CRecordingOutput output;
    CResponder responder(output);
    responder.SetRules(Rules(kModbusRules));
    responder.SetQuietTime(60000);
    const QByteArray request = Bytes("00070000000601030000000A");
    // The 12 bytes go in as pieces of 5, 5 and 2. Nothing may be logged after the first two, and
    // the last brings the "tx" and "ok" lines.
    for (qsizetype n = 0; n < request.size(); n += 5) {
        responder.Received(request.mid(n, 5));
        // Each piece is looked at before the next comes.
        QTest::qWait(0);
        QCOMPARE(output.m_done.size(), n + 5 < request.size() ? 0 : 2);
    }
    QVERIFY(output.m_done.at(0).startsWith(QStringLiteral("tx 2 00 07 00 00 00 17 01 03 14")));
    QCOMPARE(output.m_requests, QStringList{CRecordingOutput::Hex(request)});
}

void TestResponder::twoRequestsInOneDeliveryAreAnsweredInOrder() {
    CRecordingOutput output;
    CResponder responder(output);
    responder.SetRules(Rules("on-hex <id:1> 3F\nreply-hex <id> 21\n"));
    responder.Received(Bytes("013F023F"));
    // Each request has its own captures: the second reply carries 02 and not the 01 of the first.
    QTRY_COMPARE(output.m_done, (QStringList{"tx 1 01 21", "ok 1", "tx 1 02 21", "ok 1"}));
    QCOMPARE(output.m_requests, (QStringList{"01 3F", "02 3F"}));
}

void TestResponder::bytesNoRuleCanMatchAreDroppedAndTold() {
    CRecordingOutput output;
    CResponder responder(output);
    responder.SetRules(Rules("on-text PING\nreply-text PONG\n"));
    responder.SetQuietTime(60000);
    // x and y cannot begin PING, and the first P is followed by another P. The second P must be
    // kept, as the request starts there.
    responder.Received("xyPPING");
    QTRY_COMPARE(output.m_done, (QStringList{"unmatched 78 79 50", "tx 1 50 4F 4E 47", "ok 1"}));
}

void TestResponder::partialRequestIsDroppedAfterTheQuietTime() {
    CRecordingOutput output;
    CResponder responder(output);
    responder.SetRules(Rules("on-text PING\nreply-text PONG\non-text PUT\nreply-text OK\n"));
    responder.SetQuietTime(30);
    responder.Received("PIN");
    // One turn of the event loop shows that PIN is held at first, since a G could still complete
    // it. It is told as unmatched when the 30 ms have passed.
    QTest::qWait(0);
    QVERIFY(output.m_done.isEmpty());
    QTRY_COMPARE(output.m_done, QStringList{"unmatched 50 49 4E"});
    // What follows is a request of its own.
    responder.Received("PUT");
    QTRY_COMPARE(output.m_done.mid(1), (QStringList{"tx 3 4F 4B", "ok 3"}));
}

// A datagram is a request of its own: no bytes that come later continue it.
void TestResponder::wholeMessageWaitsForNothing() {
    CRecordingOutput output;
    CResponder responder(output);
    responder.SetRules(Rules("on-text PING\nreply-text PONG\n"));
    responder.SetQuietTime(60000);
    // The second argument marks the bytes as a whole message. The log is compared directly
    // afterwards, so this must be settled before Received returns, whatever the quiet time.
    responder.Received("PIN", true);
    QCOMPARE(output.m_done, QStringList{"unmatched 50 49 4E"});
    // PING is answered first, and then PI is dropped at once because no later message can complete
    // it.
    responder.Received("PINGPI", true);
    QCOMPARE(output.m_done,
             (QStringList{"unmatched 50 49 4E", "tx 1 50 4F 4E 47", "ok 1", "unmatched 50 49"}));
    // Bytes of a stream still wait for the rest.
    responder.Received("PI");
    responder.Received("NG");
    QCOMPARE(output.m_done.mid(4), (QStringList{"tx 1 50 4F 4E 47", "ok 1"}));
}

void TestResponder::waitingBeyondTheMostIsDropped() {
    CRecordingOutput output;
    CResponder responder(output);
    responder.SetRules(Rules("on-regex [a-z]*;\nreply-text done\n"));
    responder.SetQuietTime(60000);
    // The expression needs a semicolon, so each of these bytes might still belong to a request and
    // has to wait. This fills the allowance exactly.
    responder.Received(QByteArray(CResponder::kMostWaiting, 'a'));
    QTest::qWait(0);
    QVERIFY(output.m_done.isEmpty());
    // Two bytes more than may wait: the two oldest go, and the rest still waits.
    responder.Received("bb");
    QTRY_COMPARE(output.m_done, QStringList{"unmatched 61 61"});
    responder.Received(";");
    QTRY_COMPARE(output.m_done, (QStringList{"unmatched 61 61", "tx 1 64 6F 6E 65", "ok 1"}));
    // The bytes still waiting and the semicolon make kMostWaiting + 1 bytes, at three characters
    // each less the last blank. The request is answered whole although it is one byte longer than
    // what may wait.
    QCOMPARE(output.m_requests.at(0).size(), (CResponder::kMostWaiting + 1) * 3 - 1);
}

void TestResponder::delayWaitsWhileLaterRequestsWait() {
    CRecordingOutput output;
    CResponder responder(output);
    responder.SetRules(
        Rules("on-text slow\nreply-text a\ndelay 100\nreply-text b\non-text fast\nreply-text c\n"));
    QElapsedTimer clock;
    clock.start();
    responder.Received("slowfast");
    // "fast" arrived together with "slow", but its answer must come after "ok 1" and not during
    // the delay.
    QTRY_COMPARE(output.m_done, (QStringList{"tx 1 61", "tx 1 62", "ok 1", "tx 5 63", "ok 5"}));
    QVERIFY(clock.elapsed() >= 100);
}

void TestResponder::restartGivesUpTheAnswerAndTheWaitingBytes() {
    CRecordingOutput output;
    CResponder responder(output);
    responder.SetRules(Rules("on-text A\nreply-text 1\ndelay 60000\nreply-text 2\n"));
    responder.SetQuietTime(60000);
    // The first A starts an answer that then sits in its delay of a minute, and the second A waits
    // behind it.
    responder.Received("AA");
    QTRY_COMPARE(output.m_done, QStringList{"tx 1 31"});
    responder.Restart();
    // Restart reports both before it returns: first the answer that was cut off, then the byte
    // that was waiting.
    QCOMPARE(output.m_done,
             (QStringList{"tx 1 31", "problem 1 the answer was given up", "unmatched 41"}));
    // A new link starts with nothing waiting.
    responder.Received("A");
    QTRY_COMPARE(output.m_done.size(), 4);
    QCOMPARE(output.m_done.at(3), QStringLiteral("tx 1 31"));
}

void TestResponder::shortSendEndsTheAnswer() {
    CRecordingOutput output;
    // Two of the four bytes of "abcd" are taken. The exchange ends there with a problem, and "ef"
    // is not sent although its delay is 0.
    output.m_nTakes = 2;
    CResponder responder(output);
    responder.SetRules(Rules("on-text ?\nreply-text abcd\ndelay 0\nreply-text ef\n"));
    responder.Received("?");
    QTRY_COMPARE(output.m_done,
                 (QStringList{"tx 1 61 62", "problem 1 sent 2 of 4 bytes: the line is busy"}));
}

// A send that waits runs the event loop: what arrives meanwhile waits for the answer to end, and
// a restart in it gives the answer up.
void TestResponder::bytesThatComeDuringASendWaitForIt() {
    CRecordingOutput output;
    CResponder responder(output);
    responder.SetRules(Rules("on-hex <n:1>\nreply-hex <n>\n"));
    // The hook delivers 02 while 01 is being sent, then lets the event loop run for a while. An
    // answer to 02 begun in that time would be logged before "ok 1".
    output.m_onSend = [&responder] {
        responder.Received(Bytes("02"));
        QTest::qWait(10);
    };
    responder.Received(Bytes("01"));
    QTRY_COMPARE(output.m_done, (QStringList{"tx 1 01", "ok 1", "tx 1 02", "ok 1"}));

    output.m_done.clear();
    // 03 is already logged as sent when the restart comes, so its answer is given up, and 04 is
    // dropped instead of being answered.
    output.m_onSend = [&responder] { responder.Restart(); };
    responder.Received(Bytes("0304"));
    QTRY_COMPARE(output.m_done,
                 (QStringList{"tx 1 03", "problem 1 the answer was given up", "unmatched 04"}));
    // One more turn of the event loop would bring out a late "ok 1" or an answer to 04. The log
    // must stay at three lines.
    QTest::qWait(0);
    QCOMPARE(output.m_done.size(), 3);
}

void TestResponder::hitsCountEachRule() {
    CRecordingOutput output;
    CResponder responder(output);
    responder.SetRules(Rules("on-text a\non-text b\non-text c\n"));
    responder.Received("abab?a");
    // Five requests and the unmatched "?" make six lines. The "?" counts for no rule, which leaves
    // 3 for a, 2 for b and 0 for c.
    QTRY_COMPARE(output.m_done.size(), 6);
    QCOMPARE(responder.Hits(), (std::vector<std::uint64_t>{3, 2, 0}));
    // New rules count from nothing.
    responder.SetRules(Rules("on-text a\n"));
    QCOMPARE(responder.Hits(), std::vector<std::uint64_t>{0});
}

VEXLIN_TEST_MAIN(TestResponder)
#include "tst_responder.moc"
