/*
 * Checks a per-user profile store, which keeps strings and integers by section and entry, through
 * CProfile and through a CWinApp subclass. The fixture classes each put one obstacle in the way of
 * the store's file when constructed and lift it when destroyed; MakeBlock picks one for a row of a
 * data table. The tests share the single path that StorePath() gives, so init() clears it before
 * each run. Values are often read back through a second CProfile, so that one held only in the
 * writing object does not pass for one that was stored.
 */
#include "support/testmain.h"

#include "io/profile.h"
#include "support/fulldevice.h"
#include "support/normaluser.h"
#include "support/smalldisk.h"
#include "windowing/winapp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QSettings>

#include <cerrno>
#include <csignal>
#include <memory>
#include <optional>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// StorePath() spells the same name out as a folder, so the two have to change together.
const QString kCompany = QStringLiteral("Quorvane Systems");
// The space is deliberate cover for key escaping: in the file the section reads App%20Info.
const QString kSection = QStringLiteral("App Info");

// With a configuration folder of /home/u/.config this gives /home/u/.config/Quorvane
// Systems/Vexlin.conf. The fixtures act on this path, so it must equal CProfile::FileName(), which
// refusedWriteSaysWhy compares before it blocks anything.
QString StorePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Quorvane Systems/Vexlin.conf");
}

// Something that keeps a write of the store from being kept, in place while it lives.
class CStoreBlock {
public:
    CStoreBlock() = default;
    // MakeBlock hands the fixtures out as pointers to this base, so the destructor must be virtual
    // for the derived clean-up to run. It also makes the class polymorphic, which the dynamic_cast
    // in refusedWriteSaysWhy needs.
    virtual ~CStoreBlock() = default;
    // A copy would lift the obstacle a second time when it is destroyed.
    CStoreBlock(const CStoreBlock&) = delete;
    CStoreBlock& operator=(const CStoreBlock&) = delete;
};

// Puts a folder where the store's file belongs, so that it can be neither read nor written
// (file permissions would not stop root, which runs the CI).
class CBlockedStore : public CStoreBlock {
public:
    CBlockedStore() {
        // A file of that name has to go first, since mkpath cannot make a folder over it. What was
        // stored is lost with it.
        QFile::remove(StorePath());
        QDir().mkpath(StorePath());
    }
    // rmdir takes only an empty folder, which this one is as long as nothing was written into it.
    ~CBlockedStore() override { QDir().rmdir(StorePath()); }
};

// Puts a file where the store's folder belongs, which stops root too.
class CBlockedFolder : public CStoreBlock {
public:
    CBlockedFolder() {
        // The folder goes with everything in it, so values stored earlier do not survive this
        // fixture. Opening the file for writing then creates it empty under the folder's name.
        QDir(Folder()).removeRecursively();
        QFile file(Folder());
        (void)file.open(QIODevice::WriteOnly);
    }
    // The folder itself is not made again: the next write of the store has to create it.
    ~CBlockedFolder() override { QFile::remove(Folder()); }

private:
    [[nodiscard]] static QString Folder() { return QFileInfo(StorePath()).absolutePath(); }
};

// Leaves the store's folder to be read but not written by its owner.
class CReadOnlyFolder : public CStoreBlock {
public:
    CReadOnlyFolder() {
        QDir().mkpath(Folder());
        // The execute bit lets the folder still be entered, so the store's file can be opened and
        // read; without the write bit no file can be created, renamed or removed there.
        QFile::setPermissions(Folder(), QFile::ReadOwner | QFile::ExeOwner);
    }
    ~CReadOnlyFolder() override {
        // The write bit must come back, or the next init() could not remove the store's file.
        QFile::setPermissions(Folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

private:
    [[nodiscard]] static QString Folder() { return QFileInfo(StorePath()).absolutePath(); }
};

// Leaves the store's file to be written but not read by its owner.
class CUnreadableStore : public CStoreBlock {
public:
    // The file must exist by now, as there is nothing to set permissions on otherwise. Its content
    // stays as it was and can be read again once the destructor has run.
    CUnreadableStore() { QFile::setPermissions(StorePath(), QFile::WriteOwner); }
    ~CUnreadableStore() override {
        QFile::setPermissions(StorePath(), QFile::ReadOwner | QFile::WriteOwner);
    }
};

// Lets this process make files but write no byte into them, as a full disk does (for root too):
// a file size limit of 0, with the signal it raises ignored so that the write fails instead.
class CNoRoomForBytes : public CStoreBlock {
public:
    // The limit holds for the whole process: while this object lives, other writes to regular
    // files fail as well, not only those of the store.
    CNoRoomForBytes() {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        // The signal is ignored before the limit drops, because its default action ends the
        // process; with it ignored, the write returns EFBIG.
        m_previousAction = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit goes to 0. A process without privileges may lower its hard limit but
        // never raise it again, so the old hard limit is passed on unchanged.
        const rlimit none{0, m_previous.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    ~CNoRoomForBytes() override {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        // The old action returns only after the limit has been raised, the reverse of the
        // constructor's order, so that no write meets the limit with the signal live.
        std::signal(SIGXFSZ, m_previousAction);
    }

private:
    // Limits as they were before the constructor changed them, put back by the destructor.
    rlimit m_previous{};
    void (*m_previousAction)(int) = SIG_DFL;
};

// Puts a named pipe where the store's file belongs: opened for reading, it would wait for ever.
class CPipeAtStore : public CStoreBlock {
public:
    CPipeAtStore() {
        // mkfifo fails on a name that is taken, and it makes no folders: the store's folder has to
        // exist, as it does after an earlier write.
        QFile::remove(StorePath());
        ::mkfifo(QFile::encodeName(StorePath()).constData(), 0600);
    }
    ~CPipeAtStore() override { QFile::remove(StorePath()); }
};

// Makes the store's name a link to strTarget.
class CLinkAtStore : public CStoreBlock {
public:
    // strTarget goes into the link as given, so a relative one is resolved from the store's folder
    // and not from the working directory. It need not exist.
    explicit CLinkAtStore(const QString& strTarget) {
        // A link cannot be made over an existing name. If the stored values are still wanted, they
        // have to be copied away before this.
        QFile::remove(StorePath());
        QFile::link(strTarget, StorePath());
    }
    // Removes the link itself; the file it leads to is left alone.
    ~CLinkAtStore() override { QFile::remove(StorePath()); }
};

// Makes the store's name a link that leads nowhere: to a name in a folder that is missing, to a
// name beneath a file, or round to itself.
class CDanglingLink : public CStoreBlock {
public:
    enum class EWhere { MissingFolder, BeneathAFile, Itself };
    // Target() runs while m_link is being initialised and already uses m_elsewhere.
    explicit CDanglingLink(EWhere where) : m_link(Target(where)) {}

private:
    [[nodiscard]] QString Target(EWhere where) const {
        switch (where) {
        case EWhere::MissingFolder:
            // The folder "missing" is never made, so following the link ends in ENOENT.
            return m_elsewhere.filePath(QStringLiteral("missing/Vexlin.conf"));
        case EWhere::BeneathAFile:
            (void)QFile(m_elsewhere.filePath(QStringLiteral("file"))).open(QIODevice::WriteOnly);
            // The line above leaves an empty plain file called "file". A path that goes on beneath
            // it cannot be resolved and gives ENOTDIR.
            return m_elsewhere.filePath(QStringLiteral("file/Vexlin.conf"));
        case EWhere::Itself:
            break;
        }
        // The link's target is its own path, so following it goes round until the system gives up
        // with ELOOP.
        return StorePath();
    }

    // Must stay declared before m_link: members are initialised in this order and Target() needs
    // the folder. In the reverse order at the end, the link goes before the folder does.
    QTemporaryDir m_elsewhere;
    CLinkAtStore m_link;
};

// Moves the store's file onto a small disk of its own, which it then fills but for one page of
// 4096 bytes; the store's name becomes a link to the file there. At the end the file moves back.
class CNearlyFullDisk : public CStoreBlock {
public:
    CNearlyFullDisk() {
        // Without a disk nothing is touched: m_pLink stays empty, which tells the destructor to
        // leave the store alone, and Missing() gives the reason.
        if (m_disk.Path().isEmpty()) {
            return;
        }
        // The copy comes before the link, whose constructor removes the store's file, and before
        // the filling, while the disk still has room for it.
        QFile::copy(StorePath(), Moved());
        m_pLink.emplace(Moved());
        m_bFilled = m_disk.FillLeaving(4096);
    }
    ~CNearlyFullDisk() override {
        if (m_pLink) {
            // The link has to go first, since QFile::copy does not overwrite an existing name. The
            // disk is a member and so still there while this body runs.
            m_pLink.reset();
            QFile::copy(Moved(), StorePath());
        }
    }
    // Why it could not be made; empty when it was.
    [[nodiscard]] QString Missing() const {
        // The disk's own reason comes first, because without a disk m_bFilled is false too and
        // would give the wrong one.
        return m_disk.Path().isEmpty() ? m_disk.Missing()
               : m_bFilled             ? QString()
                                       : QStringLiteral("the small disk could not be filled");
    }
    [[nodiscard]] QString Folder() const { return m_disk.Path(); }

private:
    [[nodiscard]] QString Moved() const { return m_disk.Path() + QStringLiteral("/Vexlin.conf"); }

    CSmallDisk m_disk;
    // Optional because the link is made only once there is a disk, and because the destructor must
    // drop it before it copies the file back.
    std::optional<CLinkAtStore> m_pLink;
    bool m_bFilled = false;
};

// What keeps a write of the store from being kept.
enum class EBlock {
    File,
    Folder,
    ReadOnlyFolder,
    UnreadableFile,
    Bytes,
    Pipe,
    LinkToFullDevice,
    NearlyFullDisk,
    LinkToMissingFolder,
    LinkBeneathAFile,
    LinkToItself
};

// The obstacle is in place from the return of this call until the caller's pointer is destroyed.
// Every EBlock value has a case, so the nullptr at the end is reached only by a value outside the
// enum; a new value needs a case here as well as a row in refusedWriteSaysWhy_data.
std::unique_ptr<CStoreBlock> MakeBlock(EBlock block) {
    switch (block) {
    case EBlock::File:
        return std::make_unique<CBlockedStore>();
    case EBlock::Folder:
        return std::make_unique<CBlockedFolder>();
    case EBlock::ReadOnlyFolder:
        return std::make_unique<CReadOnlyFolder>();
    case EBlock::UnreadableFile:
        return std::make_unique<CUnreadableStore>();
    case EBlock::Bytes:
        return std::make_unique<CNoRoomForBytes>();
    case EBlock::Pipe:
        return std::make_unique<CPipeAtStore>();
    case EBlock::LinkToFullDevice:
        // Needs no class of its own: the link's target exists but is a device, not a regular file.
        return std::make_unique<CLinkAtStore>(FullDevicePath());
    case EBlock::NearlyFullDisk:
        return std::make_unique<CNearlyFullDisk>();
    case EBlock::LinkToMissingFolder:
        return std::make_unique<CDanglingLink>(CDanglingLink::EWhere::MissingFolder);
    case EBlock::LinkBeneathAFile:
        return std::make_unique<CDanglingLink>(CDanglingLink::EWhere::BeneathAFile);
    case EBlock::LinkToItself:
        return std::make_unique<CDanglingLink>(CDanglingLink::EWhere::Itself);
    }
    return nullptr;
}

// The files a write left beside its target in folder, that did not take the target's place.
QStringList LeftOver(const QString& folder) {
    // Matches a name such as .Vexlin.conf.a1 but not Vexlin.conf itself. Names that begin with a
    // dot are listed only with the Hidden flag. A folder that does not exist gives an empty list.
    return QDir(folder).entryList({QStringLiteral(".Vexlin.conf.*")},
                                  QDir::Files | QDir::Hidden | QDir::System);
}

bool IsCharacterDevice(const QString& strPath) {
    struct stat info {};
    // lstat does not follow links, so a link to a device does not count as one. A path that cannot
    // be examined gives false.
    return ::lstat(QFile::encodeName(strPath).constData(), &info) == 0 && S_ISCHR(info.st_mode);
}

class CTestApp : public CWinApp {
public:
    // The tests call only the profile methods and SetRegistryKey on the app, so there is nothing
    // to start here.
    BOOL InitInstance() override { return FALSE; }
};

} // namespace

// Lets an EBlock travel through a QVariant, as the column type of refusedWriteSaysWhy_data. The
// macro has to stand outside the unnamed namespace, since it specialises a Qt template.
Q_DECLARE_METATYPE(EBlock)
Q_DECLARE_METATYPE(QVariantMap)

class TstProfile : public QObject {
    Q_OBJECT
private slots:
    void init();
    // Qt Test pairs slots by name: the one ending in _data fills the table, and the one without
    // the suffix then runs once for each row.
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
    void writeFollowsALinkAndKeepsIt();
    void storedFileIsWhatQSettingsWrites_data();
    void storedFileIsWhatQSettingsWrites();
    void rewritesOfTheSameSizeAreSeen();
    void unreadableStoreReadsAsEmpty();
    void appReadsDefaultsAndCannotWriteBeforeItsKeyIsSet();
    void appUsesTheStoreOfItsCompany();
};

// Runs before every test function and again before every data row, so that no row sees what
// another one stored.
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
    // A negative default must come through as it is, neither clamped nor taken as a sign that
    // there is none.
    QTest::newRow("negative default") << "Other"
                                      << "" << -3;
}

// No file exists after init(), so both getters have to hand back exactly the default they were
// given, whatever the entry's name.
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
    // The empty string is a value and not a missing entry: read with the default "-", it must
    // still come back empty.
    QTest::newRow("empty") << "";
    QTest::newRow("path with spaces") << "/tmp/traffic logs/rx 1.log";
    // In the INI format of QSettings a bare comma separates the items of a list, so this text
    // comes back whole only if it is quoted.
    QTest::newRow("commas") << "a,b, c";
    // QSettings marks encoded values with a leading @, so plain text that starts with one has to
    // be escaped.
    QTest::newRow("leading at sign") << "@Variant(x)";
    QTest::newRow("non-ASCII") << QStringLiteral("Gerät \u00fc\u4e2d");
    QTest::newRow("digits") << "0";
}

void TstProfile::writtenStringsReadBack() {
    QFETCH(QString, value);
    CProfile profile(kCompany);
    QVERIFY(profile.WriteProfileString(kSection, QStringLiteral("Machine"), value));
    // The default "-" is none of the values in the table, so a lost value cannot pass for a stored
    // one.
    QCOMPARE(profile.GetProfileString(kSection, QStringLiteral("Machine"), QStringLiteral("-")),
             value);
    // A new object has to find the value in the store, where the writing one might merely have
    // remembered it.
    QCOMPARE(CProfile(kCompany).GetProfileString(kSection, QStringLiteral("Machine")), value);
}

// In each row the default differs from the value, so a getter that fell back to its default would
// be caught.
void TstProfile::writtenIntegersReadBack_data() {
    QTest::addColumn<int>("nValue");
    QTest::addColumn<int>("nDefault");
    QTest::newRow("0 over default 1") << 0 << 1;
    QTest::newRow("1 over default 0") << 1 << 0;
    QTest::newRow("other than 0 and 1") << 7 << 1;
    QTest::newRow("negative") << -42 << 0;
    // The greatest 32-bit int, which must not lose digits or wrap on its way through the file.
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
    QTest::newRow("digits then text") << "1x";
    QTest::newRow("empty") << "";
    // Must be neither cut to 0 nor rounded to 1; reading it with both defaults catches either.
    QTest::newRow("fraction") << "0.5";
    // Greater than 2147483647, so it has to count as no number at all instead of wrapping or being
    // clamped.
    QTest::newRow("beyond int") << "99999999999";
}

void TstProfile::nonNumberYieldsTheIntegerDefault() {
    QFETCH(QString, stored);
    CProfile profile(kCompany);
    QVERIFY(profile.WriteProfileString(kSection, QStringLiteral("LogTx View"), stored));
    // Two reads with different defaults show that the result follows the default: a getter that
    // always gave 0 for bad text would pass the second but not this one.
    QCOMPARE(CProfile(kCompany).GetProfileInt(kSection, QStringLiteral("LogTx View"), 1), 1);
    QCOMPARE(CProfile(kCompany).GetProfileInt(kSection, QStringLiteral("LogTx View"), 0), 0);
}

void TstProfile::valuesLandInTheUsersStoreFile() {
    CProfile profile(kCompany);
    QVERIFY(profile.WriteProfileString(kSection, QStringLiteral("Port"), QStringLiteral("5025")));
    QVERIFY(profile.WriteProfileInt(kSection, QStringLiteral("LogTx File"), 1));
    // Reads the raw text and not through CProfile, so a change of the file's place or spelling
    // fails here even if the class still reads its own files.
    QFile file(StorePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Spaces in section and entry names are written percent-encoded, so "App Info" becomes
    // App%20Info and "LogTx File" becomes LogTx%20File.
    QVERIFY2(text.contains(QStringLiteral("[App%20Info]")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Port=5025")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("LogTx%20File=1")), qPrintable(text));
}

void TstProfile::unwritableStoreDropsWritesSilently() {
    const CBlockedStore blocked;
    // From here on a Qt warning fails the test: the return value is how the caller learns of the
    // refusal.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    CProfile profile(kCompany);
    QVERIFY(!profile.WriteProfileString(kSection, QStringLiteral("Machine"), QStringLiteral("x")));
    QVERIFY(!profile.WriteProfileInt(kSection, QStringLiteral("LogRx View"), 0));
    // The object that tried the write must not keep the refused value in memory either, or it
    // would show settings that are gone at the next start.
    QCOMPARE(profile.GetProfileString(kSection, QStringLiteral("Machine")), QString());
    QCOMPARE(CProfile(kCompany).GetProfileString(kSection, QStringLiteral("Machine")), QString());
    // The refused value was 0, so the default 1 tells the two apart.
    QCOMPARE(CProfile(kCompany).GetProfileInt(kSection, QStringLiteral("LogRx View"), 1), 1);
}

void TstProfile::refusedWriteSaysWhy_data() {
    QTest::addColumn<EBlock>("block");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("bKeepsFile"); // what was stored before still reads back
    // Expected where something other than a regular file holds the name, except for a folder,
    // whose row expects the system's EISDIR text.
    const QString notRegular = QStringLiteral("Not a regular file");
    QTest::newRow("not a regular file: a folder")
        << EBlock::File << qt_error_string(EISDIR) << false;
    QTest::newRow("not a regular file: a named pipe") << EBlock::Pipe << notRegular << false;
    QTest::newRow("not a regular file: a link to a full device")
        << EBlock::LinkToFullDevice << notRegular << false;
    QTest::newRow("a file where the folder belongs")
        << EBlock::Folder << qt_error_string(ENOTDIR) << false;
    QTest::newRow("full: no room for the file's bytes")
        << EBlock::Bytes << qt_error_string(EFBIG) << true;
    QTest::newRow("full: a nearly full disk, through a link")
        << EBlock::NearlyFullDisk << qt_error_string(ENOSPC) << true;
    QTest::newRow("a link into a folder that is missing")
        << EBlock::LinkToMissingFolder << qt_error_string(ENOENT) << false;
    QTest::newRow("a link to a name beneath a file")
        << EBlock::LinkBeneathAFile << qt_error_string(ENOTDIR) << false;
    // Like the two rows before it, this one has a link that cannot be followed; the differing
    // error numbers show that the real cause is reported and not one catch-all.
    QTest::newRow("a link to itself") << EBlock::LinkToItself << qt_error_string(ELOOP) << false;
    QTest::newRow("a folder this user may not write")
        << EBlock::ReadOnlyFolder << qt_error_string(EACCES) << true;
    QTest::newRow("a file this user may not read")
        << EBlock::UnreadableFile << qt_error_string(EACCES) << true;
}

// A write that cannot be stored stores nothing, says why, and leaves the file as it was: the
// values stored before are all still there, with no new file left beside it, and what the name
// leads to (a link, a device) is still that.
void TstProfile::refusedWriteSaysWhy() {
    QFETCH(EBlock, block);
    QFETCH(QString, reason);
    QFETCH(bool, bKeepsFile);
    // Permission bits do not stop root, so for root these writes would succeed.
    if (block == EBlock::ReadOnlyFolder || block == EBlock::UnreadableFile) {
        VEXLIN_SKIP_AS_ROOT();
    }
    if (block == EBlock::LinkToFullDevice) {
        VEXLIN_SKIP_WITHOUT_FULL_DEVICE();
    }
    CProfile profile(kCompany);
    // The fixtures block StorePath(); were the profile to use another file, they would block
    // nothing.
    QCOMPARE(profile.FileName(), StorePath());
    // Gives each row known values to lose, and creates the store's folder, without which the pipe
    // and link fixtures could not be set up.
    QVERIFY(profile.WriteProfileValues(
        kSection, {{QStringLiteral("Port"), QStringLiteral("5025")},
                   {QStringLiteral("Rx Log"), QStringLiteral("/tmp/rx.log")}}));
    {
        // Lives until the end of this inner scope, so the obstacle is gone before the checks that
        // follow it.
        const std::unique_ptr<CStoreBlock> pBlock = MakeBlock(block);
        // Null for every other kind of block, which makes it the test for the small-disk case
        // below.
        const auto* pDisk = dynamic_cast<const CNearlyFullDisk*>(pBlock.get());
        // QSKIP returns from the function, and the fixture's destructor still runs on the way out.
        if (pDisk != nullptr && !pDisk->Missing().isEmpty()) {
            QSKIP(qPrintable(pDisk->Missing()));
        }
        // More than one page, as the settings of a long path or many recent entries are.
        QVERIFY(
            !profile.WriteProfileString(kSection, QStringLiteral("Machine"), QString(6000, u'm')));
        QCOMPARE(profile.LastWriteFailure(), reason);

        // The unreadable file cannot be checked while its fixture stands, so that row is left to
        // the check after this scope.
        if (bKeepsFile && block != EBlock::UnreadableFile) {
            const CProfile reader(kCompany);
            // "Machine" was never stored before, so getting the default shows that no part of the
            // refused write got in.
            QCOMPARE(reader.GetProfileString(kSection, QStringLiteral("Machine"), "-"), "-");
            QCOMPARE(reader.GetProfileString(kSection, QStringLiteral("Port")), "5025");
            QCOMPARE(reader.GetProfileString(kSection, QStringLiteral("Rx Log")), "/tmp/rx.log");
        }
        QCOMPARE(LeftOver(QFileInfo(StorePath()).absolutePath()), QStringList());
        if (pDisk != nullptr) {
            // With the disk, a leftover could lie beside the link or beside the file it leads to,
            // so both folders are searched. The name must also still be a link, not a new file
            // that took its place.
            QVERIFY(QFileInfo(StorePath()).isSymLink());
            QCOMPARE(LeftOver(pDisk->Folder()), QStringList());
        }
        if (block == EBlock::LinkToFullDevice) {
            // Putting a finished file in its target's place would turn the device into a plain
            // file, which root would be allowed to do.
            QVERIFY(IsCharacterDevice(FullDevicePath()));
        }
    }
    if (bKeepsFile) {
        // For the small disk this reads the file that the fixture's destructor has copied back.
        QCOMPARE(CProfile(kCompany).GetProfileString(kSection, QStringLiteral("Port")), "5025");
    }
    // Once the way is free, the write is stored and there is nothing to say.
    QVERIFY(profile.WriteProfileInt(kSection, QStringLiteral("LogRx View"), 0));
    // The same object refused a write above, so a success has to clear the reason it kept.
    QCOMPARE(profile.LastWriteFailure(), QString());
}

// The store's name a link (relative, as a user makes one) to a file elsewhere: that file gets the
// values and keeps its permissions, and the name stays a link.
void TstProfile::writeFollowsALinkAndKeepsIt() {
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QString strTarget = elsewhere.filePath(QStringLiteral("Vexlin.conf"));
    QVERIFY(QFile(strTarget).open(QIODevice::WriteOnly));
    // The group's read bit makes this 0640, so a replacement created with access for the owner
    // alone would show up below.
    QVERIFY(
        QFile::setPermissions(strTarget, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    // Worked out from the store's folder, because that is where the system resolves a relative
    // link from.
    const QString strRelative =
        QDir(QFileInfo(StorePath()).absolutePath()).relativeFilePath(strTarget);
    const CLinkAtStore link(strRelative);

    CProfile profile(kCompany);
    QVERIFY(profile.WriteProfileString(kSection, QStringLiteral("Port"), QStringLiteral("502")));

    // symLinkTarget() gives an absolute path even for a relative link, so it can be compared with
    // strTarget directly.
    QCOMPARE(QFileInfo(StorePath()).symLinkTarget(), strTarget);
    // Reads the target by its own path and not through the link, which proves that the value
    // arrived there.
    QCOMPARE(QSettings(strTarget, QSettings::IniFormat).value("App Info/Port").toString(), "502");
    // On Unix Qt also reports the rights of the current user, who owns the file here, so the User
    // flags appear beside the Owner ones that were set.
    QCOMPARE(QFile::permissions(strTarget), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                                QFile::WriteUser | QFile::ReadGroup);
    QCOMPARE(LeftOver(elsewhere.path()), QStringList());
}

void TstProfile::storedFileIsWhatQSettingsWrites_data() {
    QTest::addColumn<QVariantMap>("values"); // by entry, in section "App Info"
    const auto one = [](const QString& value) { return QVariantMap{{"Machine", value}}; };
    QTest::newRow("plain") << one("device.lab.example");
    QTest::newRow("empty") << one("");
    // Unquoted spaces at the ends of a value would be lost on reading.
    QTest::newRow("spaces at both ends") << one(" padded ");
    QTest::newRow("comma, semicolon, equals") << one("a,b;c=d");
    QTest::newRow("quote and backslash") << one("C:\\logs\\\"rx\".bin");
    QTest::newRow("line break and tab") << one("one\ntwo\tthree\r");
    // The literal is split after each escape because \x takes every hex digit that follows:
    // "\x01b" in one piece would be the single character 0x1b.
    QTest::newRow("control characters before hex digits") << one(QStringLiteral("a\x01"
                                                                                "b\x1f"
                                                                                "9\x7f"
                                                                                "f"));
    QTest::newRow("leading at sign") << one("@Variant(x)");
    QTest::newRow("non-ASCII") << one(QStringLiteral("Ger\u00e4t \u4e2d /dev/ttyUSB0"));
    // One character that takes two UTF-16 units, so escaping unit by unit and encoding whole
    // characters can be told apart.
    QTest::newRow("beyond the first plane") << one(QStringLiteral("log \U0001F4E1.bin"));
    // Mixes text and integers over many entries, so the order of the entries and the spelling of
    // numbers are compared as well.
    QTest::newRow("the eight and more")
        << QVariantMap{{"Machine", "host"},       {"Port", "8080"},
                       {"Rx Log", "/tmp/rx log"}, {"Tx Log", "/tmp/tx"},
                       {"LogRx File", 1},         {"LogTx File", 0},
                       {"LogRx View", 1},         {"LogTx View", 0},
                       {"Rx View Bytes", "5120"}, {"Connection Type", "32780"},
                       {"Lines", "DTR,RTS"},      {"Reopen", 1}};
}

// Byte for byte the file that QSettings makes of the same values, so that files stay readable
// both ways.
void TstProfile::storedFileIsWhatQSettingsWrites() {
    QFETCH(QVariantMap, values);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString strReference = folder.filePath(QStringLiteral("reference.conf"));
    {
        // QSettings writes its changes out at the latest when it is destroyed, so this scope has
        // to close before the reference file is read.
        QSettings reference(strReference, QSettings::IniFormat);
        reference.beginGroup(kSection);
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            reference.setValue(it.key(), it.value());
        }
    }

    QVERIFY(CProfile(kCompany).WriteProfileValues(kSection, values));

    QFile stored(StorePath());
    QFile reference(strReference);
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QVERIFY(reference.open(QIODevice::ReadOnly));
    // Bytes and not parsed values are compared: a difference in order, quoting or line ends fails
    // even if both files read alike.
    QCOMPARE(stored.readAll(), reference.readAll());
}

// QSettings takes a file of the size and time (to the millisecond) that it read for the same
// file: a rewrite within one millisecond must still be seen.
void TstProfile::rewritesOfTheSameSizeAreSeen() {
    for (int i = 0; i < 200; ++i) {
        // A single digit keeps the file's size the same in all 200 rounds while neighbouring
        // rounds differ: round 9 writes "9" and round 10 writes "0". Only the content can then
        // show the change.
        const QString value = QString::number(i % 10);
        QVERIFY(CProfile(kCompany).WriteProfileString(kSection, QStringLiteral("Port"), value));
        QCOMPARE(CProfile(kCompany).GetProfileString(kSection, QStringLiteral("Port")), value);
    }
}

void TstProfile::unreadableStoreReadsAsEmpty() {
    QVERIFY(CProfile(kCompany).WriteProfileString(kSection, QStringLiteral("Machine"),
                                                  QStringLiteral("host")));
    QVERIFY(CProfile(kCompany).WriteProfileInt(kSection, QStringLiteral("LogRx View"), 0));
    // Removes the file just written and puts a folder in its place, so the getters meet something
    // that cannot be read as a file and must fall back to their defaults without a warning.
    const CBlockedStore blocked;
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    const CProfile profile(kCompany);
    QCOMPARE(profile.GetProfileString(kSection, QStringLiteral("Machine"), QStringLiteral("-")),
             QStringLiteral("-"));
    QCOMPARE(profile.GetProfileInt(kSection, QStringLiteral("LogRx View"), 1), 1);
}

void TstProfile::appReadsDefaultsAndCannotWriteBeforeItsKeyIsSet() {
    // Stored under the company directly, so an app that reached this store without a key would
    // return "stored" and not its default.
    QVERIFY(CProfile(kCompany).WriteProfileString(kSection, QStringLiteral("Machine"),
                                                  QStringLiteral("stored")));
    CTestApp app;
    QCOMPARE(app.GetProfileString(kSection, QStringLiteral("Machine"), QStringLiteral("-")),
             QStringLiteral("-"));
    QCOMPARE(app.GetProfileInt(kSection, QStringLiteral("LogRx View"), 1), 1);
    QVERIFY(!app.WriteProfileString(kSection, QStringLiteral("Machine"), QStringLiteral("new")));
    QVERIFY(!app.WriteProfileInt(kSection, QStringLiteral("LogRx View"), 0));
    // The refused write must not have reached the company's file by another way.
    QCOMPARE(CProfile(kCompany).GetProfileString(kSection, QStringLiteral("Machine")),
             QStringLiteral("stored"));
}

void TstProfile::appUsesTheStoreOfItsCompany() {
    CTestApp app;
    // From here on the app has to use the same file as CProfile(kCompany), which the reads through
    // a separate profile below confirm.
    app.SetRegistryKey(kCompany);
    QVERIFY(app.WriteProfileString(kSection, QStringLiteral("Tx Log"), QStringLiteral("/t/tx")));
    QVERIFY(app.WriteProfileInt(kSection, QStringLiteral("LogTx View"), 0));
    QCOMPARE(app.GetProfileString(kSection, QStringLiteral("Tx Log")), QStringLiteral("/t/tx"));
    QCOMPARE(app.GetProfileInt(kSection, QStringLiteral("LogTx View"), 1), 0);
    const CProfile profile(kCompany);
    QCOMPARE(profile.GetProfileString(kSection, QStringLiteral("Tx Log")), QStringLiteral("/t/tx"));
    QCOMPARE(profile.GetProfileInt(kSection, QStringLiteral("LogTx View"), 1), 0);
    // Each company has a store of its own, so the entry just written must not be found under
    // another name.
    QCOMPARE(CProfile(QStringLiteral("Other Company"))
                 .GetProfileString(kSection, QStringLiteral("Tx Log"), QStringLiteral("-")),
             QStringLiteral("-"));
}

// The moc output is included after this because the Q_OBJECT class is defined in a source file and
// not in a header.
VEXLIN_TEST_MAIN(TstProfile)
#include "tst_profile.moc"
