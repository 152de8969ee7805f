#include "check/checkfiles.h"

#include "io/fileidentity.h"

#include <QFile>

#include <cerrno>
#include <vector>

#include <sys/stat.h>

namespace {

struct SRole {
    QString strOption;
    QString strPath;
};

std::vector<SRole> Roles(const SCheckArgs& args) {
    std::vector<SRole> roles;
    for (const SCheckStep& step : args.steps) {
        if (!step.strFile.isEmpty()) {
            const bool bSend = step.kind == SCheckStep::EKind::Send;
            roles.push_back(
                {bSend ? QStringLiteral("--send") : QStringLiteral("--expect"), step.strFile});
        }
    }
    roles.push_back({QStringLiteral("--rx-log"), args.strRxLog});
    roles.push_back({QStringLiteral("--tx-log"), args.strTxLog});
    roles.push_back({QStringLiteral("--junit"), args.strJUnit});
    return roles;
}

std::string Name(const QString& strPath) {
    return QFile::encodeName(strPath).toStdString();
}

bool IsFileOrNothing(const QString& strPath) {
    struct stat info {};
    return ::stat(QFile::encodeName(strPath).constData(), &info) == 0 ? S_ISREG(info.st_mode)
                                                                      : errno == ENOENT;
}

} // namespace

std::optional<QString> FileOfAnotherRole(const SCheckArgs& args, ECheckWriter writer) {
    const std::vector<SRole> roles = Roles(args);
    // The writers are the last three roles, in the order of ECheckWriter.
    const std::size_t nWriter = roles.size() - 3 + static_cast<std::size_t>(writer);
    const QString& strPath = roles[nWriter].strPath;
    if (strPath.isEmpty() || !IsFileOrNothing(strPath)) {
        return std::nullopt;
    }
    for (std::size_t n = 0; n < nWriter; ++n) {
        if (NameOneFile(Name(strPath), Name(roles[n].strPath))) {
            return QStringLiteral("cannot write %1: it is the file of %2")
                .arg(strPath, roles[n].strOption);
        }
    }
    return std::nullopt;
}
