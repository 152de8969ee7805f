/*
 * Checks that string and integer settings written through CProfile or CWinApp come back unchanged,
 * that missing or unusable ones yield the caller's default, and that a refused write is reported
 * by its return value and error number. The tests share one file on disk, StorePath(), which
 * init() deletes before each of them. Guard objects block that file or its folder for the length
 * of a scope and undo this in their destructors. Many checks read through a second CProfile, so
 * the value cannot come from the memory of the object that wrote it.
 */
#include "support/testmain.h"

#include "platform/profile.h"
#include "platform/winapp.h"
#include "support/normaluser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <optional>

#include <sys/resource.h>

namespace {

const QString kCompany = QStringLiteral("Quorvane Systems");
const QString kSection = QStringLiteral("App Info");

// The company is the folder and the program the file: with ~/.config as the config location this
// gives ~/.config/Quorvane Systems/Vexlin.conf.
QString StorePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Quorvane Systems/Vexlin.conf");
}

// Puts a folder where the store's file belongs, so that it can be neither read nor written
// (file permissions would not stop root, which runs the CI).
class CBlockedStore {
public:
    CBlockedStore() {
        // The file has to go first, since mkpath() cannot make a folder where a file of that name
        // stands.
        QFile::remove(StorePath());
        QDir().mkpath(StorePath());
    }
    // rmdir() removes only an empty folder and leaves the parent folder in place, ready for later
    // writes.
    ~CBlockedStore() { QDir().rmdir(StorePath()); }
    // A copy's destructor would lift the block while the first guard still counts on it, so the
    // guards cannot be copied.
    CBlockedStore(const CBlockedStore&) = delete;
    CBlockedStore& operator=(const CBlockedStore&) = delete;
};

// Puts a file where the store's folder belongs, which stops root too.
class CBlockedFolder {
public:
    CBlockedFolder() {
        // The folder goes with everything in it, because a file cannot be created at a path that a
        // folder holds.
        QDir(Folder()).removeRecursively();
        QFile file(Folder());
        (void)file.open(QIODevice::WriteOnly);
    }
    // Afterwards neither file nor folder exists, so the next write has to create the folder again.
    ~CBlockedFolder() { QFile::remove(Folder()); }
    CBlockedFolder(const CBlockedFolder&) = delete;
    CBlockedFolder& operator=(const CBlockedFolder&) = delete;

private:
    [[nodiscard]] static QString Folder() { return QFileInfo(StorePath()).absolutePath(); }
};

// Leaves the store's folder to be read but not written by its owner.
class CReadOnlyFolder {
public:
    CReadOnlyFolder() {
        // init() removes just the file, so the folder may or may not exist yet; the permissions
        // need one to act on.
        QDir().mkpath(Folder());
        // The execute bit keeps the folder searchable; without the write bit no entry in it can be
        // created, renamed or deleted.
        QFile::setPermissions(Folder(), QFile::ReadOwner | QFile::ExeOwner);
    }
    ~CReadOnlyFolder() {
        // Write permission must come back, or init() and the later tests could not remove or
        // create the store.
        QFile::setPermissions(Folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    CReadOnlyFolder(const CReadOnlyFolder&) = delete;
    CReadOnlyFolder& operator=(const CReadOnlyFolder&) = delete;

private:
    [[nodiscard]] static QString Folder() { return QFileInfo(StorePath()).absolutePath(); }
};

// What keeps a write of the store from being kept.
enum class EBlock { File, Folder, ReadOnlyFolder, Bytes };

// Lets this process make files but write no byte into them, as a full disk does (for root too):
// a file size limit of 0, with the signal it raises ignored so that the write fails instead.
class CNoRoomForBytes {
public:
    CNoRoomForBytes() {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        // This comes before the limit is lowered, as the default action of SIGXFSZ ends the
        // process.
        m_previousAction = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit drops to 0. The hard limit stays, because an ordinary user could not
        // raise it again in the destructor.
        const rlimit none{0, m_previous.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    ~CNoRoomForBytes() {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        // The handler returns only after the limit is restored, so no write meets the limit of 0
        // with the signal active.
        std::signal(SIGXFSZ, m_previousAction);
    }
    CNoRoomForBytes(const CNoRoomForBytes&) = delete;
    CNoRoomForBytes& operator=(const CNoRoomForBytes&) = delete;

private:
    rlimit m_previous{};
    void (*m_previousAction)(int) = SIG_DFL;
};

// No test here runs the application; they call the profile methods and SetRegistryKey() on a bare
// object.
class CTestApp : public CWinApp {
public:
    BOOL InitInstance() override { return FALSE; }
};

} // namespace

// Lets EBlock be a test data column, which Qt Test keeps by meta type. The macro must stand
// outside every namespace.
Q_DECLARE_METATYPE(EBlock)

class TstProfile : public QObject {
    Q_OBJECT
private slots:
    void init();
    void missingValuesYieldTheirDefaults_data();
    void missingValuesYieldTheirDefaults();
    void writtenStringsReadBack_data();
    void writtenStringsReadBack();
    void writtenIntegersReadBack_data();
    void writtenIntegersReadBack();
    void nonNumberYieldsTheIntegerDefault_data();
    void nonNumberYieldsTheIntegerDefault();
    void valuesLandInTheUsersStoreFile();
    void unwritableStoreDropsWritesSilently();
    void refusedWriteSaysWhy_data();
    void refusedWriteSaysWhy();
    void unreadableStoreReadsAsEmpty();
    void appReadsDefaultsAndCannotWriteBeforeItsKeyIsSet();
    void appUsesTheStoreOfItsCompany();
};

// Qt Test calls this before each test function and again before each data row, so no stored value
// carries over from one row to the next.
void TstProfile::init() {
    QFile::remove(StorePath());
}

void TstProfile::missingValuesYieldTheirDefaults_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("defaultText");
    QTest::addColumn<int>("nDefault");
    QTest::newRow("Machine") << "Machine"
                             << "" << 0;
    QTest::newRow("Rx Log") << "Rx Log"
                            << "fallback" << 0;
    QTest::newRow("LogRx File") << "LogRx File"
                                << "" << 0;
    QTest::newRow("LogRx View") << "LogRx View"
                                << "" << 1;
    // A negative default has to come back as it is, neither clamped to 0 nor taken as unsigned.
    QTest::newRow("negative default") << "Other"
                                      << "" << -3;
}

void TstProfile::missingValuesYieldTheirDefaults() {
    QFETCH(QString, entry);
    QFETCH(QString, defaultText);
    QFETCH(int, nDefault);
    const CProfile profile(kCompany);
    QCOMPARE(profile.GetProfileString(kSection, entry, defaultText), defaultText);
    QCOMPARE(profile.GetProfileInt(kSection, entry, nDefault), nDefault);
}

void TstProfile::writtenStringsReadBack_data() {
    QTest::addColumn<QString>("value");
    QTest::newRow("host name") << "device.lab.example";
    // An entry stored as empty is not a missing one: read with the default "-" it must give "",
    // not "-".
    QTest::newRow("empty") << "";
    QTest::newRow("path with spaces") << "/tmp/traffic logs/rx 1.log";
    // In the INI format of QSettings a bare comma separates list items and a leading @ marks a
    // typed value; this row and the next make sure both come back as plain text.
    QTest::newRow("commas") << "a,b, c";
    QTest::newRow("leading at sign") << "@Variant(x)";
    QTest::newRow("non-ASCII") << QStringLiteral("Gerät \u00fc\u4e2d");
    QTest::newRow("digits") << "0";
}

void TstProfile::writtenStringsReadBack() {
    QFETCH(QString, value);
    CProfile profile(kCompany);
    QVERIFY(profile.WriteProfileString(kSection, QStringLiteral("Machine"), value));
    // No row stores "-", so a lost value shows up as the default.
    QCOMPARE(profile.GetProfileString(kSection, QStringLiteral("Machine"), QStringLiteral("-")),
             value);
    QCOMPARE(CProfile(kCompany).GetProfileString(kSection, QStringLiteral("Machine")), value);
}

void TstProfile::writtenIntegersReadBack_data() {
    QTest::addColumn<int>("nValue");
    QTest::addColumn<int>("nDefault");
    // In each row the value differs from the default, so a read that merely returns the default
    // fails.
    QTest::newRow("0 over default 1") << 0 << 1;
    QTest::newRow("1 over default 0") << 1 << 0;
    QTest::newRow("other than 0 and 1") << 7 << 1;
    QTest::newRow("negative") << -42 << 0;
    // 2147483647 is the largest 32-bit int, so one more would overflow.
    QTest::newRow("large") << 2147483647 << 0;
}

void TstProfile::writtenIntegersReadBack() {
    QFETCH(int, nValue);
    QFETCH(int, nDefault);
    CProfile profile(kCompany);
    QVERIFY(profile.WriteProfileInt(kSection, QStringLiteral("LogRx View"), nValue));
    QCOMPARE(profile.GetProfileInt(kSection, QStringLiteral("LogRx View"), nDefault), nValue);
    QCOMPARE(CProfile(kCompany).GetProfileInt(kSection, QStringLiteral("LogRx View"), nDefault),
             nValue);
}

void TstProfile::nonNumberYieldsTheIntegerDefault_data() {
    QTest::addColumn<QString>("stored");
    QTest::newRow("word") << "on";
    // The whole text must be a number: "1x" does not count as 1, nor is "0.5" below cut to 0.
    QTest::newRow("digits then text") << "1x";
    QTest::newRow("empty") << "";
    QTest::newRow("fraction") << "0.5";
    // 99999999999 is above 2147483647 and must give the default, not a wrapped or clamped number.
    QTest::newRow("beyond int") << "99999999999";
}

void TstProfile::nonNumberYieldsTheIntegerDefault() {
    QFETCH(QString, stored);
    CProfile profile(kCompany);
    QVERIFY(profile.WriteProfileString(kSection, QStringLiteral("LogTx View"), stored));
    // Two defaults are tried because one could match by chance: if "1x" were read as 1, this line
    // would pass and the next would fail.
    QCOMPARE(CProfile(kCompany).GetProfileInt(kSection, QStringLiteral("LogTx View"), 1), 1);
    QCOMPARE(CProfile(kCompany).GetProfileInt(kSection, QStringLiteral("LogTx View"), 0), 0);
}

void TstProfile::valuesLandInTheUsersStoreFile() {
    CProfile profile(kCompany);
    QVERIFY(profile.WriteProfileString(kSection, QStringLiteral("Port"), QStringLiteral("5025")));
    QVERIFY(profile.WriteProfileInt(kSection, QStringLiteral("LogTx File"), 1));
    // The profile is still alive here, so the values must have reached the file when the write
    // calls returned, not when the object is destroyed.
    QFile file(StorePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Spaces in section and entry names are stored as %20, here and in "LogTx%20File" below.
    QVERIFY2(text.contains(QStringLiteral("[App%20Info]")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Port=5025")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("LogTx%20File=1")), qPrintable(text));
}

void TstProfile::unwritableStoreDropsWritesSilently() {
    // Declared before the profile, the guard is destroyed after it, so the block also covers
    // whatever the profile does at its end.
    const CBlockedStore blocked;
    // From here to the end of the test, any warning that is logged fails it.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    CProfile profile(kCompany);
    QVERIFY(!profile.WriteProfileString(kSection, QStringLiteral("Machine"), QStringLiteral("x")));
    QVERIFY(!profile.WriteProfileInt(kSection, QStringLiteral("LogRx View"), 0));
    // A refused value must not linger in the writing object either.
    QCOMPARE(profile.GetProfileString(kSection, QStringLiteral("Machine")), QString());
    QCOMPARE(CProfile(kCompany).GetProfileString(kSection, QStringLiteral("Machine")), QString());
    QCOMPARE(CProfile(kCompany).GetProfileInt(kSection, QStringLiteral("LogRx View"), 1), 1);
}

void TstProfile::refusedWriteSaysWhy_data() {
    QTest::addColumn<EBlock>("block");
    QTest::addColumn<int>("error");
    QTest::newRow("a folder where the file belongs") << EBlock::File << EISDIR;
    QTest::newRow("a file where the folder belongs") << EBlock::Folder << ENOTDIR;
    // The file can be created, but its first byte would exceed the size limit of 0, which gives
    // EFBIG.
    QTest::newRow("no room for the file's bytes") << EBlock::Bytes << EFBIG;
    QTest::newRow("a folder this user may not write") << EBlock::ReadOnlyFolder << EACCES;
}

void TstProfile::refusedWriteSaysWhy() {
    QFETCH(EBlock, block);
    QFETCH(int, error);
    // Root is not bound by permission bits, so its write would succeed and the row would fail.
    if (block == EBlock::ReadOnlyFolder) {
        VEXLIN_SKIP_AS_ROOT();
    }
    CProfile profile(kCompany);
    // The guards block StorePath(); if the profile used another file, they would block the wrong
    // one.
    QCOMPARE(profile.FileName(), StorePath());
    {
        // The optionals start empty and just one is filled. Leaving the scope lifts its block,
        // even when a failed check returns early.
        std::optional<CBlockedStore> blockedFile;
        std::optional<CBlockedFolder> blockedFolder;
        std::optional<CReadOnlyFolder> readOnlyFolder;
        std::optional<CNoRoomForBytes> noRoom;
        if (block == EBlock::Folder) {
            blockedFolder.emplace();
        } else if (block == EBlock::File) {
            blockedFile.emplace();
        } else if (block == EBlock::ReadOnlyFolder) {
            readOnlyFolder.emplace();
        } else {
            noRoom.emplace();
        }
        QVERIFY(
            !profile.WriteProfileString(kSection, QStringLiteral("Machine"), QStringLiteral("x")));
        QCOMPARE(profile.LastWriteError(), error);
    }
    // Once the way is free, the write is stored and there is nothing to say.
    QVERIFY(profile.WriteProfileInt(kSection, QStringLiteral("LogRx View"), 0));
    // The same object reported an error before, so a successful write must reset it to 0.
    QCOMPARE(profile.LastWriteError(), 0);
}

void TstProfile::unreadableStoreReadsAsEmpty() {
    QVERIFY(CProfile(kCompany).WriteProfileString(kSection, QStringLiteral("Machine"),
                                                  QStringLiteral("host")));
    QVERIFY(CProfile(kCompany).WriteProfileInt(kSection, QStringLiteral("LogRx View"), 0));
    // This deletes the file just written and puts a folder in its place, so both reads below must
    // fall back to their defaults.
    const CBlockedStore blocked;
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    const CProfile profile(kCompany);
    QCOMPARE(profile.GetProfileString(kSection, QStringLiteral("Machine"), QStringLiteral("-")),
             QStringLiteral("-"));
    QCOMPARE(profile.GetProfileInt(kSection, QStringLiteral("LogRx View"), 1), 1);
}

void TstProfile::appReadsDefaultsAndCannotWriteBeforeItsKeyIsSet() {
    QVERIFY(CProfile(kCompany).WriteProfileString(kSection, QStringLiteral("Machine"),
                                                  QStringLiteral("stored")));
    // Without a company set, the app must not find the stored value, although the file holds one.
    CTestApp app;
    QCOMPARE(app.GetProfileString(kSection, QStringLiteral("Machine"), QStringLiteral("-")),
             QStringLiteral("-"));
    QCOMPARE(app.GetProfileInt(kSection, QStringLiteral("LogRx View"), 1), 1);
    QVERIFY(!app.WriteProfileString(kSection, QStringLiteral("Machine"), QStringLiteral("new")));
    QVERIFY(!app.WriteProfileInt(kSection, QStringLiteral("LogRx View"), 0));
    // The file still has the old text, so the refused write did not reach it by another way.
    QCOMPARE(CProfile(kCompany).GetProfileString(kSection, QStringLiteral("Machine")),
             QStringLiteral("stored"));
}

void TstProfile::appUsesTheStoreOfItsCompany() {
    CTestApp app;
    app.SetRegistryKey(kCompany);
    QVERIFY(app.WriteProfileString(kSection, QStringLiteral("Tx Log"), QStringLiteral("/t/tx")));
    QVERIFY(app.WriteProfileInt(kSection, QStringLiteral("LogTx View"), 0));
    QCOMPARE(app.GetProfileString(kSection, QStringLiteral("Tx Log")), QStringLiteral("/t/tx"));
    QCOMPARE(app.GetProfileInt(kSection, QStringLiteral("LogTx View"), 1), 0);
    // A separate profile of the same company sees what the app wrote, so both use one store.
    const CProfile profile(kCompany);
    QCOMPARE(profile.GetProfileString(kSection, QStringLiteral("Tx Log")), QStringLiteral("/t/tx"));
    QCOMPARE(profile.GetProfileInt(kSection, QStringLiteral("LogTx View"), 1), 0);
    // Another company has its own store, so the entry is missing there and the default comes back.
    QCOMPARE(CProfile(QStringLiteral("Other Company"))
                 .GetProfileString(kSection, QStringLiteral("Tx Log"), QStringLiteral("-")),
             QStringLiteral("-"));
}

VEXLIN_TEST_MAIN(TstProfile)
#include "tst_profile.moc"
