/*
 * Refuses a log that would overwrite a file of the run by comparing file identities rather than
 * path strings. The list of files to compare with grows by the receive log between the two checks.
 */
#include "respond/respondfiles.h"

#include "link/fileclaims.h"

#include <QFile>

#include <vector>

namespace {

struct SNamedFile {
    QString strPath;
    QString strWhose;
};

std::optional<SFileIdentity> Identity(const QString& strPath) {
    return strPath.isEmpty() ? std::nullopt
                             : ClaimedIdentity(QFile::encodeName(strPath).toStdString());
}

// Why strLog may not be written: the first of the files before it that it is.
std::optional<QString> LogInOneOf(const QString& strLog, const std::vector<SNamedFile>& before) {
    const std::optional<SFileIdentity> log = Identity(strLog);
    // Two empty optionals compare equal, so without this return a log without an identity would
    // clash with a listed file that has none either.
    if (!log) {
        return std::nullopt;
    }
    for (const SNamedFile& file : before) {
        if (Identity(file.strPath) == log) {
            return QStringLiteral("cannot write %1: it is the file of %2")
                .arg(strLog, file.strWhose);
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> LogInAFileOfTheRun(const SRespondArgs& args, const SRules& rules) {
    std::vector<SNamedFile> read{{args.strRules, QStringLiteral("--rules")}};
    for (const QString& strReply : rules.replyFiles) {
        read.push_back({strReply, QStringLiteral("a reply-file line")});
    }
    if (std::optional<QString> clash = LogInOneOf(args.strRxLog, read)) {
        return clash;
    }
    // Added after its own check, or the receive log would be found to clash with itself.
    read.push_back({args.strRxLog, QStringLiteral("--rx-log")});
    return LogInOneOf(args.strTxLog, read);
}
