/*
 * Locates the running executable through /proc/self/exe to derive the program's folder and name,
 * with an environment variable able to override the folder, and creates nested folders.
 */
#include "AppPaths.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

static std::string ExePath()
{
    char buf[PATH_MAX + 1];
    // readlink does not terminate its result, hence the spare byte in the buffer.
    ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0)
        return "";
    buf[n] = '\0';
    return buf;
}

std::string GetProgramDirectory()
{
    const char *v = getenv("ORV_PROGRAM_DIR");
    if (v && *v)
        return v;
    std::string exe = ExePath();
    auto slash = exe.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : exe.substr(0, slash);
}

std::string GetProgramName()
{
    std::string exe = ExePath();
    auto slash = exe.rfind('/');
    return slash == std::string::npos ? exe : exe.substr(slash + 1);
}

bool MakeFolderPath(const std::string &folder, unsigned int mode)
{
    size_t pos = 0;
    while (pos <= folder.size()) {
        size_t slash = folder.find('/', pos);
        if (slash == std::string::npos)
            slash = folder.size();
        // For "/a/b" the prefixes are "", skipped, then "/a" and "/a/b".
        std::string sofar = folder.substr(0, slash);
        if (!sofar.empty() && mkdir(sofar.c_str(), (mode_t)mode) != 0 && errno != EEXIST)
            return false;
        pos = slash + 1;
    }
    // EEXIST also arises for a plain file, so the end result is checked.
    struct stat st;
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
