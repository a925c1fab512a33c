// Every folder and file name the relayed camera builds: camera folder,
// recording path, snapshot path and the finished recording's name.
#ifndef STREAMRELAY_RELAY_PATHS_H
#define STREAMRELAY_RELAY_PATHS_H

#include <time.h>

#include <string>

// The product folder word of the relay's recordings.
#define RELAY_PRODUCT_FOLDER L"ORV Server"

// A camera name made safe as one path element: separators, control
// characters and ".." become '_'; an empty name becomes "_".
std::wstring SanitizePathElement(const std::wstring& name);

// "<folder>/ORV Server/<name>+<id>" without a trailing separator.
std::wstring CameraFolder(const std::wstring& saveDir, const std::wstring& name, int id);
// "<camera>/QM_Record/YYYY-MM-DD" and "<day>/<name>+<id>_YYYYMMDD-HHMMSS_<type>.avi".
std::wstring RecordDayFolder(const std::wstring& cameraFolder, const struct tm& local);
std::wstring AviFileName(const std::wstring& dayFolder, const std::wstring& name, int id, const struct tm& local,
                         int type);
// Type 1: "<camera>/IMAGE-MANUAL"; other types "<camera>/IMAGE/YYYY-MM-DD".
std::wstring ImageFolder(const std::wstring& cameraFolder, const struct tm& local, int type);
std::wstring ImageFileName(const std::wstring& folder, const std::wstring& name, const struct tm& local, int type,
                           int counter);
// The finished recording's name: ".avi" replaced by "_<seconds>.avi".
std::wstring FinishedAviName(const std::wstring& path, int seconds);

// Creates every missing folder of the path; true when it is a folder at the end.
bool CreateDirectoryPath(const std::wstring& path);
bool IsDirectory(const std::wstring& path);
bool FileExists(const std::wstring& path);

std::string PathToUtf8(const std::wstring& path);

#endif
