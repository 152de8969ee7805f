/*
 * Checks that the builders of link events fill in the kind, the words, the link line and the time,
 * and that a hub passes an event on with its words and count. A table pairs a deferred call with
 * what its event must hold, and one function runs the rows. Two further tests look at the numbers
 * of a short send and at the way such an event takes through a hub to a listener.
 */
#include "support/testmain.h"

#include "link/linkevents.h"

#include <cerrno>
#include <functional>

// Both types are used as columns below. QtTest keeps row values by metatype, so they have to be
// declared to Qt before addColumn and QFETCH can name them.
Q_DECLARE_METATYPE(ELinkEvent)
Q_DECLARE_METATYPE(std::function<SLinkEvent()>)

// The words of each link event and the link line a check takes to reach the same far end.
class TestLinkEvents : public QObject {
    Q_OBJECT
private slots:
    void wordsAndLinkLine_data() {
        // The row holds a function instead of a finished event, so the event is built between the
        // two clock readings of the test. One built here would carry an earlier time and fail the
        // check.
        QTest::addColumn<std::function<SLinkEvent()>>("make");
        QTest::addColumn<ELinkEvent>("kind");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("link");
        QTest::newRow("connected")
            << std::function([] { return ConnectedEvent("127.0.0.1", 7000); }) << ELinkEvent::Made
            << "Connected to 127.0.0.1:7000"
            << "tcp 127.0.0.1:7000";
        // The two ports part ways: the caller's 40000 goes into the words, the local 7000 into the
        // link line.
        QTest::newRow("accepted") << std::function([] {
            return AcceptedEvent("127.0.0.1", 40000, 7000);
        }) << ELinkEvent::Accepted << "Accepted connection from 127.0.0.1:40000"
                                  << "listen 7000";
        QTest::newRow("serial opened") << std::function([] {
            return SerialOpenedEvent(ELinkEvent::Made, "/dev/ttyS0", "4800,E,7,1");
        }) << ELinkEvent::Made << "Opened /dev/ttyS0 (4800,E,7,1)"
                                       << "serial /dev/ttyS0,4800,E,7,1";
        // The same builder serves a first opening and a reopening. The kind passed in picks the
        // first word, while the form of the link line stays the same.
        QTest::newRow("serial reopened") << std::function([] {
            return SerialOpenedEvent(ELinkEvent::Reopened, "/dev/ttyUSB0", "115200,N,8,1");
        }) << ELinkEvent::Reopened << "Reopened /dev/ttyUSB0 (115200,N,8,1)"
                                         << "serial /dev/ttyUSB0,115200,N,8,1";
        QTest::newRow("UDP with a remote")
            << std::function([] { return UdpOpenedEvent(7001, "127.0.0.1:7000"); })
            << ELinkEvent::Made << "UDP on local port 7001 to 127.0.0.1:7000"
            << "udp 127.0.0.1:7000";
        // The local port shows up in the words alone, so without a remote there is no far end to
        // name and the link line is empty.
        QTest::newRow("UDP without a remote")
            << std::function([] { return UdpOpenedEvent(7001, ""); }) << ELinkEvent::Made
            << "UDP on local port 7001"
            << "";
        QTest::newRow("listening again")
            << std::function([] { return ListeningAgainEvent(7000); }) << ELinkEvent::ListeningAgain
            << "Listening again on port 7000"
            << "";
        QTest::newRow("closed by the peer")
            << std::function([] { return ClosedEvent(ELinkEvent::ClosedByPeer); })
            << ELinkEvent::ClosedByPeer << "Closed by the peer"
            << "";
        QTest::newRow("closed by the user")
            << std::function([] { return ClosedEvent(ELinkEvent::ClosedHere); })
            << ELinkEvent::ClosedHere << "Closed by the user"
            << "";
        QTest::newRow("device gone")
            << std::function([] { return ClosedEvent(ELinkEvent::DeviceGone); })
            << ELinkEvent::DeviceGone << "Device gone"
            << "";
        QTest::newRow("short send")
            << std::function([] { return SendShortEvent(10, 16, ECANCELED); })
            << ELinkEvent::SendShort << "Sent 10 of 16 bytes. The send was cancelled."
            << "";
        QTest::newRow("break") << std::function([] { return BreakSentEvent(); })
                               << ELinkEvent::BreakSent << "Break sent"
                               << "";
        QTest::newRow("DTR raised") << std::function([] { return LineToggledEvent("DTR", true); })
                                    << ELinkEvent::LineToggled << "DTR raised"
                                    << "";
        QTest::newRow("RTS lowered") << std::function([] { return LineToggledEvent("RTS", false); })
                                     << ELinkEvent::LineToggled << "RTS lowered"
                                     << "";
    }
    void wordsAndLinkLine() {
        QFETCH(std::function<SLinkEvent()>, make);
        QFETCH(ELinkEvent, kind);
        QFETCH(QString, what);
        QFETCH(QString, link);
        // Readings before and after the call bracket the event's own time. Both bounds are
        // inclusive because two readings of the clock can be equal.
        const auto before = TrafficClock::now();
        const SLinkEvent event = make();
        QVERIFY(event.kind == kind);
        QCOMPARE(QString::fromStdString(event.strWhat), what);
        QCOMPARE(QString::fromStdString(event.strLink), link);
        QVERIFY(event.at >= before && event.at <= TrafficClock::now());
    }

    void shortSendCarriesCountAndReason() {
        const SLinkEvent event = SendShortEvent(10, 16, EPIPE);
        QCOMPARE(event.nCount, 10u);
        QCOMPARE(event.nTotal, 16u);
        QCOMPARE(event.nReason, EPIPE);
    }

    // The hub hands the whole event on, words and counts included.
    void hubTellsTheWholeEvent() {
        struct CListener : ITrafficListener {
            void OnTraffic(const STrafficChunk& /*chunk*/) override {}
            // Keeps a copy, because the event given to Link below is a temporary that is gone when
            // the checks run.
            void OnLinkEvent(const SLinkEvent& event) override { heard = event; }
            SLinkEvent heard;
        } listener;
        CTrafficHub hub;
        hub.Add(&listener);
        hub.Link(SendShortEvent(3, 4, EPIPE));
        // The expected words come from SendShortText with the same arguments, so this check
        // follows a change of wording. The literal wording is pinned by the "short send" row
        // above.
        QCOMPARE(QString::fromStdString(listener.heard.strWhat),
                 QString::fromStdString(SendShortText(3, 4, EPIPE)));
        QCOMPARE(listener.heard.nCount, 3u);
    }
};

// The class with Q_OBJECT is defined in a source file, so its moc output has to be included after
// the class, as the next line does.
VEXLIN_TEST_MAIN(TestLinkEvents)
#include "tst_linkevents.moc"
