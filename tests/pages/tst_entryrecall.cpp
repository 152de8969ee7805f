#include "support/testmain.h"

#include "pages/entryrecall.h"

namespace {

STypedEntry Entry(const char* pszText) {
    return {pszText, EEntryFormat::Hex, ELineEnd::None};
}

} // namespace

// Up and Down through the recent entries from the entry being typed.
class TestEntryRecall : public QObject {
    Q_OBJECT
private slots:
    // Keys, one a character: "u" older, "d" newer, "r" the user changes the entry; what each
    // shows ("-": nothing new).
    void recall_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("back to the oldest and no further")
            << "uuuu" << QStringList{"new", "mid", "old", "-"};
        QTest::newRow("forward to the typed entry and no further")
            << "uudd d" << QStringList{"new", "mid", "new", "typed", "-"};
        QTest::newRow("down first recalls nothing") << "d" << QStringList{"-"};
        QTest::newRow("a change starts afresh from the newest")
            << "uurud" << QStringList{"new", "mid", "new", "typed"};
    }
    void recall() {
        QFETCH(QString, keys);
        QFETCH(QStringList, shown);
        const std::vector<STypedEntry> entries{Entry("new"), Entry("mid"), Entry("old")};
        CEntryRecall recall;
        QStringList seen;
        for (const QChar key : keys) {
            if (key == u'r') {
                recall.Reset();
                continue;
            }
            if (key == u' ') {
                continue;
            }
            const std::optional<STypedEntry> entry =
                key == u'u' ? recall.Older(entries, Entry("typed")) : recall.Newer();
            seen << (entry ? QString::fromStdString(entry->strText) : QStringLiteral("-"));
        }
        QCOMPARE(seen, shown);
    }

    // The entries are those of the first step: a change of the list meanwhile shows from the
    // next recall on.
    void entriesAreTakenAtTheFirstStep() {
        CEntryRecall recall;
        QCOMPARE(recall.Older({Entry("a")}, Entry("typed"))->strText, std::string("a"));
        QVERIFY(!recall.Older({Entry("b"), Entry("a")}, Entry("typed")));
        QVERIFY(recall.IsRecalling());
        recall.Reset();
        QCOMPARE(recall.Older({Entry("b"), Entry("a")}, Entry("typed"))->strText, std::string("b"));
    }
};

VEXLIN_TEST_MAIN(TestEntryRecall)
#include "tst_entryrecall.moc"
