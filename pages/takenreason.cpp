#include "pages/takenreason.h"

namespace {

QString RoleName(EFileRole role) {
    switch (role) {
    case EFileRole::ReceiveLog:
        return QStringLiteral("receive log");
    case EFileRole::TransmitLog:
        return QStringLiteral("transmit log");
    case EFileRole::ReceiveTiming:
        return QStringLiteral("timing file of the receive log");
    case EFileRole::TransmitTiming:
        return QStringLiteral("timing file of the transmit log");
    case EFileRole::Settings:
        return QStringLiteral("settings file");
    case EFileRole::SendFile:
    case EFileRole::ExpectFile:
    case EFileRole::Report:
    case EFileRole::None:
        break;
    }
    return {};
}

[[nodiscard]] bool AreTheTwoLogs(EFileRole first, EFileRole second) {
    return (first == EFileRole::ReceiveLog && second == EFileRole::TransmitLog) ||
           (first == EFileRole::TransmitLog && second == EFileRole::ReceiveLog);
}

} // namespace

QString TakenReason(const QString& strPath, EFileRole holder, EFileRole taker) {
    if (AreTheTwoLogs(holder, taker)) {
        return QStringLiteral("The file \"%1\" already records the other direction; one file "
                              "cannot take both.")
            .arg(strPath);
    }
    return QStringLiteral("The file \"%1\" is the %2; one file cannot take both.")
        .arg(strPath, RoleName(holder));
}
