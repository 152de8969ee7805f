#pragma once

#include <QString>

// The per-user settings store: company key, then the application's name ("Vexlin"), then the
// section. Reads yield their default for a missing value, and for an integer value that is not a
// number; a store that cannot be read behaves as empty, and a write that cannot be stored is
// dropped (the write returns false and later reads do not see it); LastWriteError then says why.
class CProfile {
public:
    explicit CProfile(const QString& company);

    [[nodiscard]] QString GetProfileString(const QString& section, const QString& entry,
                                           const QString& defaultValue = {}) const;
    [[nodiscard]] int GetProfileInt(const QString& section, const QString& entry,
                                    int defaultValue) const;
    bool WriteProfileString(const QString& section, const QString& entry, const QString& value);
    bool WriteProfileInt(const QString& section, const QString& entry, int value);

    // The store's file, whether or not it exists yet.
    [[nodiscard]] QString FileName() const;
    // Why the last write that was refused could not be stored, as an errno value; 0 after a write
    // that was stored, and when the system names no reason.
    [[nodiscard]] int LastWriteError() const { return m_nWriteError; }

private:
    bool Write(const QString& section, const QString& entry, const QVariant& value);

    QString m_company;
    int m_nWriteError = 0;
};
