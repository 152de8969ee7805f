#include "platform/serialports.h"

#include "platform/serialport.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSerialPortInfo>
#include <QSet>

namespace {

// The device each link of strByIdDir leads to, by the device's real path.
[[nodiscard]] QHash<QString, QString> StableNames(const QString& strByIdDir) {
    QHash<QString, QString> names;
    // Links to device nodes count as system entries, so QDir::Files alone would leave them out.
    // The name order decides which link wins below.
    const QFileInfoList links =
        QDir(strByIdDir).entryInfoList(QDir::System | QDir::Files, QDir::Name);
    for (const QFileInfo& link : links) {
        const QString strDevice = link.canonicalFilePath();
        // A dangling link has an empty canonical path and is skipped. When two links lead to one
        // device, the first by name is kept.
        if (link.isSymLink() && !strDevice.isEmpty() && !names.contains(strDevice)) {
            names.insert(strDevice, link.absoluteFilePath());
        }
    }
    return names;
}

// A device's identity for spotting the same port under two names.
[[nodiscard]] QString RealPath(const QString& strPath) {
    // The canonical path is empty for a path that does not exist; falling back to the path itself
    // keeps absent ports from all sharing one empty identity.
    const QString strReal = QFileInfo(strPath).canonicalFilePath();
    return strReal.isEmpty() ? strPath : strReal;
}

} // namespace

QStringList SerialPortChoices(const QStringList& devicePaths, const QString& strByIdDir) {
    QStringList choices;
    QSet<QString> seen;
    for (int nCom = 1; nCom <= 4; ++nCom) {
        const QString strName = QStringLiteral("COM%1").arg(nCom);
        choices.append(strName);
        seen.insert(RealPath(QString::fromStdString(SerialDevicePath(strName.toStdString()))));
    }
    const QHash<QString, QString> stableNames = StableNames(strByIdDir);
    for (const QString& strPath : devicePaths) {
        const QString strReal = RealPath(strPath);
        if (!seen.contains(strReal)) {
            seen.insert(strReal);
            choices.append(stableNames.value(strReal, strPath));
        }
    }
    return choices;
}

QStringList AvailableSerialPorts() {
    QStringList devicePaths;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        devicePaths.append(info.systemLocation());
    }
    return SerialPortChoices(devicePaths, QStringLiteral("/dev/serial/by-id"));
}
