/*
 * Runs a program without a display or session bus and with its home and settings in a temporary
 * folder, then lets a test follow its output. Start comes first; WaitForLine and Finish both
 * collect standard output through ReadLines, while standard error is gathered in Finish.
 */
#include "support/headlessprocess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcessEnvironment>

#include <csignal>

namespace {

constexpr int kGenerousMs = 20000;

} // namespace

CHeadlessProcess::CHeadlessProcess(QString strProgram) : m_strProgram(std::move(strProgram)) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QStringList windowed{"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                               "QT_QPA_PLATFORM", "XAUTHORITY"};
    for (const QString& strName : windowed) {
        env.remove(strName);
    }
    QDir().mkpath(Path(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), Path(QStringLiteral("config")));
    env.insert(QStringLiteral("HOME"), m_dir.path());
    m_process.setProcessEnvironment(env);
}

CHeadlessProcess::~CHeadlessProcess() {
    // Kills a program that a test left running, and waits so that it is gone before the members
    // are destroyed.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

QString CHeadlessProcess::Path(const QString& strName) const {
    return m_dir.filePath(strName);
}

bool CHeadlessProcess::SettingsUntouched() const {
    return QDir(Path(QStringLiteral("config")))
        .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
        .isEmpty();
}

void CHeadlessProcess::Start(const QStringList& args) {
    m_process.start(m_strProgram, args);
}

QString CHeadlessProcess::WaitForLine(const QString& strText) {
    const QDeadlineTimer deadline(kGenerousMs);
    for (;;) {
        ReadLines();
        // m_nLooked carries over between calls and also passes the line returned, so each line is
        // looked at once and texts must be awaited in the order they are printed.
        for (; m_nLooked < m_lines.size(); ++m_nLooked) {
            if (m_lines.at(m_nLooked).contains(strText)) {
                return m_lines.at(m_nLooked++);
            }
        }
        // Tested after the lines were searched, so output that has already arrived is still found
        // when the program has ended.
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning) {
            return {};
        }
        m_process.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    }
}

void CHeadlessProcess::Signal(int nSignal) const {
    ::kill(static_cast<pid_t>(m_process.processId()), nSignal);
}

int CHeadlessProcess::Finish() {
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(kGenerousMs)) {
        m_process.kill();
        m_process.waitForFinished();
        return -1;
    }
    ReadLines();
    m_strErrors += QString::fromUtf8(m_process.readAllStandardError());
    // A crash gives -1, as does the timeout above.
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

void CHeadlessProcess::ReadLines() {
    // Takes whole lines only, so chopped(1) removes just the line feed; an unfinished line stays
    // buffered.
    while (m_process.canReadLine()) {
        m_lines << QString::fromUtf8(m_process.readLine()).chopped(1);
    }
}
