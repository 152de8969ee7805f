#pragma once

#include <QString>
#include <QTemporaryDir>

// A small file system of the test's own (a tmpfs of 256 KiB), mounted in a temporary folder while
// the object lives, for the cases of a disk that is full or nearly so: a write there fails with
// "No space left on device" as on a real disk, whatever the code under test does. Only root may
// mount; elsewhere Path() is empty and Missing() says why.
class CSmallDisk {
public:
    CSmallDisk();
    ~CSmallDisk();
    CSmallDisk(const CSmallDisk&) = delete;
    CSmallDisk& operator=(const CSmallDisk&) = delete;

    // The folder the file system is mounted on; empty when it is not.
    [[nodiscard]] QString Path() const { return m_strPath; }
    [[nodiscard]] QString Missing() const { return m_strMissing; }
    // Fills the disk with a file of its own until no more than nFree bytes are left (whole pages
    // of 4096 bytes). False when that did not work.
    [[nodiscard]] bool FillLeaving(qint64 nFree) const;

private:
    QTemporaryDir m_folder;
    QString m_strPath;
    QString m_strMissing;
};

// Skips the current test, or row, where the test cannot have a small disk of its own.
#define VEXLIN_SKIP_WITHOUT_SMALL_DISK(disk)                                                       \
    do {                                                                                           \
        if ((disk).Path().isEmpty()) {                                                             \
            QSKIP(qPrintable((disk).Missing()));                                                   \
        }                                                                                          \
    } while (false)
