/*
 * Checks how a path is matched to the files that roles already hold. Each row builds a fresh
 * temporary folder, takes three claims in it by ClaimedIdentity, then asks two things of the row's
 * path: whether it has an identity at all, and which role FindClaim reports for it. Matching goes
 * by the file reached, not by spelling, so a link and a detour through a folder find the same
 * holder.
 */
#include "support/testmain.h"

#include "link/fileclaims.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

Q_DECLARE_METATYPE(EFileRole)

class TestFileClaims : public QObject {
    Q_OBJECT

private slots:
    // Names in the folder: f (a file), soft (a link to f), pipe, sub/ (a folder). The first
    // claim is on f, the second on new (a file not made yet).
    void ClaimOfAPath_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("known"); // whether the path gives a claim of its own
        QTest::addColumn<EFileRole>("holder");
        QTest::newRow("the file") << "f" << true << EFileRole::ReceiveLog;
        QTest::newRow("the file by a link") << "soft" << true << EFileRole::ReceiveLog;
        QTest::newRow("through a folder and back") << "sub/../f" << true << EFileRole::ReceiveLog;
        QTest::newRow("a file not made yet") << "./new" << true << EFileRole::Report;
        // This path has an identity that no claim shares, so known is true while the holder is
        // None. The rows below get None without having an identity.
        QTest::newRow("another file not made yet") << "other" << true << EFileRole::None;
        QTest::newRow("a pipe") << "pipe" << false << EFileRole::None;
        QTest::newRow("a folder") << "sub" << false << EFileRole::None;
        QTest::newRow("a device") << "/dev/null" << false << EFileRole::None;
        // A file below a file: what it would be cannot be known.
        QTest::newRow("below a file") << "f/new" << false << EFileRole::None;
        QTest::newRow("no path") << "" << false << EFileRole::None;
    }
    void ClaimOfAPath() {
        QFETCH(QString, path);
        QFETCH(bool, known);
        QFETCH(EFileRole, holder);
        QTemporaryDir dir;
        QVERIFY(WriteWholeFile(dir.filePath(QStringLiteral("f")), "f"));
        QVERIFY(
            QFile::link(dir.filePath(QStringLiteral("f")), dir.filePath(QStringLiteral("soft"))));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        QCOMPARE(
            ::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe"))).constData(), 0600), 0);
        const auto name = [&dir](const QString& strName) {
            // An empty or absolute path goes on as it stands. Joined to dir, the empty one would
            // name the folder itself and "no path" would not be tested.
            return strName.isEmpty() || strName.startsWith(QLatin1Char('/'))
                       ? strName.toStdString()
                       : QFile::encodeName(dir.filePath(strName)).toStdString();
        };
        std::vector<SFileClaim> claims;
        // SendFile claims f a second time, with the same identity as ReceiveLog. The rows for f
        // expect ReceiveLog, the earlier entry, so the order of this list matters.
        for (const auto& [role, strName] : {std::pair{EFileRole::ReceiveLog, QStringLiteral("f")},
                                            std::pair{EFileRole::Report, QStringLiteral("new")},
                                            std::pair{EFileRole::SendFile, QStringLiteral("f")}}) {
            const std::optional<SFileIdentity> identity = ClaimedIdentity(name(strName));
            QVERIFY(identity);
            claims.push_back({role, *identity});
        }
        QCOMPARE(ClaimedIdentity(name(path)).has_value(), known);
        QCOMPARE(FindClaim(claims, name(path)), holder);
    }
};

VEXLIN_TEST_MAIN(TestFileClaims)
#include "tst_fileclaims.moc"
