#include "app/vexlinapp.h"

#include <QApplication>
#include <QFile>
#include <QIcon>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quorvane Systems"));
    QApplication::setApplicationName(QStringLiteral("Vexlin"));
    const QString iconPath = QStringLiteral(":/vexlin/vexlin.svg");
    if (QFile::exists(iconPath)) {
        QApplication::setWindowIcon(QIcon(iconPath));
    }
    CVexlinApp theApp;
    theApp.InitInstance();
    return 0;
}
