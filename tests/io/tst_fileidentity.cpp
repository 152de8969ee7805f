#include "support/testmain.h"

#include "io/fileidentity.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

class TstFileIdentity : public QObject {
    Q_OBJECT
private slots:
    void namesOfOneFile_data();
    void namesOfOneFile();
    void handleIsKnownByItsFile();
};

void TstFileIdentity::namesOfOneFile_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("one");
    // In the folder: f (a file), sub/ (a folder), hard (a hard link to f), soft (a link to f).
    QTest::newRow("the same name") << "f"
                                   << "f" << true;
    QTest::newRow("through a folder and back") << "sub/../f"
                                               << "f" << true;
    QTest::newRow("a hard link") << "hard"
                                 << "f" << true;
    QTest::newRow("a symbolic link") << "soft"
                                     << "f" << true;
    QTest::newRow("two files") << "f"
                               << "g" << false;
    QTest::newRow("not made yet, two spellings") << "sub/../new"
                                                 << "new" << true;
    QTest::newRow("not made yet, two names") << "new"
                                             << "other" << false;
    QTest::newRow("not made yet, other folders") << "sub/new"
                                                 << "new" << false;
    QTest::newRow("no such folder") << "none/new"
                                    << "none/new" << false;
    QTest::newRow("no path") << ""
                             << "" << false;
}

void TstFileIdentity::namesOfOneFile() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, one);
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("sub")));
    QVERIFY(WriteWholeFile(folder.filePath(QStringLiteral("f")), "f"));
    QVERIFY(WriteWholeFile(folder.filePath(QStringLiteral("g")), "g"));
    QVERIFY(QFile::link(folder.filePath(QStringLiteral("f")), folder.filePath("soft")));
    QVERIFY(::link(QFile::encodeName(folder.filePath("f")).constData(),
                   QFile::encodeName(folder.filePath("hard")).constData()) == 0);
    const auto path = [&folder](const QString& strName) {
        return strName.isEmpty() ? std::string()
                                 : QFile::encodeName(folder.filePath(strName)).toStdString();
    };
    // Never one for an empty path, or one that cannot be known.
    const auto nameOneFile = [](const std::string& strFirst, const std::string& strSecond) {
        const std::optional<SFileIdentity> identity = IdentifyPath(strFirst);
        return identity && identity == IdentifyPath(strSecond);
    };
    QCOMPARE(nameOneFile(path(first), path(second)), one);
    QCOMPARE(nameOneFile(path(second), path(first)), one);
}

void TstFileIdentity::handleIsKnownByItsFile() {
    QTemporaryDir folder;
    const QString strFile = folder.filePath(QStringLiteral("f"));
    QVERIFY(WriteWholeFile(strFile, "f"));
    QFile file(strFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(IdentifyHandle(file.handle()),
             IdentifyPath(QFile::encodeName(folder.filePath("./f")).toStdString()));
    QVERIFY(!IdentifyHandle(-1));
}

VEXLIN_TEST_MAIN(TstFileIdentity)
#include "tst_fileidentity.moc"
