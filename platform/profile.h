#pragma once

#include <QString>

// The per-user settings store: company key, then the application's name ("Vexlin"), then the
// section. Reads yield their default for a missing value, and for an integer value that is not a
// number; a store that cannot be read behaves as empty, and a write that cannot be stored is
// dropped silently (the write returns false and later reads do not see it).
class CProfile {
public:
    explicit CProfile(const QString& company);

    [[nodiscard]] QString GetProfileString(const QString& section, const QString& entry,
                                           const QString& defaultValue = {}) const;
    [[nodiscard]] int GetProfileInt(const QString& section, const QString& entry,
                                    int defaultValue) const;
    bool WriteProfileString(const QString& section, const QString& entry, const QString& value);
    bool WriteProfileInt(const QString& section, const QString& entry, int value);

private:
    QString m_company;
};
