#pragma once

#include <QString>
#include <QVariantMap>

// The per-user settings store: the file "COMPANY/APPLICATION.conf" in the user's configuration
// folder (the application's name is "Vexlin"), in QSettings' ini format, one section per group of
// values. Reads yield their default for a missing value, and for an integer value that is not a
// number; a store that cannot be read behaves as empty. A store whose file is not a regular file
// (a folder, a named pipe, a device) is never opened: it reads as empty and refuses every write.
// A write replaces the whole file at once (see ReplaceFileContent): it is stored completely, or
// not at all (the write returns false, later reads do not see it, and LastWriteFailure says why).
class CProfile {
public:
    explicit CProfile(const QString& company);

    [[nodiscard]] QString GetProfileString(const QString& section, const QString& entry,
                                           const QString& defaultValue = {}) const;
    [[nodiscard]] int GetProfileInt(const QString& section, const QString& entry,
                                    int defaultValue) const;
    bool WriteProfileString(const QString& section, const QString& entry, const QString& value);
    bool WriteProfileInt(const QString& section, const QString& entry, int value);
    // Stores the entries of values (entry name to value) in the section in one step: all of them,
    // or none.
    bool WriteProfileValues(const QString& section, const QVariantMap& values);

    // The store's file, whether or not it exists yet.
    [[nodiscard]] QString FileName() const;
    // Whether the store's file is there but is not a regular file, so that it is not used.
    [[nodiscard]] bool IsNotRegularFile() const;
    // Why the last write that was refused could not be stored, in the system's words ("No space
    // left on device", "Not a regular file"); empty after a write that was stored.
    [[nodiscard]] QString LastWriteFailure() const { return m_strWriteFailure; }

private:
    [[nodiscard]] QVariant Value(const QString& section, const QString& entry) const;

    QString m_company;
    QString m_strWriteFailure;
};
