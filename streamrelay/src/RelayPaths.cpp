/*
 * Converts wide paths to UTF-8 for the file system calls; the checks use stat, so a symbolic link
 * counts as what it points to and a failed stat reads as false.
 */
#include "RelayPaths.h"

#include <errno.h>
#include <sys/stat.h>

#include "WideText.h"

namespace streamrelay {

std::string PathToUtf8(const std::wstring& path)
{
    return WideToUtf8(path);
}

bool IsDirectory(const std::wstring& path)
{
    struct stat st;
    return stat(PathToUtf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::wstring& path)
{
    struct stat st;
    return stat(PathToUtf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool CreateDirectoryPath(const std::wstring& path)
{
    std::string text = PathToUtf8(path);
    if (text.empty())
        return false;
    // For "/a/b" this makes "/a", then "/a/b"; starting at 1 skips the empty prefix before a
    // leading slash.
    for (size_t i = 1; i <= text.size(); i++) {
        if (i == text.size() || text[i] == '/') {
            std::string prefix = text.substr(0, i);
            if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST)
                return false;
        }
    }
    // EEXIST also comes back when a plain file holds the name, so this check decides.
    return IsDirectory(path);
}

} // namespace streamrelay
