/*
 * Reads rules files through ReadRulesFile and compares what comes back as plain text. The reader
 * returns either the rules or an error message, and Describe turns both into a list of strings, so
 * one comparison serves success and failure alike. Short cases stand in tables of rows; the column
 * of a pattern error, the bytes of a reply file and the pipe have tests of their own. The tests
 * share one temporary folder, so a name one of them expects to be missing must not be created by
 * another.
 */
#include "support/testmain.h"

#include "respond/rules.h"
#include "support/testfiles.h"

#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// What the rules are: "on 1: 2 steps" a rule, one line each; or the error as it is told.
QStringList Describe(const std::variant<SRules, QString>& read) {
    // An error becomes a list of one string. Past this branch the variant must hold rules, so the
    // std::get below cannot throw.
    if (const auto* pError = std::get_if<QString>(&read)) {
        return {*pError};
    }
    QStringList rules;
    for (const SRule& rule : std::get<SRules>(read).rules) {
        rules << QStringLiteral("on %1: %2 steps").arg(rule.nLine).arg(rule.steps.size());
    }
    return rules;
}

} // namespace

// Reading rules files: their lines, the errors with line and column, and the files they name.
class TestRules : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function and each table row; when the folder could not be made, the
    // test body is not run.
    void init() { QVERIFY(m_dir.isValid()); }

    void rulesFiles_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("read"); // %F: the file's path
        QTest::newRow("a rule and its reply")
            << QByteArray("on-hex 01\nreply-hex 02\n") << QStringList{"on 1: 1 steps"};
        // Comments and blank lines yield no rule but still count as lines, hence the rules on 3
        // and 7. The first rule's three steps are reply, delay, reply: a delay is a step of its
        // own.
        QTest::newRow("blanks, comments, delays, a rule without reply, CR LF")
            << QByteArray("# a device\r\n\r\n  on-text a\r\n  reply-text b\r\n  delay 10\r\n"
                          "  reply-text c\r\non-regex x+\r\n")
            << QStringList{"on 3: 3 steps", "on 7: 0 steps"};
        QTest::newRow("a reply before any rule")
            << QByteArray("# nothing yet\nreply-hex 01\n")
            << QStringList{"%F:2:1: reply-hex before the first on- line"};
        // Columns count from 1 and include the indent: two blanks put answer-hex at column 3.
        QTest::newRow("an unknown line")
            << QByteArray("on-hex 01\n  answer-hex 02\n")
            << QStringList{"%F:2:3: unknown line \"answer-hex\" (on-hex, on-text, on-regex, "
                           "reply-hex, reply-text, reply-file, delay)"};
        // The column is that of the value, not of the keyword: "delay " takes six characters, so
        // "soon" starts at 7.
        QTest::newRow("a delay that is no number")
            << QByteArray("on-hex 01\ndelay soon\n")
            << QStringList{"%F:2:7: delay needs milliseconds from 0 to 3600000, not \"soon\""};
        QTest::newRow("a delay beyond an hour")
            << QByteArray("on-hex 01\ndelay 3600001\n")
            << QStringList{"%F:2:7: delay needs milliseconds from 0 to 3600000, not \"3600001\""};
        QTest::newRow("no rule at all") << QByteArray("# on-hex 01\n\n")
                                        << QStringList{"%F:2:1: no rule: a rule begins with "
                                                       "on-hex, on-text or on-regex"};
        QTest::newRow("an empty file")
            << QByteArray()
            << QStringList{"%F:1:1: no rule: a rule begins with on-hex, on-text or on-regex"};
        QTest::newRow("a reply file that is not there")
            << QByteArray("on-hex 01\nreply-file missing.bin\n")
            << QStringList{"%F:2:12: cannot read missing.bin: No such file or directory"};
        QTest::newRow("a reply file that is a folder")
            << QByteArray("on-hex 01\nreply-file .\n")
            << QStringList{"%F:2:12: cannot read .: Is a directory"};
        // The line is eleven characters long with its trailing blank, so column 12 lies just past
        // its end, where the name would start.
        QTest::newRow("a reply file without a name")
            << QByteArray("on-hex 01\nreply-file \n")
            << QStringList{"%F:2:12: reply-file needs a file name"};
    }
    void rulesFiles() {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, read);
        const QString strPath = m_dir.filePath(QStringLiteral("rules.txt"));
        QVERIFY(WriteWholeFile(strPath, text));
        // Rows write %F because the path is known only at run time; it is filled in before
        // comparing.
        read.replaceInStrings(QStringLiteral("%F"), strPath);
        QCOMPARE(Describe(ReadRulesFile(strPath, std::nullopt)), read);
    }

    // A pattern that cannot be read is placed by the column where it stops being readable.
    void patternErrorNamesItsColumn() {
        const QString strPath = m_dir.filePath(QStringLiteral("rules.txt"));
        QVERIFY(WriteWholeFile(strPath, "on-text ok\nreply-text fine\non-hex 01 zz\n"));
        const QStringList read = Describe(ReadRulesFile(strPath, std::nullopt));
        // Checked first, because at(0) needs an element; a failed QCOMPARE leaves the function.
        QCOMPARE(read.size(), 1);
        // Only the place is compared, which leaves the wording of the pattern error free to
        // change.
        QVERIFY2(read.at(0).startsWith(strPath + QStringLiteral(":3:11: ")),
                 qPrintable(read.at(0)));
    }

    void replyFileIsReadRelativeToTheRulesFile() {
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("device/data")));
        const QString strReply = m_dir.filePath(QStringLiteral("device/data/reply.bin"));
        // The length is given because the data begins with a zero byte, which would otherwise end
        // it at once: four bytes and the six of " reply" make 10.
        const QByteArray reply("\x00\x01\xfe\xff reply", 10);
        QVERIFY(WriteWholeFile(strReply, reply));
        const QString strRules = m_dir.filePath(QStringLiteral("device/rules.txt"));
        QVERIFY(WriteWholeFile(strRules, "on-text get\nreply-file data/reply.bin\n"));

        const std::variant<SRules, QString> read = ReadRulesFile(strRules, std::nullopt);
        QCOMPARE(Describe(read), QStringList{"on 1: 1 steps"});
        const SRules& rules = std::get<SRules>(read);
        // The rules file says data/reply.bin, but the list holds the path joined to the rules
        // file's folder.
        QCOMPARE(rules.replyFiles,
                 QStringList{QDir(m_dir.path()).filePath("device/data/reply.bin")});
        // A step is a variant, and std::get throws if this one is not a CPattern. Building it must
        // give the file's bytes unchanged.
        const std::variant<QByteArray, QString> built =
            std::get<CPattern>(rules.rules.at(0).steps.at(0)).Build({});
        QCOMPARE(std::get<QByteArray>(built), reply);
    }

    void rulesFileThatCannotBeRead_data() {
        QTest::addColumn<QString>("name"); // in the test's folder
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "none.txt"
                                 << "No such file or directory";
        QTest::newRow("a folder") << "."
                                  << "Is a directory";
    }
    void rulesFileThatCannotBeRead() {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        const QString strPath = m_dir.filePath(name);
        // These errors carry no line or column, unlike those about a file's contents.
        QCOMPARE(Describe(ReadRulesFile(strPath, std::nullopt)),
                 QStringList{QStringLiteral("cannot read %1: %2").arg(strPath, reason)});
    }

    // A pipe is read only when the caller gives its writer time; the window gives none.
    void pipeIsReadOnlyWithAWait() {
        const QString strPath = m_dir.filePath(QStringLiteral("fifo"));
        QVERIFY(::mkfifo(QFile::encodeName(strPath).constData(), 0600) == 0);
        QCOMPARE(
            Describe(ReadRulesFile(strPath, std::nullopt)),
            QStringList{QStringLiteral("cannot read %1: it is not a regular file").arg(strPath)});
        // No writer ever opens the pipe, so the wait has to run out; the 50 passed is
        // milliseconds, told as 0.05 s.
        QCOMPARE(Describe(ReadRulesFile(strPath, 50)),
                 QStringList{
                     QStringLiteral("cannot read %1: nothing to read within 0.05 s").arg(strPath)});
    }

private:
    QTemporaryDir m_dir;
};

VEXLIN_TEST_MAIN(TestRules)
#include "tst_rules.moc"
