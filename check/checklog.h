#pragma once

#include <QFile>
#include <QString>

// Opens (and empties, or makes) strPath for writing without waiting: a named pipe without a
// reader fails at once (ENXIO) instead of holding the run in open() for ever. False, with the
// reason, when it cannot.
[[nodiscard]] bool OpenToWrite(QFile& rFile, const QString& strPath, QString& rstrError);

// The raw log of one direction of a check run: the bytes themselves, one delivery after another,
// no header, as the window writes them. The file is emptied when the run starts and every
// delivery is flushed before Write returns, so an interrupted run leaves all it saw. Without a
// path it logs nothing.
class CCheckLog {
public:
    // False, with the reason, when the file cannot be made.
    [[nodiscard]] bool Open(const QString& strPath, QString& rstrError);
    // False, with the reason, when the write failed (the disk is full); the log stops then.
    [[nodiscard]] bool Write(const char* pBytes, qint64 nLength, QString& rstrError);
    void Close() { m_file.close(); }

private:
    QString m_strPath;
    QFile m_file;
};
