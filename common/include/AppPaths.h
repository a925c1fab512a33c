// Where a program keeps what the system puts "beside the program": logs, Crash/,
// Lang/. The folder of the running executable, unless ORV_PROGRAM_DIR names
// another (an installed program's own folder is often not writable; tests).
#ifndef APP_PATHS_H
#define APP_PATHS_H

#include <string>

std::string GetProgramDirectory();
// The executable's file name without its folder ("deskhub").
std::string GetProgramName();

// Makes every missing folder of the path with the mode given; true when the
// path is a folder afterwards.
bool MakeFolderPath(const std::string &folder, unsigned int mode);

#endif
