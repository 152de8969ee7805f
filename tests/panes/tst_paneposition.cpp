/*
 * Checks the line of text that CPanePosition::Text builds from a selection start, a selection end
 * and a data length, with one run of text for each row of text_data. The end is exclusive, so
 * equal ends give the caret wording and different ends give a byte count.
 */
#include "support/testmain.h"

#include "panes/paneposition.h"

// The position line's text, from the pane's selection in byte indexes.
class TestPanePosition : public QObject {
    Q_OBJECT

private slots:
    void text_data() {
        QTest::addColumn<uint>("selStart");
        QTest::addColumn<uint>("selEnd");
        QTest::addColumn<uint>("length");
        QTest::addColumn<QString>("text");
        QTest::newRow("caret") << 418u << 418u << 1000u << "Caret at 0x1A2 (418)";
        QTest::newRow("caret at the start") << 0u << 0u << 1u << "Caret at 0x0 (0)";
        QTest::newRow("caret behind the last byte") << 16u << 16u << 16u << "Caret at 0x10 (16)";
        QTest::newRow("selection") << 418u << 430u << 1000u << "Selected 12 bytes at 0x1A2 (418)";
        QTest::newRow("one byte") << 255u << 256u << 1000u << "Selected 1 byte at 0xFF (255)";
        QTest::newRow("reversed ends")
            << 430u << 418u << 1000u << "Selected 12 bytes at 0x1A2 (418)";
        // The end 40 lies past the 20 bytes and counts as 20, which leaves 20 - 10 = 10 bytes.
        QTest::newRow("past the bytes: clamped")
            << 10u << 40u << 20u << "Selected 10 bytes at 0xA (10)";
        QTest::newRow("the largest pane")
            << 0u << 0xFFFFFFFFu << 0xFFFFFFFFu << "Selected 4294967295 bytes at 0x0 (0)";
        // Without bytes there is no position to name, while a length of 1 already gives a caret at
        // 0.
        QTest::newRow("no bytes") << 0u << 0u << 0u << "";
    }
    void text() {
        QFETCH(uint, selStart);
        QFETCH(uint, selEnd);
        QFETCH(uint, length);
        QFETCH(QString, text);
        QCOMPARE(CPanePosition::Text(selStart, selEnd, length), text);
    }
};

VEXLIN_TEST_MAIN(TestPanePosition)
#include "tst_paneposition.moc"
