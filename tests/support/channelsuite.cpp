#include "support/channelsuite.h"

#include "common/messages.h"
#include "support/socketwait.h"
#include "support/waitwindowanswerer.h"
#include "windowing/waitwindow.h"

#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {} // namespace

void CChannelSuite::SetUpMainWnd() {
    m_pMainWnd = std::make_unique<CWndSpy>();
    AfxSetMainWnd(m_pMainWnd.get());
}

void CChannelSuite::TearDownMainWnd() {
    AfxSetMainWnd(nullptr);
    m_pMainWnd.reset();
}

void CChannelSuite::PumpOnReceive(std::function<CCommObject*()> currentChannel, CPumpLog& rLog,
                                  int nStep) {
    MainWnd().m_onMessage = [currentChannel = std::move(currentChannel), &rLog,
                             scratch = std::vector<char>(static_cast<std::size_t>(nStep))](
                                UINT nMsg, WPARAM, LPARAM) mutable -> LRESULT {
        if (nMsg != WM_COMM_RECEIVE) {
            return 1;
        }
        QList<int> reads;
        if (CCommObject* pChannel = currentChannel()) {
            const auto nAsk = static_cast<int>(scratch.size());
            int nRead = 0;
            do {
                nRead = pChannel->Receive(scratch.data(), nAsk);
                reads.append(nRead);
                rLog.received.append(scratch.data(), std::max(nRead, 0));
            } while (nRead == nAsk);
        }
        rLog.deliveries.append(reads);
        return 1;
    };
}

void CChannelSuite::PumpOnReceive(CCommObject& rChannel, CPumpLog& rLog, int nStep) {
    PumpOnReceive([&rChannel] { return &rChannel; }, rLog, nStep);
}

QByteArray CChannelSuite::CountingBytes(int nLength) {
    QByteArray bytes(nLength, '\0');
    for (int i = 0; i < nLength; ++i) {
        const int nGroup = i / 4;
        bytes[i] = static_cast<char>(nGroup >> (8 * (i % 4)));
    }
    return bytes;
}

CChannelSuite::SEndedSend CChannelSuite::SendWhilePeerEnds(std::unique_ptr<CCommObject>& rpChannel,
                                                           CPumpLog& rLog) {
    PumpOnReceive([&rpChannel] { return rpChannel.get(); }, rLog);
    SEndedSend ended;
    bool bSending = true;
    MainWnd().m_onMessage = [&, pump = MainWnd().m_onMessage](UINT nMsg, WPARAM wParam,
                                                              LPARAM lParam) {
        if (nMsg == WM_COMM_CLOSE) {
            ended.nClosesDuringSend += bSending ? 1 : 0;
            rpChannel.reset();
        }
        return pump(nMsg, wParam, lParam);
    };
    const QByteArray block = CountingBytes(kEchoedBytes);

    ended.nSent = rpChannel->Send(block.constData(), kEchoedBytes);
    ended.nError = rpChannel->SendError();
    bSending = false;

    // A close that never comes leaves nCloses at 0, which the caller's comparison shows.
    if (QTest::qWaitFor([this] { return MainWnd().Count(WM_COMM_CLOSE) > 0; }, kTimeoutMs) &&
        DeliverDueNotifications()) {
        ended.nCloses = MainWnd().Count(WM_COMM_CLOSE);
    }
    MainWnd().m_onMessage = nullptr;
    return ended;
}

void CChannelSuite::sentBytesOfEveryValueArrive() {
    const std::unique_ptr<CCommObject> pChannel = MakeConnectedChannel();
    QVERIFY(pChannel);
    QByteArray bytes;
    for (int nValue = 0; nValue < 256; ++nValue) {
        bytes.append(static_cast<char>(nValue));
    }

    const int nSize = static_cast<int>(bytes.size());
    QCOMPARE(pChannel->Send(bytes.constData(), nSize), nSize);
    QCOMPARE(PeerRead(nSize), bytes);
}

void CChannelSuite::peerBytesAreNotifiedAndReadBack() {
    const std::unique_ptr<CCommObject> pChannel = MakeConnectedChannel();
    QVERIFY(pChannel);
    CPumpLog log;
    PumpOnReceive(*pChannel, log);
    QByteArray bytes;
    for (int i = 0; i < 3 * 256; ++i) {
        bytes.append(static_cast<char>(255 - i % 256));
    }

    PeerWrite(bytes);

    QTRY_COMPARE_WITH_TIMEOUT(log.received.size(), bytes.size(), kTimeoutMs);
    QCOMPARE(log.received, bytes);
    // Each read was made inside a notification, and the notifications were data notifications
    // without parameters.
    QVERIFY(!log.deliveries.isEmpty());
    for (const CWndSpy::Message& msg : MainWnd().Messages()) {
        QCOMPARE(msg.nMsg, WM_COMM_RECEIVE);
        QCOMPARE(msg.wParam, WPARAM{0});
        QCOMPARE(msg.lParam, LPARAM{0});
    }
}

// The link ends with one WM_COMM_CLOSE, after every byte that came before it was read.
void CChannelSuite::peerCloseIsNotifiedOnceAfterItsBytes() {
    const std::unique_ptr<CCommObject> pChannel = MakeConnectedChannel();
    QVERIFY(pChannel);
    CPumpLog log;
    PumpOnReceive(*pChannel, log);
    const QByteArray lastWords = CountingBytes(4096);
    PeerWrite(lastWords);
    QTRY_COMPARE_WITH_TIMEOUT(log.received.size(), lastWords.size(), kTimeoutMs);

    PeerClose();

    QTRY_COMPARE_WITH_TIMEOUT(MainWnd().Count(WM_COMM_CLOSE), 1, kTimeoutMs);
    QVERIFY(log.received == lastWords);
    QCOMPARE(MainWnd().Messages().last().nMsg, WM_COMM_CLOSE);
    QCOMPARE(MainWnd().Messages().last().wParam, WPARAM{0});
    QCOMPARE(MainWnd().Messages().last().lParam, LPARAM{0});
    // A closed link moves nothing more.
    char buffer[8];
    QCOMPARE(pChannel->Receive(buffer, sizeof buffer), 0);
}

void CChannelSuite::receiveWithNothingPendingReturnsZero() {
    const std::unique_ptr<CCommObject> pChannel = MakeConnectedChannel();
    QVERIFY(pChannel);
    char scratch[kPumpStep];
    QCOMPARE(pChannel->Receive(scratch, kPumpStep), 0);

    // Also once everything that came was read.
    CPumpLog log;
    PumpOnReceive(*pChannel, log);
    PeerWrite(QByteArray("0123456789"));
    QTRY_COMPARE_WITH_TIMEOUT(log.received, QByteArray("0123456789"), kTimeoutMs);
    QCOMPARE(pChannel->Receive(scratch, kPumpStep), 0);
}

void CChannelSuite::readsNeverExceedTheAskedSize() {
    const std::unique_ptr<CCommObject> pChannel = MakeConnectedChannel();
    QVERIFY(pChannel);
    CPumpLog log;
    PumpOnReceive(*pChannel, log);
    const QByteArray bytes = CountingBytes(2500);

    PeerWrite(bytes);

    QTRY_COMPARE_WITH_TIMEOUT(log.received.size(), bytes.size(), kTimeoutMs);
    QCOMPARE(log.received, bytes);
    for (const QList<int>& reads : log.deliveries) {
        for (const int nRead : reads) {
            QVERIFY2(nRead >= 0 && nRead <= kPumpStep, qPrintable(QString::number(nRead)));
        }
    }
}

void CChannelSuite::largeBlockArrivesWholeAndInOrder() {
    const std::unique_ptr<CCommObject> pChannel = MakeConnectedChannel();
    QVERIFY(pChannel);
    const QByteArray block = CountingBytes(256 * 1024);

    const int nSize = static_cast<int>(block.size());
    QCOMPARE(pChannel->Send(block.constData(), nSize), nSize);
    QCOMPARE(pChannel->SendError(), 0);
    QCOMPARE(PeerRead(nSize), block);
}

// A peer that answers while it is sent to: unless the send lets the answer in, each end waits for
// the other to read.
void CChannelSuite::echoedSendArrivesWhole() {
    const std::unique_ptr<CCommObject> pChannel = MakeEchoedChannel();
    QVERIFY(pChannel);
    CPumpLog log;
    PumpOnReceive(*pChannel, log);
    const QByteArray block = CountingBytes(kEchoedBytes);

    QCOMPARE(pChannel->Send(block.constData(), kEchoedBytes), kEchoedBytes);
    // The pump runs only from the event loop, so whatever it delivered came during the send.
    QVERIFY(!log.deliveries.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(log.received.size(), block.size(), kTimeoutMs);
    QVERIFY(log.received == block);
}

// Something that runs while a send waits for the link may delete the channel (the accessibility
// tree pressing Disconnect does): the send then returns at once and touches nothing of it
// (AddressSanitizer checks), and nothing watches its closed descriptor.
void CChannelSuite::deletingTheChannelWhileItSendsReturns() {
    std::unique_ptr<CCommObject> pChannel = MakeEchoedChannel();
    QVERIFY(pChannel);
    QTest::failOnWarning(QRegularExpression(QStringLiteral("QSocketNotifier")));
    // The window does not read, so the echo backs up and the link stops taking bytes.
    const QByteArray block = CountingBytes(kEchoedBytes);
    CCommObject* pSending = pChannel.get();
    QTimer::singleShot(0, [&] { pChannel.reset(); });

    // What went before is counted; the channel is gone, so there is no reason to ask it for.
    const int nSent = pSending->Send(block.constData(), kEchoedBytes);
    QVERIFY(nSent >= 0 && nSent < kEchoedBytes);
    QVERIFY(!pChannel);
}

// A send made while another waits (the accessibility tree pressing Send again meanwhile) is
// refused: its bytes would land in the middle of the first send's, which arrive whole and in
// order.
void CChannelSuite::sendWhileSendingIsRefused() {
    const std::unique_ptr<CCommObject> pChannel = MakeEchoedChannel();
    QVERIFY(pChannel);
    CPumpLog log;
    PumpOnReceive(*pChannel, log);
    const QByteArray block = CountingBytes(kEchoedBytes);
    const QByteArray intruder("intruder");
    int nIntruderResult = -1;
    int nIntruderError = 0;
    QTimer::singleShot(0, [&] {
        nIntruderResult = pChannel->Send(intruder.constData(), int(intruder.size()));
        nIntruderError = pChannel->SendError();
    });

    QCOMPARE(pChannel->Send(block.constData(), kEchoedBytes), kEchoedBytes);
    QCOMPARE(nIntruderResult, 0);
    QCOMPARE(nIntruderError, EALREADY);
    QCOMPARE(pChannel->SendError(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(log.received.size(), block.size(), kTimeoutMs);
    QVERIFY(log.received == block);
}

// A link that takes nothing keeps the send waiting, with no time limit, until the user cancels in
// the wait window; the count is what went, and the peer gets exactly those bytes.
void CChannelSuite::stalledSendWaitsUntilCancelled() {
    const std::unique_ptr<CCommObject> pChannel = MakeConnectedChannel();
    QVERIFY(pChannel);
    PeerPause(true);
    CWaitWindow window(nullptr, QStringLiteral("Sending"));
    pChannel->SetWaitMonitor(&window);
    CWaitWindowAnswerer answerer;
    const QByteArray block = CountingBytes(kEchoedBytes);

    const int nSent = pChannel->Send(block.constData(), kEchoedBytes);

    QVERIFY(answerer.Clicked());
    QVERIFY(answerer.ShownAfterMs() >= CWaitWindow::kDelayMs);
    QVERIFY2(nSent > 0 && nSent < kEchoedBytes, qPrintable(QString::number(nSent)));
    QCOMPARE(pChannel->SendError(), ECANCELED);
    PeerPause(false);
    QCOMPARE(PeerRead(nSent), block.left(nSent));
    pChannel->SetWaitMonitor(nullptr);
}
