#include "app/windowapplication.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

// A message given while the platform starts, kept until it is known whether a display was found.
struct CHeldMessage {
    QtMsgType type;
    QByteArray file;
    int line;
    QByteArray function;
    QByteArray category;
    QString text;
};

std::mutex g_heldMutex;
std::vector<CHeldMessage> g_held;

[[noreturn]] void ExitWithoutDisplay() {
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray where = display.isEmpty() ? QByteArrayLiteral("DISPLAY is not set")
                                               : QByteArrayLiteral("DISPLAY=") + display;
    std::fprintf(stderr, "vexlin: needs a graphical display, but none could be opened (%s)\n",
                 where.constData());
    std::fflush(stderr);
    // The platform is half made; nothing of it may run on the way out.
    std::_Exit(1);
}

// A platform that finds no display reports it as a fatal message, which would abort.
void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        ExitWithoutDisplay();
    }
    const std::lock_guard lock(g_heldMutex);
    g_held.push_back({type, context.file, context.line, context.function, context.category, text});
}

void ReplayHeldMessages() {
    std::vector<CHeldMessage> held;
    {
        const std::lock_guard lock(g_heldMutex);
        held.swap(g_held);
    }
    for (const CHeldMessage& message : held) {
        const QMessageLogContext context(message.file.constData(), message.line,
                                         message.function.constData(),
                                         message.category.constData());
        qt_message_output(message.type, context, message.text);
    }
}

} // namespace

std::unique_ptr<QApplication> MakeWindowApplication(int& argc, char** argv) {
    // A desktop set to a fraction of a whole scale (144 dpi is 1.5) would place the controls'
    // edges between device pixels, where the boxes lose borders. The scale is rounded to a whole
    // one and the fonts keep the desktop's size, so that the dialogs, laid out in font units, grow
    // with it all the same. QT_SCALE_FACTOR_ROUNDING_POLICY still chooses otherwise.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::RoundPreferFloor);
    const QtMessageHandler previous = qInstallMessageHandler(HoldMessage);
    auto pApp = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previous);
    ReplayHeldMessages();
    return pApp;
}
