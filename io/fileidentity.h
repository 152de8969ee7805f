#pragma once

#include <optional>
#include <string>

#include <sys/types.h>

// Which file a path names, by identity rather than by spelling: two paths name one file when they
// reach the same device and inode after following links ("a/../f", "./f", a hard or a symbolic
// link). A file that does not exist yet is known by its folder's identity and its own name, so
// that two names of a file about to be made are one file too.
struct SFileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::string strName; // the name in that folder, for a file that does not exist yet
    bool operator==(const SFileIdentity&) const = default;
};

// The identity of the file strPath names; none when neither it nor its folder exists.
[[nodiscard]] std::optional<SFileIdentity> IdentifyPath(const std::string& strPath);
// The identity of the file that hFile has open; none when the handle is not open.
[[nodiscard]] std::optional<SFileIdentity> IdentifyHandle(int hFile);
