#include "AppPaths.h"

#include <stdlib.h>
#include <unistd.h>

#include <climits>

static std::string ExePath()
{
    char buf[PATH_MAX + 1];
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
