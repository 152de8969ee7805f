#include "platform/profile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <array>
#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Makes each missing folder of the absolute path folder; the errno of the first step that fails,
// 0 when all of them are there.
int MakeFolders(const QByteArray& folder) {
    for (qsizetype nSlash = folder.indexOf('/', 1);; nSlash = folder.indexOf('/', nSlash + 1)) {
        const QByteArray part = nSlash < 0 ? folder : folder.left(nSlash);
        struct stat info {};
        if (::stat(part.constData(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) {
                return ENOTDIR;
            }
        } else if (errno != ENOENT || ::mkdir(part.constData(), 0777) != 0) {
            return errno;
        }
        if (nSlash < 0) {
            return 0;
        }
    }
}

// Why strFile cannot be written, found by doing what the store does: making its folders, then
// opening the file (without emptying it) and a new file beside it, where the store writes before
// it puts the new file in place, and writing a block into that (a full disk refuses only this).
// An errno value; 0 when all of that works.
int WhyCannotWrite(const QString& strFile) {
    const QByteArray file = QFile::encodeName(strFile);
    const QByteArray folder = QFile::encodeName(QFileInfo(strFile).absolutePath());
    if (const int nError = MakeFolders(folder)) {
        return nError;
    }
    const int hFile = ::open(file.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (hFile >= 0) {
        ::close(hFile);
    } else if (errno != ENOENT) {
        return errno;
    }
    QByteArray probe = folder + "/.vexlin-XXXXXX";
    const int hProbe = ::mkstemp(probe.data());
    if (hProbe < 0) {
        return errno;
    }
    const std::array<char, 4096> block{};
    const ssize_t nWritten = ::write(hProbe, block.data(), block.size());
    const int nError = nWritten < 0 ? errno : 0;
    ::close(hProbe);
    ::unlink(probe.constData());
    if (nWritten >= 0 && static_cast<std::size_t>(nWritten) < block.size()) {
        return ENOSPC;
    }
    return nError;
}

// One section of the user's own store file; the system-wide and company-wide fallback files
// are left out, so that only what this user stored counts.
class CStoreSection {
public:
    CStoreSection(const QString& company, const QString& section)
        : m_settings(QSettings::NativeFormat, QSettings::UserScope, company,
                     QCoreApplication::applicationName()) {
        m_settings.setFallbacksEnabled(false);
        m_settings.beginGroup(section);
    }

    [[nodiscard]] QVariant Value(const QString& entry) const { return m_settings.value(entry); }
    [[nodiscard]] QString FileName() const { return m_settings.fileName(); }

    // False when the store could not be written; the value is then not kept either.
    bool Write(const QString& entry, const QVariant& value) {
        const QVariant previous = m_settings.value(entry);
        m_settings.setValue(entry, value);
        m_settings.sync();
        if (m_settings.status() != QSettings::AccessError) {
            return true;
        }
        // QSettings keeps unwritten values for the rest of the process and would show them to
        // later reads; put back what the store really holds.
        if (previous.isValid()) {
            m_settings.setValue(entry, previous);
        } else {
            m_settings.remove(entry);
        }
        return false;
    }

private:
    QSettings m_settings;
};

} // namespace

CProfile::CProfile(const QString& company) : m_company(company) {}

QString CProfile::GetProfileString(const QString& section, const QString& entry,
                                   const QString& defaultValue) const {
    const QVariant value = CStoreSection(m_company, section).Value(entry);
    return value.isValid() ? value.toString() : defaultValue;
}

int CProfile::GetProfileInt(const QString& section, const QString& entry, int defaultValue) const {
    const QVariant value = CStoreSection(m_company, section).Value(entry);
    // Through the text: QVariant's own conversion wraps numbers beyond int instead of failing.
    bool bNumber = false;
    const int nValue = value.toString().toInt(&bNumber);
    return bNumber ? nValue : defaultValue;
}

bool CProfile::WriteProfileString(const QString& section, const QString& entry,
                                  const QString& value) {
    return Write(section, entry, value);
}

bool CProfile::WriteProfileInt(const QString& section, const QString& entry, int value) {
    return Write(section, entry, value);
}

QString CProfile::FileName() const {
    return CStoreSection(m_company, QString()).FileName();
}

bool CProfile::Write(const QString& section, const QString& entry, const QVariant& value) {
    CStoreSection store(m_company, section);
    const bool bStored = store.Write(entry, value);
    m_nWriteError = bStored ? 0 : WhyCannotWrite(store.FileName());
    return bStored;
}
