#include "support/testmain.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>

void IsolateTestEnvironment() {
    static QTemporaryDir s_home;
    const QString config = s_home.path() + QStringLiteral("/config");
    const QString runtime = s_home.path() + QStringLiteral("/runtime");
    QDir().mkpath(config);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    qputenv("HOME", s_home.path().toLocal8Bit());
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvane Systems"));
    QCoreApplication::setApplicationName(QStringLiteral("Vexlin"));
}
