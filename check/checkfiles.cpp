/*
 * Finds out whether a file the run is about to write already serves an earlier role of the same
 * run. The roles are put in a fixed order, those before the writer become claims on file
 * identities, and the writer's path is then looked up among them.
 */
#include "check/checkfiles.h"

#include "link/fileclaims.h"

#include <QFile>

#include <vector>

namespace {

struct SRole {
    EFileRole role;
    QString strPath;
};

// The three written files are added even when their paths are empty, because FileOfAnotherRole
// finds them by their distance from the end.
std::vector<SRole> Roles(const SCheckArgs& args) {
    std::vector<SRole> roles;
    ForEachStep(args.steps, [&roles](const SStep& step) {
        if (!step.strFile.isEmpty()) {
            const bool bSend = step.kind == SStep::EKind::Send;
            roles.push_back({bSend ? EFileRole::SendFile : EFileRole::ExpectFile, step.strFile});
        }
    });
    roles.push_back({EFileRole::ReceiveLog, args.strRxLog});
    roles.push_back({EFileRole::TransmitLog, args.strTxLog});
    roles.push_back({EFileRole::Report, args.strJUnit});
    return roles;
}

// The option named in the message. Roles that Roles() does not list give an empty string.
QString Option(EFileRole role) {
    switch (role) {
    case EFileRole::SendFile:
        return QStringLiteral("--send");
    case EFileRole::ExpectFile:
        return QStringLiteral("--expect");
    case EFileRole::ReceiveLog:
        return QStringLiteral("--rx-log");
    case EFileRole::TransmitLog:
        return QStringLiteral("--tx-log");
    case EFileRole::Report:
        return QStringLiteral("--junit");
    case EFileRole::ReceiveTiming:
    case EFileRole::TransmitTiming:
    case EFileRole::Settings:
    case EFileRole::None:
        break;
    }
    return {};
}

std::string Name(const QString& strPath) {
    return QFile::encodeName(strPath).toStdString();
}

} // namespace

std::optional<QString> FileOfAnotherRole(const SCheckArgs& args, ECheckWriter writer) {
    const std::vector<SRole> roles = Roles(args);
    // The writers are the last three roles, in the order of ECheckWriter.
    const std::size_t nWriter = roles.size() - 3 + static_cast<std::size_t>(writer);
    std::vector<SFileClaim> claims;
    // Stops before the writer itself, which would otherwise collide with its own claim.
    for (std::size_t n = 0; n < nWriter; ++n) {
        if (const std::optional<SFileIdentity> identity = ClaimedIdentity(Name(roles[n].strPath))) {
            claims.push_back({roles[n].role, *identity});
        }
    }
    const QString& strPath = roles[nWriter].strPath;
    const EFileRole holder = FindClaim(claims, Name(strPath));
    if (holder == EFileRole::None) {
        return std::nullopt;
    }
    return QStringLiteral("cannot write %1: it is the file of %2").arg(strPath, Option(holder));
}
