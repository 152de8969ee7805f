/*
 * Reduces paths and open handles to device and inode numbers that can be compared, falling back to
 * folder and name for a path that cannot be reached.
 */
#include "io/fileidentity.h"

#include <sys/stat.h>

namespace {

std::optional<SFileIdentity> Identity(const struct stat& info, std::string strName = {}) {
    return SFileIdentity{info.st_dev, info.st_ino, std::move(strName)};
}

} // namespace

std::optional<SFileIdentity> IdentifyPath(const std::string& strPath) {
    struct stat info {};
    if (strPath.empty()) {
        return std::nullopt;
    }
    if (::stat(strPath.c_str(), &info) == 0) {
        return Identity(info);
    }
    // "a/new" gives folder "a" and name "new"; "new" gives "."; "/new" gives "/", where cutting at
    // the slash would leave an empty folder.
    const std::string::size_type nSlash = strPath.find_last_of('/');
    const std::string strFolder = nSlash == std::string::npos ? std::string(".")
                                  : nSlash == 0               ? std::string("/")
                                                              : strPath.substr(0, nSlash);
    const std::string strName = nSlash == std::string::npos ? strPath : strPath.substr(nSlash + 1);
    // A path ending in a slash, such as "a/", leaves no name to identify.
    if (strName.empty() || ::stat(strFolder.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return Identity(info, strName);
}

std::optional<SFileIdentity> IdentifyHandle(int hFile) {
    struct stat info {};
    if (hFile < 0 || ::fstat(hFile, &info) != 0) {
        return std::nullopt;
    }
    return Identity(info);
}
