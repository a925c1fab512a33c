// Folder tests and creation, wide-to-multibyte conversion, and the camera's
// recording and snapshot paths ('/' paths below the folder that the caller maps
// the camera's save drive to) as the camera's records hold them. The names are
// built by the common module (RecordNames.h).
#pragma once

#include <ctime>
#include <string>

#include "RecordNames.h"

namespace camlink {

// Longest path the camera's records hold (characters, without the terminator).
constexpr size_t kCamPathMax = 255;

// True when the first entry matching path (a name or a glob pattern) is a folder.
bool FindFirstMatchingFile(const wchar_t *path);

// Creates every missing folder of path, the outer ones first; true whatever the
// creations did (a folder that was not made shows when a file in it is opened).
bool CreateDirectoryPath(const wchar_t *path);

// Text is UTF-8 here, so every code page converts to UTF-8. With escape a
// backslash goes before every backslash and single quote (SQL literals). The
// bytes written with the terminating zero, or 0 (out unusable) when text is
// NULL or empty or the result does not fit into outSize - 1 bytes.
int Widechar_2_Multibyte(int codePage, const wchar_t *text, char *out, int outSize, int escape);

// The camera's layout. Each returns 0, or -1 when the result would be longer
// than kCamPathMax characters (a path is refused, never cut). Names are
// sanitised (SanitizeNameComponent); folders are taken as given, a trailing
// separator dropped.
//   camera folder     dir/product/name+id
//   recording folder  camera/QM_Record/YYYY-MM-DD
//   recording file    folder/name+id_YYYYMMDD-HHMMSS_type.avi
//   closed recording  file without ".avi", then _length.avi
//   snapshot folder   camera/IMAGE/YYYY-MM-DD, or camera/IMAGE-MANUAL for type 1
//   snapshot file     folder/name_YYYYMMDD-HHMMSS_type_counter.jpg
int BuildCameraFolder(const std::wstring &dir, const std::wstring &product, const std::wstring &name, int id,
                      std::wstring *out);
// dir/product/name: the later form's camera folder without the id.
int BuildNamedCameraFolder(const std::wstring &dir, const std::wstring &product, const std::wstring &name,
                           std::wstring *out);
int BuildRecordFolder(const std::wstring &cameraFolder, const struct tm &start, std::wstring *out);
int BuildRecordFile(const std::wstring &recordFolder, const std::wstring &name, int id, const struct tm &start,
                    int type, std::wstring *out);
int BuildClosedRecordName(const std::wstring &file, int lengthSeconds, std::wstring *out);
int BuildImageFolder(const std::wstring &cameraFolder, int type, const struct tm &when, std::wstring *out);
int BuildImageFile(const std::wstring &imageFolder, const std::wstring &name, const struct tm &when, int type,
                   int counter, std::wstring *out);

} // namespace camlink
