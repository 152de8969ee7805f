/*
 * Makes one open() call and reads errno right after it, only on failure.
 */
#include "link/outputfile.h"

#include <cerrno>

#include <fcntl.h>

SOutputFile OpenOutputFile(const std::string& strPath) {
    const int hFile =
        ::open(strPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
    return {hFile, hFile < 0 ? errno : 0};
}
