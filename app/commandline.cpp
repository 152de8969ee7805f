#include "app/commandline.h"

#include "check/checkargs.h"
#include "check/commandline.h"
#include "headless/options.h"
#include "respond/commandline.h"
#include "respond/respondargs.h"

#include <QCoreApplication>

#include <cstring>

namespace {

QString Usage() {
    return CheckUsage() + QLatin1Char('\n') + RespondUsage();
}

} // namespace

int RunCommandLine(int argc, char** argv) {
    // The responder takes Qt's own event dispatcher rather than GLib's: it wakes no second time
    // for each socket notifier that a read turns off and on, as it does for every request.
    if (argc > 1 && std::strcmp(argv[1], "respond") == 0 &&
        qEnvironmentVariableIsEmpty("QT_NO_GLIB")) {
        qputenv("QT_NO_GLIB", "1");
    }
    // A core application only: nothing here may reach for a display, a session bus or the
    // settings store.
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    const QString command = args.isEmpty() ? QString() : args.takeFirst();
    if (command == QLatin1String("check")) {
        return RunCheckCommand(args);
    }
    if (command == QLatin1String("respond")) {
        return RunRespondCommand(args);
    }
    if (!args.isEmpty()) {
        return UsageError(QStringLiteral("unexpected argument \"%1\"").arg(args.first()), Usage());
    }
    if (command == QLatin1String("--help")) {
        return PrintAndExit(Usage());
    }
    if (command == QLatin1String("--version")) {
        return PrintAndExit(QStringLiteral("vexlin 1.0\n"));
    }
    return UsageError(QStringLiteral("unknown argument \"%1\"").arg(command), Usage());
}
