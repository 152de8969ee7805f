#include "support/testmain.h"

#include "pages/rxwindow.h"

// The "Keep last" entry and the text beside it, without widgets.
class TestRxWindow : public QObject {
    Q_OBJECT

private slots:
    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("bytes"); // -1: refused
        QTest::newRow("the default") << "500" << qint64{500};
        QTest::newRow("the smallest") << "1" << qint64{1};
        QTest::newRow("the largest") << "268435456" << qint64{268435456};
        QTest::newRow("spaces around") << "  5120 " << qint64{5120};
        // Read as decimal despite the zeros: an octal reading would give 34.
        QTest::newRow("leading zeros") << "0042" << qint64{42};
        QTest::newRow("empty") << "" << qint64{-1};
        QTest::newRow("only spaces") << "   " << qint64{-1};
        QTest::newRow("zero") << "0" << qint64{-1};
        QTest::newRow("one past the largest") << "268435457" << qint64{-1};
        // Must be refused, not wrapped or clamped into the accepted range.
        QTest::newRow("far beyond 64 bits") << "99999999999999999999999" << qint64{-1};
        QTest::newRow("negative") << "-5" << qint64{-1};
        QTest::newRow("a plus sign") << "+5" << qint64{-1};
        QTest::newRow("not a number") << "abc" << qint64{-1};
        QTest::newRow("digits then letters") << "12x" << qint64{-1};
        QTest::newRow("a space inside") << "1 000" << qint64{-1};
        // A parser that detects the base would read 256, which is in range.
        QTest::newRow("hex") << "0x100" << qint64{-1};
    }
    void parse() {
        QFETCH(QString, text);
        QFETCH(qint64, bytes);
        const std::optional<std::uint32_t> nBytes = ParseRxViewBytes(text.toStdString());
        // The sign alone separates the cases, since zero is itself refused and the smallest
        // accepted count is 1.
        QCOMPARE(nBytes.has_value(), bytes >= 0);
        if (nBytes) {
            QCOMPARE(qint64{*nBytes}, bytes);
        }
    }

    void describe_data() {
        QTest::addColumn<qulonglong>("held");
        QTest::addColumn<qulonglong>("received");
        QTest::addColumn<QString>("text");
        // Equal totals mean nothing was dropped, so the text is empty.
        QTest::newRow("all kept") << 40ull << 40ull << "";
        QTest::newRow("nothing yet") << 0ull << 0ull << "";
        QTest::newRow("the last 500") << 500ull << 5120ull << "last 500 of 5120 bytes";
        // Cut to 32 bits, the total would read 705032704.
        QTest::newRow("beyond 32 bits")
            << 500ull << 5000000000ull << "last 500 of 5000000000 bytes";
    }
    void describe() {
        QFETCH(qulonglong, held);
        QFETCH(qulonglong, received);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(DescribeRxWindow(held, received)), text);
    }

    void describeShortfall_data() {
        QTest::addColumn<qulonglong>("held");
        QTest::addColumn<qulonglong>("received");
        QTest::addColumn<QString>("text");
        QTest::newRow("all kept") << 768ull << 768ull << "";
        QTest::newRow("nothing yet") << 0ull << 0ull << "";
        QTest::newRow("the last 500") << 500ull << 768ull
                                      << "The receive pane keeps the last 500 of 768 bytes "
                                         "received; Keep last sets how many.";
        QTest::newRow("none kept") << 0ull << 5000000000ull
                                   << "The receive pane keeps the last 0 of 5000000000 bytes "
                                      "received; Keep last sets how many.";
    }
    void describeShortfall() {
        QFETCH(qulonglong, held);
        QFETCH(qulonglong, received);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(DescribeRxShortfall(held, received)), text);
    }
};

VEXLIN_TEST_MAIN(TestRxWindow)
#include "tst_rxwindow.moc"
