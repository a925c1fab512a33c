// The relayed camera's folders on disk. Its folder and file names are built by
// the common module (RecordNames.h) with the relay's product folder word.
#ifndef STREAMRELAY_RELAY_PATHS_H
#define STREAMRELAY_RELAY_PATHS_H

#include <string>

#include "RecordNames.h"

namespace streamrelay {

// The product folder word of the relay's recordings.
#define RELAY_PRODUCT_FOLDER L"ORV Server"

// Creates every missing folder of the path; true when it is a folder at the end.
bool CreateDirectoryPath(const std::wstring& path);
bool IsDirectory(const std::wstring& path);
bool FileExists(const std::wstring& path);

std::string PathToUtf8(const std::wstring& path);

} // namespace streamrelay

#endif
