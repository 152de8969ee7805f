#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// The program run as a command without a window, in a process of its own: no display of any
// kind, no session bus, and a home and settings folder of its own that must stay empty. Its
// output is read line by line as it comes.
class CHeadlessProcess {
public:
    explicit CHeadlessProcess(QString strProgram);
    ~CHeadlessProcess();
    CHeadlessProcess(const CHeadlessProcess&) = delete;
    CHeadlessProcess& operator=(const CHeadlessProcess&) = delete;

    // A path in the process's own folder.
    [[nodiscard]] QString Path(const QString& strName) const;
    // Whether the settings folder is as empty as it was made.
    [[nodiscard]] bool SettingsUntouched() const;

    void Start(const QStringList& args);
    // Waits up to a generous time for an output line that contains strText; the line, or an empty
    // string when none came. Each line is found once: the next call looks at the lines after it.
    QString WaitForLine(const QString& strText);
    // Sends the signal to the running process.
    void Signal(int nSignal) const;
    // Waits for the end: the exit status, or -1 for a crash or a process that would not end.
    int Finish();
    // Every output line so far, and what went to the error output.
    [[nodiscard]] const QStringList& Lines() const { return m_lines; }
    [[nodiscard]] const QString& Errors() const { return m_strErrors; }

private:
    void ReadLines();

    QString m_strProgram;
    QTemporaryDir m_dir;
    QProcess m_process;
    QStringList m_lines;
    qsizetype m_nLooked = 0;
    QString m_strErrors;
};
