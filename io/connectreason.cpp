#include "io/connectreason.h"

#include "io/asyncsocket.h"

#include <cerrno>

QString ConnectFailureReason(int nError) {
    switch (nError) {
    case ECONNREFUSED:
        return QStringLiteral("Connection refused");
    case kHostNotFound:
        return QStringLiteral("The name could not be resolved");
    case ECANCELED:
        return QStringLiteral("Cancelled");
    case ETIMEDOUT:
        return QStringLiteral("Timed out");
    case EINVAL:
        // The only invalid argument a connect can be given is its port.
        return QStringLiteral("The port must be a number from 1 to 65535");
    default:
        return qt_error_string(nError);
    }
}
