#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include "CameraModuleInternal.h"
#include "DriveMap.h"
#include "Streamrelay.h"
#include "StreamrelayNames.h"
#include "WideText.h"

namespace camera {

std::string CameraName(CStreamrelay *relay)
{
    return relay ? WideToUtf8(relay->m_wszName) : std::string();
}

std::string SessionName(const char *kind, int index)
{
    char name[32];
    snprintf(name, sizeof name, "%s%d", kind, index);
    return name;
}

std::string LocalToStored(const wchar_t *path)
{
    if (!path)
        return "";
    return LocalToDrivePath(WideToUtf8(path));
}

std::string StoredToLocal(const std::string &stored)
{
    return DriveToLocalPath(stored);
}

bool UnitReachable(const std::string &unit)
{
    if (unit.size() != 2 || unit[1] != ':')
        return false;
    if (!DriveIsWritable(unit[0]))
        return false;
    struct stat st;
    std::string folder = DriveFolder(unit[0]);
    return !folder.empty() && stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

double MeasureFreeMB(const std::string &unit)
{
    if (!UnitReachable(unit))
        return -1;
    struct statvfs vfs;
    if (statvfs(DriveFolder(unit[0]).c_str(), &vfs) != 0)
        return -1;
    return (double)vfs.f_bavail * (double)vfs.f_frsize / 1024.0 / 1024.0;
}

}  // namespace camera
