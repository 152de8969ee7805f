#pragma once

#include <QList>
#include <QString>

// A serial port as the system describes it.
struct SSystemPort {
    QString strPath;
    QString strDescription;
    QString strSerialNumber;
};

// One entry of the serial dialog's port list: what is opened, and what the list shows.
struct SSerialPortChoice {
    QString strPath;
    QString strLabel;

    friend bool operator==(const SSerialPortChoice&, const SSerialPortChoice&) = default;
};

// The ports the serial dialog offers: "COM1" to "COM4" first, then every other port of ports by
// the link in strByIdDir that leads to it (a name that stays the same when the adapter moves to
// another socket), or by its own path where no link does. A system port's label is that name
// followed by " — " and its description and serial number, those of the two that the system
// gives; with neither, the name alone. A device that COM1 to COM4 already name, or that is listed
// twice, appears once.
[[nodiscard]] QList<SSerialPortChoice> SerialPortChoices(const QList<SSystemPort>& ports,
                                                         const QString& strByIdDir);

// The stable name of strPath: the link in strByIdDir that leads to the same device, or strPath
// itself where none does.
[[nodiscard]] QString StableSerialPortName(const QString& strPath, const QString& strByIdDir);

// The by-id folder of this system's serial adapters.
[[nodiscard]] QString SerialByIdDir();

// SerialPortChoices for the ports this system has, with the links of SerialByIdDir.
[[nodiscard]] QList<SSerialPortChoice> AvailableSerialPorts();
