/*
 * Runs ParseBoundedNumber over a table of texts with the limits 0 and 60000, and checks that it
 * gives either the expected number or no value.
 */
#include "support/testmain.h"

#include "common/boundednumber.h"

// A number typed into a field with a range, such as Split after (0..60000).
class TestBoundedNumber : public QObject {
    Q_OBJECT
private slots:
    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("value"); // -1: refused
        QTest::newRow("zero where zero is allowed") << "0" << qint64{0};
        QTest::newRow("the largest") << "60000" << qint64{60000};
        QTest::newRow("one past the largest") << "60001" << qint64{-1};
        QTest::newRow("ten times the largest") << "600000" << qint64{-1};
        QTest::newRow("spaces around") << " 20 " << qint64{20};
        QTest::newRow("empty") << "" << qint64{-1};
        QTest::newRow("negative") << "-1" << qint64{-1};
        QTest::newRow("a fraction") << "2.5" << qint64{-1};
        // The text is ten times 2^64, so a sum that wrapped at 64 bits would end at 0, which the
        // range allows.
        QTest::newRow("far beyond 64 bits") << "184467440737095516160" << qint64{-1};
    }
    void parse() {
        QFETCH(QString, text);
        QFETCH(qint64, value);
        const std::optional<std::uint64_t> nValue =
            ParseBoundedNumber(text.toStdString(), 0, 60000);
        // The lower limit is 0, so no accepted number is negative and -1 is free to mean refused.
        QCOMPARE(nValue.has_value(), value >= 0);
        if (nValue) {
            QCOMPARE(static_cast<qint64>(*nValue), value);
        }
    }
};

VEXLIN_TEST_MAIN(TestBoundedNumber)
#include "tst_boundednumber.moc"
