// Drive letters stay the names of storage units wherever rows and datagrams
// carry them ("C:", "E:\ORV Server\cam+1\..."); this module maps a letter to a
// folder on disk and back. Every program uses it for every path that reaches
// or comes from a row or a datagram.
//
// Settings, one per letter, read by DriveMapLoad:
//   - the environment variable DESKHUB_DRIVE_<L> (DESKHUB_DRIVE_E=/srv/rec),
//   - else the value "<L>:" of the registry key DRIVEMAP_REGISTRY_KEY (HKLM),
//   - C: defaults to "<data folder>/C" when neither names it.
// A value "mount:/path" marks a mount point (a NAS unit): it is not written
// into while nothing is mounted there.
//
// All functions are safe to call from any thread.
#ifndef DRIVE_MAP_H
#define DRIVE_MAP_H

#include <string>
#include <vector>

#define DRIVEMAP_REGISTRY_KEY "Software\\Quillmark ORV Pro\\Drives"

// Loads the settings above; dataFolder is the program's data folder. Replaces
// any earlier mapping. Returns the number of mapped letters.
int DriveMapLoad(const std::string &dataFolder);

// Maps one letter (A to Z, either case). An empty folder unmaps it. The folder
// must be absolute; ".." in it is refused. 0, or -1.
int DriveMapSet(char letter, const std::string &folder, bool mountPoint = false);
void DriveMapClear();

// The mapped letters in order, upper case.
std::vector<char> DriveMapLetters();
// The folder of a letter, "" when unmapped.
std::string DriveFolder(char letter);

// "C:\a\b.avi" (or "C:", "c:/a") -> "<folder of C>/a/b.avi". "" when the
// letter is unmapped or the path is not of drive form, holds a ".." part or a
// control character.
std::string DriveToLocalPath(const std::string &drivePath);

// "<folder of C>/a/b.avi" -> "C:\a\b.avi", by the longest mapped folder that
// prefixes the path at a folder boundary. "" when none does.
std::string LocalToDrivePath(const std::string &localPath);

// NAS units: a letter mapped to a mount point and kept in the settings (the
// registry value "<L>:" becomes "mount:<folder>"), so it is mapped again at the
// next start. 0, or -1 when the letter is mapped otherwise (a folder, or by the
// environment) or the folder is refused. Mapping a NAS unit again to its own
// folder is a success.
int DriveMapSetNasUnit(char letter, const std::string &mountFolder);
// Removes a NAS unit's mapping and its setting. 0, or -1 when the letter is
// not a NAS unit set by DriveMapSetNasUnit or the settings.
int DriveMapRemoveNasUnit(char letter);
// 1 when the letter is mapped to a mount point.
int DriveIsMountPoint(char letter);

// 1 when files may be written below the letter: it is mapped and, for a mount
// point, something is mounted there. 0 otherwise.
int DriveIsWritable(char letter);

// "E:" (only a letter and its colon) whose folder is there and writable, as
// DriveIsWritable says.
int DriveUnitReachable(const std::string &unit);
// Free megabytes of a unit as the file system gives them to a user that is
// not root (f_bavail); below 0 when the unit is not reachable or cannot be
// measured.
double DriveFreeMB(const std::string &unit);

// One line of this process's mount table (/proc/self/mountinfo).
struct MountEntry {
    std::string point;    // the mount point, escapes decoded
    std::string type;     // "cifs", "tmpfs", ...
    std::string source;   // "//host/share", "/dev/sda1", ...
};
std::vector<MountEntry> ReadMountTable();
// 1 when something is mounted at the folder.
int IsMountedFolder(const std::string &folder);

// The drive strings as the system's logical drive list gives them: "C:\" and a
// zero character per mapped letter, then one more zero. UTF-16.
std::u16string DriveLogicalStrings();

#endif
