/*
 * Finds out whether a path names a file that a writer already holds, and words the refusal. Paths
 * are compared by file identity and not by spelling, so FindClaim first gets one from
 * ClaimedIdentity.
 */
#include "pages/fileclaims.h"

#include <algorithm>

#include <sys/stat.h>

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

std::optional<SFileIdentity> ClaimedIdentity(const std::string& strPath) {
    struct stat info {};
    // stat follows symbolic links, so a link to a device counts as a device. A path where stat
    // fails, such as a file not made yet, still goes on to IdentifyPath.
    if (!strPath.empty() && ::stat(strPath.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return IdentifyPath(strPath);
}

EFileRole FindClaim(const std::vector<SFileClaim>& claims, const std::string& strPath) {
    const std::optional<SFileIdentity> identity = ClaimedIdentity(strPath);
    // Without an identity there is nothing to compare, so the path counts as unclaimed.
    if (!identity) {
        return EFileRole::None;
    }
    const auto found = std::find_if(claims.cbegin(), claims.cend(), [&](const SFileClaim& claim) {
        return claim.identity == *identity;
    });
    return found != claims.cend() ? found->role : EFileRole::None;
}

QString TakenReason(const QString& strPath, EFileRole holder, EFileRole taker) {
    if (AreTheTwoLogs(holder, taker)) {
        return QStringLiteral("The file \"%1\" already records the other direction; one file "
                              "cannot take both.")
            .arg(strPath);
    }
    // Both values go into one arg call, so a "%2" within the path is not taken for the role's
    // place.
    return QStringLiteral("The file \"%1\" is the %2; one file cannot take both.")
        .arg(strPath, RoleName(holder));
}
