/*
 * Adapts the text and drive mapping functions to the camera module's types, turning wide text into
 * UTF-8 on the way and answering a null relay or path with an empty string.
 */
#include <errno.h>
#include <stdio.h>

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
    // A name longer than 31 characters is cut.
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
    return DriveUnitReachable(unit) != 0;
}

double MeasureFreeMB(const std::string &unit)
{
    return DriveFreeMB(unit);
}

}  // namespace camera
