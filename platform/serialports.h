#pragma once

#include <QString>
#include <QStringList>

// The port names the serial dialog offers: "COM1" to "COM4" first, then every other serial port
// of devicePaths by the link in strByIdDir that leads to it (a name that stays the same when the
// adapter moves to another socket), or by its own path where no link does. A device that COM1 to
// COM4 already name, or that is listed twice, appears once.
[[nodiscard]] QStringList SerialPortChoices(const QStringList& devicePaths,
                                            const QString& strByIdDir);

// SerialPortChoices for the ports this system has, with the by-id links of /dev/serial/by-id.
[[nodiscard]] QStringList AvailableSerialPorts();
