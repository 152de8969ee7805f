/*
 * Redirects the process's settings to a temporary home, then runs a test object with a message
 * filter chained in front of the test log. The isolation comes before the application object is
 * created, the filter only once the log has installed its handler.
 */
#include "support/testmain.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

// Set by RunTests; the filter calls it without a null check.
QtMessageHandler g_testLogHandler = nullptr;

void DropKnownPlatformWarnings(QtMsgType type, const QMessageLogContext& context,
                               const QString& text) {
    if (type == QtWarningMsg &&
        text == QLatin1String("This plugin does not support propagateSizeHints()")) {
        return;
    }
    g_testLogHandler(type, context, text);
}

} // namespace

void IsolateTestEnvironment() {
    // Being static, the folder outlasts this call and is removed at process exit.
    static QTemporaryDir s_home;
    const QString config = s_home.path() + QStringLiteral("/config");
    const QString runtime = s_home.path() + QStringLiteral("/runtime");
    QDir().mkpath(config);
    QDir().mkpath(runtime);
    // A runtime folder must be accessible to its owner alone, which Qt checks.
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    qputenv("HOME", s_home.path().toLocal8Bit());
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvane Systems"));
    QCoreApplication::setApplicationName(QStringLiteral("Vexlin"));
}

int RunTests(QObject& rTests, int argc, char** argv) {
    // The test log installs its own message handler as it starts; the filter goes in front of it.
    QTest::qInit(&rTests, argc, argv);
    // The install returns the handler it replaces, here the one the filter forwards to.
    g_testLogHandler = qInstallMessageHandler(DropKnownPlatformWarnings);
    const int nResult = QTest::qRun();
    qInstallMessageHandler(g_testLogHandler);
    QTest::qCleanup();
    return nResult;
}
