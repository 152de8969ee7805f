#include "platform/profile.h"

#include <QCoreApplication>
#include <QSettings>

namespace {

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
    return CStoreSection(m_company, section).Write(entry, value);
}

bool CProfile::WriteProfileInt(const QString& section, const QString& entry, int value) {
    return CStoreSection(m_company, section).Write(entry, value);
}
