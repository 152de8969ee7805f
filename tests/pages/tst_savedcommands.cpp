#include "support/testmain.h"

#include "pages/savedcommands.h"
#include "support/programstore.h"
#include "support/settingsapp.h"

#include <QSettings>

Q_DECLARE_METATYPE(EEntryFormat)

// The saved commands in section "Commands" of the store, and the bytes each sends.
class TestSavedCommands : public QObject {
    Q_OBJECT
private slots:
    void init() { ProgramStore().clear(); }

    void savedThenLoaded() {
        CSettingsApp app;
        const std::vector<SSavedCommand> commands{{"Poll", EEntryFormat::Hex, "01 03 00 00"},
                                                  {"Hello \u00e4", EEntryFormat::Text, "hi\\r\\n"}};
        QVERIFY(SaveSavedCommands(app, commands));
        QSettings store = ProgramStore();
        store.beginGroup(QStringLiteral("Commands"));
        QCOMPARE(store.value("Count").toInt(), 2);
        QCOMPARE(store.value("Name 1").toString(), QStringLiteral("Poll"));
        QCOMPARE(store.value("Format 1").toString(), QStringLiteral("Hex"));
        QCOMPARE(store.value("Bytes 1").toString(), QStringLiteral("01 03 00 00"));
        QCOMPARE(store.value("Format 2").toString(), QStringLiteral("Text"));
        QVERIFY(LoadSavedCommands(app) == commands);
    }

    void loadedAsStored_data() {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<int>("count");
        QTest::addColumn<EEntryFormat>("firstFormat");
        QTest::newRow("nothing stored") << QVariantMap{} << 0 << EEntryFormat::Hex;
        QTest::newRow("a count beyond twelve")
            << QVariantMap{{"Count", 40}, {"Name 1", "a"}, {"Format 1", "Text"}} << 12
            << EEntryFormat::Text;
        QTest::newRow("a negative count") << QVariantMap{{"Count", -3}} << 0 << EEntryFormat::Hex;
        QTest::newRow("an unknown format")
            << QVariantMap{{"Count", 1}, {"Format 1", "Binary"}} << 1 << EEntryFormat::Hex;
    }
    void loadedAsStored() {
        QFETCH(QVariantMap, stored);
        QFETCH(int, count);
        QFETCH(EEntryFormat, firstFormat);
        {
            QSettings store = ProgramStore();
            store.beginGroup(QStringLiteral("Commands"));
            for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
                store.setValue(it.key(), it.value());
            }
        }
        const CSettingsApp app;
        const std::vector<SSavedCommand> commands = LoadSavedCommands(app);
        QCOMPARE(static_cast<int>(commands.size()), count);
        if (!commands.empty()) {
            QVERIFY(commands.front().format == firstFormat);
        }
    }

    // A command's bytes are its text in its format, with no line end.
    void bytes_data() {
        QTest::addColumn<EEntryFormat>("format");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes"); // empty with a bad text
        QTest::newRow("hex") << EEntryFormat::Hex << "01 0x02,ff" << QByteArray("\x01\x02\xff");
        QTest::newRow("text with escapes") << EEntryFormat::Text << "ok\\r\\n"
                                           << QByteArray("ok\r\n");
        QTest::newRow("bad hex") << EEntryFormat::Hex << "01 2" << QByteArray();
    }
    void bytes() {
        QFETCH(EEntryFormat, format);
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        const SEntryBytes read = CommandBytes({"name", format, text.toStdString()});
        QCOMPARE(read.bad.has_value(), bytes.isEmpty());
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(read.bytes.data()),
                            static_cast<qsizetype>(read.bytes.size())),
                 bytes);
    }
};

VEXLIN_TEST_MAIN(TestSavedCommands)
#include "tst_savedcommands.moc"
