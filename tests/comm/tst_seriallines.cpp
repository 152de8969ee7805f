/*
 * Drives a CSerialLineControl against fakes that count reads, record calls and hold the line
 * levels a test sets. What a call does by itself is checked straight after it, before the event
 * loop runs; what the control does later is awaited with a QTRY macro or a signal spy. The
 * 20-second timeouts only limit a failing wait, while minimum durations are measured by a clock
 * started before the action. That something does not happen is shown by a marker, a second port
 * whose activity proves that enough time went by.
 */
#include "support/testmain.h"

#include "comm/seriallines.h"
#include "support/fakemodemlines.h"

#include <QElapsedTimer>
#include <QSignalSpy>

Q_DECLARE_METATYPE(std::optional<SModemLines>)

// The window's work on the serial link's modem lines, against lines that only remember.
class TestSerialLines : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs a slot named with _data first, then calls its namesake once per row.
    void text_data();
    void text();
    void readsAtAttachThenAtMostTenTimesASecond();
    void tellsOfChangedInputs();
    void detachedReadsNothing();
    void noModemLinesOffersOnlyABreak();
    void toggles_data();
    void toggles();
    void refusedToggleShowsTheLineAsItIs();
    void breakLastsAQuarterSecond();
    void detachEndsABreak();
};

void TestSerialLines::text_data() {
    QTest::addColumn<std::optional<SModemLines>>("lines");
    QTest::addColumn<QString>("text");
    // The first two values never show in the text. Here and in the next row they are the opposite
    // of the four inputs, so text built from the wrong field would fail.
    QTest::newRow("all high") << std::optional(SModemLines{false, false, true, true, true, true})
                              << "CTS DSR DCD RI";
    QTest::newRow("all low") << std::optional(SModemLines{true, true, false, false, false, false})
                             << "- - - -";
    QTest::newRow("CTS and DCD") << std::optional(
                                        SModemLines{false, false, true, false, true, false})
                                 << "CTS - DCD -";
    QTest::newRow("ring only") << std::optional(SModemLines{true, false, false, false, false, true})
                               << "- - - RI";
    // An empty optional must read differently from four low inputs, which give dashes.
    QTest::newRow("no lines") << std::optional<SModemLines>() << "lines: n/a";
}

void TestSerialLines::text() {
    QFETCH(std::optional<SModemLines>, lines);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(ModemLinesText(lines)), text);

    CFakeModemLines fake;
    fake.m_lines = lines;
    CSerialLineControl control;
    QCOMPARE(control.Text(), QString());
    control.Attach(&fake);
    // No event loop has run since Attach, so this text can only come from the read made inside it.
    QCOMPARE(control.Text(), text);
    control.Detach();
    QCOMPARE(control.Text(), QString());
}

void TestSerialLines::readsAtAttachThenAtMostTenTimesASecond() {
    CFakeModemLines fake;
    CSerialLineControl control;
    QElapsedTimer clock;
    clock.start();
    control.Attach(&fake);
    QCOMPARE(fake.m_nReads, 1);
    QTRY_VERIFY_WITH_TIMEOUT(fake.m_nReads >= 4, 20000);
    // Three intervals lie between the first read and the fourth.
    QVERIFY2(clock.elapsed() >= 3 * CSerialLineControl::kPollIntervalMs,
             qPrintable(QString::number(clock.elapsed())));
}

void TestSerialLines::tellsOfChangedInputs() {
    CFakeModemLines fake;
    CSerialLineControl control;
    control.Attach(&fake);
    QCOMPARE(control.Text(), QStringLiteral("- - - -"));
    // Created after Attach, so the spy sees only what the later change causes.
    QSignalSpy changed(&control, &CSerialLineControl::Changed);
    fake.m_lines->bDsr = true;
    fake.m_lines->bRi = true;
    QVERIFY(changed.wait(20000));
    QCOMPARE(control.Text(), QStringLiteral("- DSR - RI"));
}

void TestSerialLines::detachedReadsNothing() {
    CFakeModemLines first;
    CSerialLineControl control;
    control.Attach(&first);
    control.Detach();
    QVERIFY(control.Text().isEmpty());
    QVERIFY(!control.CanToggleDtr());
    QVERIFY(!control.CanSendBreak());
    // Taken after Detach, so that any further read of the first port shows as a difference.
    const int nReads = first.m_nReads;

    // A second port read twice by the same control marks that the first had time to be read.
    CFakeModemLines second;
    control.Attach(&second);
    // Attach makes the first read, so the third means two timed ones have followed.
    QTRY_VERIFY_WITH_TIMEOUT(second.m_nReads >= 3, 20000);
    QCOMPARE(first.m_nReads, nReads);
}

void TestSerialLines::noModemLinesOffersOnlyABreak() {
    CFakeModemLines noLines;
    noLines.m_lines.reset();
    CSerialLineControl control;
    control.Attach(&noLines);
    QCOMPARE(control.Text(), QStringLiteral("lines: n/a"));
    QVERIFY(!control.CanToggleDtr());
    QVERIFY(!control.CanToggleRts());
    QVERIFY(control.CanSendBreak());
    // The negation asks whether the optional is empty, not whether the level is low: a returned
    // false would fail here.
    QVERIFY(!control.ToggleDtr());
    QVERIFY(!control.ToggleRts());
    QVERIFY(noLines.m_calls.isEmpty());

    // Such a port is not asked again: another one, read meanwhile, is the marker.
    CFakeModemLines marker;
    // A control of its own is needed, as attaching the marker to the first one would take it off
    // the port under test.
    CSerialLineControl markerControl;
    markerControl.Attach(&marker);
    QTRY_VERIFY_WITH_TIMEOUT(marker.m_nReads >= 3, 20000);
    QCOMPARE(noLines.m_nReads, 1);
}

// "high" is the level before the toggle and the digit in "calls" the level asked for, so a high
// DTR expects "DTR 0". With ownsRts set, RTS expects no call at all, while DTR still toggles.
void TestSerialLines::toggles_data() {
    QTest::addColumn<bool>("ownsRts");
    QTest::addColumn<bool>("dtr"); // the toggle's line
    QTest::addColumn<bool>("high");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("DTR high") << false << true << true << QStringList{"DTR 0"};
    QTest::newRow("DTR low") << false << true << false << QStringList{"DTR 1"};
    QTest::newRow("RTS high") << false << false << true << QStringList{"RTS 0"};
    QTest::newRow("RTS low") << false << false << false << QStringList{"RTS 1"};
    QTest::newRow("RTS under RTS/CTS") << true << false << true << QStringList{};
    QTest::newRow("DTR under RTS/CTS") << true << true << true << QStringList{"DTR 0"};
}

void TestSerialLines::toggles() {
    QFETCH(bool, ownsRts);
    QFETCH(bool, dtr);
    QFETCH(bool, high);
    QFETCH(QStringList, calls);
    CFakeModemLines fake;
    fake.m_bOwnsRts = ownsRts;
    (dtr ? fake.m_lines->bDtr : fake.m_lines->bRts) = high;
    CSerialLineControl control;
    control.Attach(&fake);
    QVERIFY(control.CanToggleDtr());
    QCOMPARE(control.CanToggleRts(), !ownsRts);

    const std::optional<bool> level = dtr ? control.ToggleDtr() : control.ToggleRts();

    QCOMPARE(fake.m_calls, calls);
    // The result is the new level: a high line gives false, and a toggle that is not allowed gives
    // an empty optional.
    QCOMPARE(level, calls.isEmpty() ? std::nullopt : std::optional<bool>(!high));
    if (!calls.isEmpty()) {
        // Toggling back restores the line.
        dtr ? control.ToggleDtr() : control.ToggleRts();
        QCOMPARE(fake.m_calls.size(), 2);
        QCOMPARE(dtr ? fake.m_lines->bDtr : fake.m_lines->bRts, high);
    }
}

void TestSerialLines::refusedToggleShowsTheLineAsItIs() {
    CFakeModemLines fake;
    fake.m_bRefuse = true;
    CSerialLineControl control;
    control.Attach(&fake);
    const int nReads = fake.m_nReads;
    QCOMPARE(control.ToggleDtr(), std::nullopt);
    // A control that remembered its own request would now take DTR for low and ask for "DTR 1".
    QCOMPARE(control.ToggleDtr(), std::nullopt);
    // Each try asks the port afresh and tries the opposite of what it reports.
    QCOMPARE(fake.m_calls, (QStringList{"DTR 0", "DTR 0"}));
    // One read per try; no timed read can slip in between, because the event loop does not run
    // here.
    QCOMPARE(fake.m_nReads, nReads + 2);
    QVERIFY(fake.m_lines->bDtr);
}

void TestSerialLines::breakLastsAQuarterSecond() {
    CFakeModemLines fake;
    CSerialLineControl control;
    control.Attach(&fake);
    QSignalSpy changed(&control, &CSerialLineControl::Changed);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(control.SendBreak());
    QCOMPARE(fake.m_calls, QStringList{"break 1"});
    QVERIFY(!control.CanSendBreak());
    // The signal comes from within SendBreak, so a window can disable its break command at once.
    QCOMPARE(changed.count(), 1);
    QVERIFY(!control.SendBreak()); // one break at a time
    QCOMPARE(fake.m_calls, QStringList{"break 1"});

    QTRY_COMPARE_WITH_TIMEOUT(fake.m_calls, (QStringList{"break 1", "break 0"}), 20000);
    QVERIFY2(clock.elapsed() >= CSerialLineControl::kBreakMs,
             qPrintable(QString::number(clock.elapsed())));
    QVERIFY(control.CanSendBreak());
}

void TestSerialLines::detachEndsABreak() {
    CFakeModemLines fake;
    CSerialLineControl control;
    control.Attach(&fake);
    control.SendBreak();
    control.Detach();
    // Checked before the event loop runs, so Detach itself must have ended the break, not a timer.
    QCOMPARE(fake.m_calls, (QStringList{"break 1", "break 0"}));

    // Nothing ends it a second time: another control's whole break is the marker.
    CFakeModemLines marker;
    CSerialLineControl markerControl;
    markerControl.Attach(&marker);
    // This break starts after the first one did, so by the time it ends, a timer left over from
    // the first would have fired too.
    markerControl.SendBreak();
    QTRY_COMPARE_WITH_TIMEOUT(marker.m_calls.size(), 2, 20000);
    QCOMPARE(fake.m_calls.size(), 2);
}

VEXLIN_TEST_MAIN(TestSerialLines)
#include "tst_seriallines.moc"
