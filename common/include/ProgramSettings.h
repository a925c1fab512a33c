// A program's own settings (not those of its database): the environment
// variable of the name, else the registry store's value of that name under
// HKLM registryKey. Empty values count as unset.
#ifndef PROGRAMSETTINGS_H
#define PROGRAMSETTINGS_H

#include <string>

bool LookupProgramSetting(const char *registryKey, const char *name, std::string *out);

#endif
