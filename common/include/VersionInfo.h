// The program's version text for the about box and its build-time text.
#ifndef VERSION_INFO_H
#define VERSION_INFO_H

#include <string>

// "%d.%d.%d.%d" of the version the program was built with (the project version,
// "1.0.0.0"); 1, or 0 with text left as it was when the build carries no version.
int GetProgramVersion(std::string &text);

// "build_%04d-%02d-%02d %02d:%02d:%02d" of the executable's modification time in
// local time; 1, or 0 with text left as it was when the file cannot be read.
int GetBuildTimeText(std::string &text);

#endif
