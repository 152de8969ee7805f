/*
 * Checks two things that happen to a typed entry: ReadTypedEntry turns its text, format and line
 * end into bytes or into the line and column of a fault, and CRecentEntries keeps, saves and loads
 * the entries used. The reading tests run from data rows. The store tests set one side against the
 * other: Save against values read by hand, or values written by hand against Load. They share one
 * lasting store and therefore need the clean start made in init.
 */
#include "support/testmain.h"

#include "app/vexlinapp.h"
#include "common/typedentry.h"
#include "pages/recententries.h"
#include "support/programstore.h"

Q_DECLARE_METATYPE(EEntryFormat)
Q_DECLARE_METATYPE(ELineEnd)

namespace {

QByteArray ToBytes(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())};
}

STypedEntry Entry(const char* pszText, EEntryFormat format = EEntryFormat::Hex,
                  ELineEnd lineEnd = ELineEnd::None) {
    return {pszText, format, lineEnd};
}

} // namespace

// Reading a typed entry (the parsers' results with the line end and a readable position) and the
// recent entries kept in the store.
class TestTypedEntry : public QObject, public CCleanStartTest {
    Q_OBJECT

private slots:
    // Qt Test runs this before every test function and every data row. Without it
    // noStoredEntriesReadAsNone could find the entries an earlier test had saved.
    void init() { StartClean(); }
    void cleanup() { StopAnswering(); }

    void readsBytes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<EEntryFormat>("format");
        QTest::addColumn<ELineEnd>("lineEnd");
        QTest::addColumn<QByteArray>("bytes");
        const auto hex = EEntryFormat::Hex;
        const auto text = EEntryFormat::Text;
        QTest::newRow("hex") << "01 03 00 0A" << hex << ELineEnd::None
                             << QByteArray("\x01\x03\x00\x0a", 4);
        // The line end belongs to text: hex entries ignore it.
        QTest::newRow("hex ignores line end")
            << "ff" << hex << ELineEnd::CrLf << QByteArray("\xff");
        QTest::newRow("text, none") << "GET /" << text << ELineEnd::None << QByteArray("GET /");
        QTest::newRow("text, CR") << "AT" << text << ELineEnd::Cr << QByteArray("AT\r");
        QTest::newRow("text, LF") << "AT" << text << ELineEnd::Lf << QByteArray("AT\n");
        QTest::newRow("text, CR LF") << "AT" << text << ELineEnd::CrLf << QByteArray("AT\r\n");
        // The doubled backslashes put typed escapes into the text, not control characters. They
        // decode to CR, LF and a zero byte, and the line end adds one LF: five bytes, with the
        // length given because of the zero.
        QTest::newRow("escapes then line end")
            << "a\\r\\n\\x00" << text << ELineEnd::Lf << QByteArray("a\r\n\0\n", 5);
        QTest::newRow("every line ends alike")
            << "a\nb" << text << ELineEnd::CrLf << QByteArray("a\r\nb\r\n");
        QTest::newRow("lines without a line end break with LF")
            << "a\nb" << text << ELineEnd::None << QByteArray("a\nb");
        // A line end is added even to no text at all, giving two bytes, while the empty hex entry
        // below gives none and is no fault either.
        QTest::newRow("empty text still ends its line")
            << "" << text << ELineEnd::CrLf << QByteArray("\r\n");
        QTest::newRow("empty hex") << "" << hex << ELineEnd::None << QByteArray();
        QTest::newRow("text in UTF-8") << "é" << text << ELineEnd::None << QByteArray("\xc3\xa9");
    }
    void readsBytes() {
        QFETCH(QString, text);
        QFETCH(EEntryFormat, format);
        QFETCH(ELineEnd, lineEnd);
        QFETCH(QByteArray, bytes);
        const SEntryBytes read = ReadTypedEntry(text.toStdString(), format, lineEnd);
        QVERIFY(!read.bad.has_value());
        QCOMPARE(ToBytes(read.bytes), bytes);
    }

    void badInputNamesLineAndColumn_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<EEntryFormat>("format");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("column");
        const auto hex = EEntryFormat::Hex;
        const auto text = EEntryFormat::Text;
        QTest::newRow("hex letter") << "01 0g" << hex << 1 << 5;
        // With a digit missing at the end there is no wrong character to point at, so the position
        // is that of the lone digit, column 4.
        QTest::newRow("hex odd digit at the end") << "01 0" << hex << 1 << 4;
        QTest::newRow("second line") << "01 02\n03 zz" << hex << 2 << 4;
        // Lines and columns count from 1, and columns count characters, not UTF-8 bytes: the two
        // accented letters are four bytes but two columns, the backslash is column 3 and the q
        // that makes the escape invalid column 4.
        QTest::newRow("after wide characters") << "\u00e9\u00e9\\q" << text << 1 << 4;
        QTest::newRow("bad escape on line three") << "a\nb\n\\xZ1" << text << 3 << 3;
    }
    void badInputNamesLineAndColumn() {
        QFETCH(QString, text);
        QFETCH(EEntryFormat, format);
        QFETCH(int, line);
        QFETCH(int, column);
        // A line end must not hide the fault, nor add bytes to bad input.
        const SEntryBytes read = ReadTypedEntry(text.toStdString(), format, ELineEnd::CrLf);
        // QVERIFY leaves the test on failure, so the optional is not dereferenced when it is
        // empty.
        QVERIFY(read.bad.has_value());
        QCOMPARE(read.bad->nLine, line);
        QCOMPARE(read.bad->nColumn, column);
        QVERIFY(read.bytes.empty());
    }

    void recentEntriesNewestFirstWithoutRepeats() {
        CRecentEntries recent;
        recent.Add(Entry("01"));
        recent.Add(Entry("02"));
        // Adding an entry again moves it to the front instead of storing it twice: after this line
        // the list is 01, 02.
        recent.Add(Entry("01"));
        // The same text in another format or with another line end is another entry.
        recent.Add(Entry("01", EEntryFormat::Text));
        recent.Add(Entry("01", EEntryFormat::Text, ELineEnd::Cr));
        QCOMPARE(recent.Entries(), (std::vector<STypedEntry>{
                                       Entry("01", EEntryFormat::Text, ELineEnd::Cr),
                                       Entry("01", EEntryFormat::Text), Entry("01"), Entry("02")}));
    }

    void recentEntriesKeepTheLastTwenty() {
        CRecentEntries recent;
        for (int i = 0; i < 25; ++i) {
            recent.Add(Entry(QByteArray::number(i).constData()));
        }
        QCOMPARE(recent.Entries().size(), CRecentEntries::kMax);
        QCOMPARE(recent.Entries().front(), Entry("24"));
        QCOMPARE(recent.Entries().back(), Entry("5"));
    }

    // Entries beyond 64 KiB of text are neither added nor read back from an older store.
    void recentEntriesLeaveOutLargeOnes() {
        CVexlinApp app;
        app.SetRegistryKey(QStringLiteral("Quorvane Systems"));
        // One byte above the limit, and below it exactly the limit, which is still accepted.
        const std::string large(CRecentEntries::kMaxEntryBytes + 1, 'a');
        const std::string largest(CRecentEntries::kMaxEntryBytes, 'b');
        CRecentEntries recent;
        recent.Add(Entry("01"));
        recent.Add({large, EEntryFormat::Text, ELineEnd::None});
        recent.Add({largest, EEntryFormat::Text, ELineEnd::None});
        QCOMPARE(
            recent.Entries(),
            (std::vector<STypedEntry>{{largest, EEntryFormat::Text, ELineEnd::None}, Entry("01")}));
        {
            // The inner block ends the QSettings object, whose destructor writes pending changes,
            // before Load reads the store.
            QSettings store = ProgramStore();
            store.beginGroup(QStringLiteral("Recent Data"));
            store.setValue("Count", 2);
            store.setValue("Entry 1", QString::fromStdString(large));
            // No format or line end is stored, so they read as hex and none. Leaving out entry 1
            // must not end the loading of those after it.
            store.setValue("Entry 2", "02");
        }
        CRecentEntries loaded;
        loaded.Load(app);
        QCOMPARE(loaded.Entries(), (std::vector<STypedEntry>{Entry("02")}));
    }

    void recentEntriesRoundTripThroughTheStore() {
        CVexlinApp app;
        app.SetRegistryKey(QStringLiteral("Quorvane Systems"));
        CRecentEntries saved;
        saved.Add(Entry("01 02\n03"));
        saved.Add(Entry("GET /\\r\\n", EEntryFormat::Text, ELineEnd::CrLf));
        saved.Add(Entry("x", EEntryFormat::Text, ELineEnd::Lf));
        QVERIFY(saved.Save(app));

        // Reads the raw values under their stored names, since a round trip alone would still pass
        // if Save and Load changed a name together. Numbering starts at 1 with the newest entry,
        // so the first one added is entry 3.
        QSettings store = ProgramStore();
        store.beginGroup(QStringLiteral("Recent Data"));
        QCOMPARE(store.value("Count").toInt(), 3);
        QCOMPARE(store.value("Entry 1").toString(), QStringLiteral("x"));
        QCOMPARE(store.value("Format 1").toString(), QStringLiteral("Text"));
        QCOMPARE(store.value("Line End 1").toString(), QStringLiteral("LF"));
        QCOMPARE(store.value("Line End 2").toString(), QStringLiteral("CR LF"));
        QCOMPARE(store.value("Entry 3").toString(), QStringLiteral("01 02\n03"));
        QCOMPARE(store.value("Format 3").toString(), QStringLiteral("Hex"));

        CRecentEntries loaded;
        loaded.Load(app);
        QCOMPARE(loaded.Entries(), saved.Entries());
    }

    void recentEntriesReadBadValuesAsDefaults() {
        CVexlinApp app;
        app.SetRegistryKey(QStringLiteral("Quorvane Systems"));
        {
            QSettings store = ProgramStore();
            store.beginGroup(QStringLiteral("Recent Data"));
            // A count above the limit is cut to kMax. Entries 2 to 20 have no values and load as
            // empty hex entries, which are kept although they equal each other: one real entry and
            // nineteen empty ones make the twenty.
            store.setValue("Count", 99);
            store.setValue("Entry 1", "ab");
            store.setValue("Format 1", "Binary");
            // Names are matched as written: this one differs from "CR LF" in case and spacing and
            // so reads as no line end, just as the unknown format reads as hex.
            store.setValue("Line End 1", "crlf");
        }
        CRecentEntries loaded;
        loaded.Load(app);
        QCOMPARE(loaded.Entries().size(), CRecentEntries::kMax);
        QCOMPARE(loaded.Entries().front(), Entry("ab"));
        QCOMPARE(loaded.Entries().back(), Entry(""));
    }

    void noStoredEntriesReadAsNone() {
        CVexlinApp app;
        app.SetRegistryKey(QStringLiteral("Quorvane Systems"));
        CRecentEntries loaded;
        loaded.Load(app);
        QVERIFY(loaded.Entries().empty());
    }
};

VEXLIN_TEST_MAIN(TestTypedEntry)
#include "tst_typedentry.moc"
