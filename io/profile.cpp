#include "io/profile.h"

#include "io/filereplace.h"
#include "io/initext.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Why the store's file cannot be read; empty when it can, and when it is not there yet. It is
// looked at before it is opened, and opened only when it is a regular file.
QString WhyCannotRead(const QString& strFile) {
    if (QString strReason = WhyNoRegularFile(strFile); !strReason.isEmpty()) {
        return strReason;
    }
    const int hFile = ::open(QFile::encodeName(strFile).constData(), O_RDONLY | O_CLOEXEC);
    if (hFile < 0) {
        return errno == ENOENT ? QString() : qt_error_string(errno);
    }
    ::close(hFile);
    return {};
}

// Every value in the file, by "Section/Entry"; only for a file that WhyCannotRead lets through.
QVariantMap StoredValues(const QString& strFile) {
    const QSettings store(strFile, QSettings::IniFormat);
    QVariantMap values;
    for (const QString& key : store.allKeys()) {
        values.insert(key, store.value(key));
    }
    return values;
}

} // namespace

CProfile::CProfile(const QString& company) : m_company(company) {}

QString CProfile::GetProfileString(const QString& section, const QString& entry,
                                   const QString& defaultValue) const {
    const QVariant value = Value(section, entry);
    return value.isValid() ? value.toString() : defaultValue;
}

int CProfile::GetProfileInt(const QString& section, const QString& entry, int defaultValue) const {
    const QVariant value = Value(section, entry);
    // Through the text: QVariant's own conversion wraps numbers beyond int instead of failing.
    bool bNumber = false;
    const int nValue = value.toString().toInt(&bNumber);
    return bNumber ? nValue : defaultValue;
}

bool CProfile::WriteProfileString(const QString& section, const QString& entry,
                                  const QString& value) {
    return WriteProfileValues(section, {{entry, value}});
}

bool CProfile::WriteProfileInt(const QString& section, const QString& entry, int value) {
    return WriteProfileValues(section, {{entry, value}});
}

bool CProfile::WriteProfileValues(const QString& section, const QVariantMap& values) {
    // QSettings does not say when its file could not be written (a full disk leaves it cut
    // short), so it only reads; the file is written here, whole.
    const QString strFile = FileName();
    m_strWriteFailure = WhyCannotRead(strFile);
    if (m_strWriteFailure.isEmpty()) {
        QVariantMap stored = StoredValues(strFile);
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            stored.insert(section + u'/' + it.key(), it.value());
        }
        m_strWriteFailure = ReplaceFileContent(strFile, IniText(stored));
    }
    return m_strWriteFailure.isEmpty();
}

QString CProfile::FileName() const {
    // Where QSettings keeps a user's settings of this company and application.
    return QStringLiteral("%1/%2/%3.conf")
        .arg(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), m_company,
             QCoreApplication::applicationName());
}

bool CProfile::IsNotRegularFile() const {
    struct stat info {};
    return ::stat(QFile::encodeName(FileName()).constData(), &info) == 0 && !S_ISREG(info.st_mode);
}

QVariant CProfile::Value(const QString& section, const QString& entry) const {
    const QString strFile = FileName();
    if (!WhyNoRegularFile(strFile).isEmpty()) {
        return {};
    }
    return QSettings(strFile, QSettings::IniFormat).value(section + u'/' + entry);
}
