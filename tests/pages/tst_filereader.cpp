#include "support/testmain.h"

#include "common/bytebuffer.h"
#include "pages/filereader.h"
#include "support/testbytes.h"
#include "support/testfiles.h"

#include <QTemporaryDir>

#include <sys/stat.h>

Q_DECLARE_METATYPE(EFileRead)

class TestFileReader : public QObject {
    Q_OBJECT

private slots:
    // A file is given by its contents, or by a name: "<missing>", "<fifo>", "<dir>", or an
    // absolute path of the system.
    void Read_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<uint>("limit");
        QTest::addColumn<EFileRead>("result");
        QTest::addColumn<QByteArray>("bytes");

        QByteArray big(3 * 1024 * 1024 + 17, '\0');
        for (qsizetype i = 0; i < big.size(); ++i) {
            big[i] = static_cast<char>(i % 251);
        }
        const QByteArray all = QByteArray("\x00\x01\r\n\xFF", 5);
        QTest::newRow("small") << "" << all << 100u << EFileRead::Read << all;
        QTest::newRow("empty") << "" << QByteArray() << 100u << EFileRead::Read << QByteArray();
        QTest::newRow("several blocks") << "" << big << 0xFFFFFFFFu << EFileRead::Read << big;
        QTest::newRow("exactly the limit") << "" << all << 5u << EFileRead::Read << all;
        QTest::newRow("one byte over the limit")
            << "" << all << 4u << EFileRead::TooLarge << QByteArray();
        QTest::newRow("missing file")
            << "<missing>" << QByteArray() << 100u << EFileRead::Read << QByteArray();
        QTest::newRow("pipe") << "<fifo>" << QByteArray() << 100u << EFileRead::Read
                              << QByteArray();
        QTest::newRow("directory")
            << "<dir>" << QByteArray() << 100u << EFileRead::Read << QByteArray();
        QTest::newRow("endless device")
            << "/dev/zero" << QByteArray() << 100u << EFileRead::Read << QByteArray();
        // A file whose size says 0 but that holds more: reading goes by what is there, and the
        // limit still holds.
        QTest::newRow("more than its size says, over the limit")
            << "/proc/self/maps" << QByteArray() << 10u << EFileRead::TooLarge << QByteArray();
    }
    void Read() {
        QFETCH(QString, file);
        QFETCH(QByteArray, contents);
        QFETCH(uint, limit);
        QFETCH(EFileRead, result);
        QFETCH(QByteArray, bytes);

        QTemporaryDir dir;
        QString path = file;
        if (file.isEmpty()) {
            path = dir.filePath(QStringLiteral("data.bin"));
            QVERIFY(WriteWholeFile(path, contents));
        } else if (file == QStringLiteral("<missing>")) {
            path = dir.filePath(QStringLiteral("none.bin"));
        } else if (file == QStringLiteral("<fifo>")) {
            path = dir.filePath(QStringLiteral("fifo"));
            QCOMPARE(mkfifo(path.toLocal8Bit().constData(), 0600), 0);
        } else if (file == QStringLiteral("<dir>")) {
            path = dir.path();
        }
        CByteBuffer buffer;
        QCOMPARE(ReadFileBytes(path, limit, &buffer), result);
        QCOMPARE(BufferBytes(&buffer), bytes);
    }

    // What the system shows as an empty file may still hold bytes; they are all read.
    void ReadsPastASizeOfZero() {
        CByteBuffer buffer;
        QCOMPARE(ReadFileBytes(QStringLiteral("/proc/self/maps"), 0xFFFFFFFFu, &buffer),
                 EFileRead::Read);
        QVERIFY(buffer.GetLength() > 0);
    }
};

VEXLIN_TEST_MAIN(TestFileReader)
#include "tst_filereader.moc"
