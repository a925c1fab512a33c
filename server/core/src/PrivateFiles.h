// Files that hold secrets or settings of the companion programs: folders
// 0700, files 0600, written whole (temp then rename) so a reader never sees
// half a file.
#ifndef SERVERCORE_PRIVATE_FILES_H
#define SERVERCORE_PRIVATE_FILES_H

#include <string>

// Creates the folder and its missing parents; the folder itself gets 0700.
// true when it is a folder afterwards.
bool MakePrivateFolder(const std::string &folder);
// Replaces the file with text, 0600. false (and a log line) on failure.
bool WritePrivateFile(const std::string &path, const std::string &text);
// A new 0600 file of a name of its own in the folder, holding text; its path,
// or "" on failure. The caller removes it.
std::string WriteSecretTempFile(const std::string &folder, const std::string &text);

#endif
