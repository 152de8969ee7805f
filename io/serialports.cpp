/*
 * Builds the list of serial ports to choose from, and finds lasting names for device paths.
 * Devices are compared by their canonical path, so a link and its target count as one.
 * AvailableSerialPorts gathers what Qt reports and hands it to SerialPortChoices, which works on
 * its arguments and the by-id links alone.
 */
#include "io/serialports.h"

#include "io/serialport.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSerialPortInfo>
#include <QSet>
#include <QStringList>

namespace {

// The device each link of strByIdDir leads to, by the device's real path.
[[nodiscard]] QHash<QString, QString> StableNames(const QString& strByIdDir) {
    QHash<QString, QString> names;
    const QFileInfoList links =
        QDir(strByIdDir).entryInfoList(QDir::System | QDir::Files, QDir::Name);
    for (const QFileInfo& link : links) {
        const QString strDevice = link.canonicalFilePath();
        // A dangling link has no canonical path and is skipped. Where several links lead to one
        // device, the first by name wins, so the choice doesn't depend on directory order.
        if (link.isSymLink() && !strDevice.isEmpty() && !names.contains(strDevice)) {
            names.insert(strDevice, link.absoluteFilePath());
        }
    }
    return names;
}

// A device's identity for spotting the same port under two names.
[[nodiscard]] QString RealPath(const QString& strPath) {
    const QString strReal = QFileInfo(strPath).canonicalFilePath();
    // A path that doesn't exist resolves to nothing; it then stands for itself, so absent devices
    // still compare by name.
    return strReal.isEmpty() ? strPath : strReal;
}

[[nodiscard]] QString Label(const QString& strName, const SSystemPort& port) {
    QStringList details;
    for (const QString& strDetail : {port.strDescription, port.strSerialNumber}) {
        if (!strDetail.trimmed().isEmpty()) {
            details.append(strDetail.trimmed());
        }
    }
    return details.isEmpty() ? strName : strName + QStringLiteral(" — ") + details.join(u' ');
}

} // namespace

QList<SSerialPortChoice> SerialPortChoices(const QList<SSystemPort>& ports,
                                           const QString& strByIdDir) {
    QList<SSerialPortChoice> choices;
    QSet<QString> seen;
    for (int nCom = 1; nCom <= 4; ++nCom) {
        const QString strName = QStringLiteral("COM%1").arg(nCom);
        choices.append({strName, strName});
        // COM1 marks /dev/ttyS0 as seen and COM4 /dev/ttyS3, so the loop below doesn't list them
        // again under their system paths.
        seen.insert(RealPath(QString::fromStdString(SerialDevicePath(strName.toStdString()))));
    }
    const QHash<QString, QString> stableNames = StableNames(strByIdDir);
    for (const SSystemPort& port : ports) {
        const QString strReal = RealPath(port.strPath);
        if (!seen.contains(strReal)) {
            seen.insert(strReal);
            const QString strName = stableNames.value(strReal, port.strPath);
            choices.append({strName, Label(strName, port)});
        }
    }
    return choices;
}

QString StableSerialPortName(const QString& strPath, const QString& strByIdDir) {
    // A strPath that is itself a link is resolved first, so it may come back as another link to
    // the same device.
    return StableNames(strByIdDir).value(RealPath(strPath), strPath);
}

QString SerialByIdDir() {
    return QStringLiteral("/dev/serial/by-id");
}

QList<SSerialPortChoice> AvailableSerialPorts() {
    QList<SSystemPort> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        ports.append({info.systemLocation(), info.description(), info.serialNumber()});
    }
    return SerialPortChoices(ports, SerialByIdDir());
}
