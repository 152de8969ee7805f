/*
 * Finds the role that already holds the file a path names, comparing file identities, not path
 * strings.
 */
#include "link/fileclaims.h"

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>

std::optional<SFileIdentity> ClaimedIdentity(const std::string& strPath) {
    struct stat info {};
    // Of the stat errors only ENOENT passes, as a file still to be made; the others give no
    // identity.
    const bool bFileOrNothing =
        ::stat(strPath.c_str(), &info) == 0 ? S_ISREG(info.st_mode) : errno == ENOENT;
    return bFileOrNothing ? IdentifyPath(strPath) : std::nullopt;
}

EFileRole FindClaim(const std::vector<SFileClaim>& claims, const std::string& strPath) {
    const std::optional<SFileIdentity> identity = ClaimedIdentity(strPath);
    if (!identity) {
        return EFileRole::None;
    }
    const auto found = std::find_if(claims.cbegin(), claims.cend(), [&](const SFileClaim& claim) {
        return claim.identity == *identity;
    });
    return found != claims.cend() ? found->role : EFileRole::None;
}
