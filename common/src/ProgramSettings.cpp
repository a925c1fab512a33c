/*
 * Looks a setting up in the environment first and then in the registry; an empty value in either
 * counts as not set.
 */
#include "ProgramSettings.h"

#include <stdlib.h>

#include "CRegistryHelper.h"

bool LookupProgramSetting(const char *registryKey, const char *name, std::string *out)
{
    const char *v = getenv(name);
    if (v && *v) {
        *out = v;
        return true;
    }
    char buf[1024] = {0};
    if (CRegistryHelper::GetStringValue(HKEY_LOCAL_MACHINE, registryKey, name, "", buf, sizeof buf) && buf[0]) {
        *out = buf;
        return true;
    }
    return false;
}
