// Reading and writing INI ("private profile") files the way Windows'
// GetPrivateProfileString/WritePrivateProfileString do, for the language files
// and the registry store.
//
// - Section and key names compare without regard to letter case; the first
//   matching section and the first matching key in it win.
// - The file may be UTF-8 (with or without a byte-order mark) or UTF-16 with a
//   byte-order mark; writing keeps the file's encoding and line ends, a new file
//   is UTF-8 with "\n" line ends. All text in and out of these functions is UTF-8.
// - Key names and values are trimmed of blanks; a value wrapped in matching
//   single or double quotes loses the quotes. A line starting with ';' is a comment.
// - The key the caller passes is not trimmed: "100109 " finds no key, since the
//   keys read from the file are.
// - A key that is present with an empty value is found, with an empty value;
//   callers for which empty means missing check for it.
// - A write replaces the file through a temporary file and a rename, so a crash
//   leaves either the old or the new file. The folder is not created.
#ifndef PROFILE_FILE_H
#define PROFILE_FILE_H

#include <string>

// True with *value set when the file has the section and the key.
bool ProfileRead(const std::string &path, const std::string &section, const std::string &key,
                 std::string *value);

// The value, or def when the file, the section or the key is missing.
std::string ProfileGetString(const std::string &path, const std::string &section, const std::string &key,
                             const std::string &def);

// The leading decimal number of the value (0 when it has none), or def when the
// key is missing or its value is empty.
int ProfileGetInt(const std::string &path, const std::string &section, const std::string &key, int def);

// Sets key=value in the section, creating the file, the section and the key as
// needed. False when the names or the value cannot be stored in the format (a line
// break anywhere, '=' in the key, ']' in the section, empty section or key) or the
// file cannot be written.
bool ProfileWriteString(const std::string &path, const std::string &section, const std::string &key,
                        const std::string &value);

// Makes sure the section exists (an empty "[section]" when it did not).
bool ProfileEnsureSection(const std::string &path, const std::string &section);

#endif
