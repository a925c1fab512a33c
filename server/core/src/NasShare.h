// NAS units in their Linux form, without any I/O: the unit and share texts
// of a request, the files and argument arrays of the share check (smbclient)
// and the mount (mount.cifs), the one table that turns their messages into
// the result codes the clients know, and the drive list text of a scan.
#ifndef SERVERCORE_NAS_SHARE_H
#define SERVERCORE_NAS_SHARE_H

#include <string>
#include <vector>

namespace nas {

// The result codes of a NAS operation, as the clients show them. System
// error numbers are never sent: they collide with these (EIO is 5).
enum Result {
    RESULT_OK = 0,
    RESULT_ACCESS_DENIED = 5,       // permission, or the server does not run as root
    RESULT_GEN_FAILURE = 31,        // anything else ("Unknown error!")
    RESULT_BAD_NETPATH = 53,        // host, share or folder not found
    RESULT_ALREADY_ASSIGNED = 85,   // the unit is in use
    RESULT_INVALID_PASSWORD = 86,   // a user or password that cannot be passed on
    RESULT_BAD_DEVICE = 1200,       // not a unit "A:".."Z:"
    RESULT_SESSION_CONFLICT = 1219, // the share is mounted at another unit
    RESULT_NO_NETWORK = 1222,       // no CIFS in this kernel
    RESULT_LOGON_FAILURE = 1326,    // wrong user or password
};

// "A:".."Z:" exactly.
bool IsUnit(const std::string &unit);

// A share "\\host\share\dir" or "//host/share/dir" (the folder optional).
struct Share {
    std::string host, share;
    std::string folder;   // "a/b", "" for the share's root
};
// false for anything else, and for "." or ".." parts, control characters or
// a host that is not a plain name or address.
bool ParseShare(const std::string &path, Share *out);
// "//host/share/dir", the form mount.cifs takes.
std::string CifsSource(const Share &share);

// A user given as "DOMAIN\user" or "user"; texts with CR, LF or other
// control characters cannot go into the credential files (false).
struct Credentials {
    std::string user, domain, password;
};
bool MakeCredentials(const std::string &user, const std::string &password, Credentials *out);
// The -A file of smbclient and the credentials file of mount.cifs.
std::string SmbclientAuthText(const Credentials &c);
std::string CifsCredentialsText(const Credentials &c);

std::vector<std::string> SmbclientArgs(const std::string &program, const Share &share, int port,
                                       const std::string &authFile);
std::vector<std::string> MountArgs(const std::string &program, const Share &share, const std::string &mountPoint,
                                   const std::string &credentialsFile, int port);
std::vector<std::string> UmountArgs(const std::string &program, const std::string &mountPoint);

// The result code of a finished check, mount or unmount by its exit code
// and what it printed: smbclient's NT_STATUS names and mount.cifs's "mount
// error(N)" in one table; 0 for exit code 0; 31 when nothing matches.
int ResultFromOutput(int exitCode, const std::string &output);

// One drive of the scan: its unit and sizes in bytes.
struct DriveSize {
    std::string unit;
    double totalBytes = 0, freeBytes = 0;
};
// "C:*931.5*120.2;E:*..." in GiB with one decimal, at most maxChars
// characters: an entry that does not fit is left out whole (its unit goes
// to *leftOut), never cut.
std::string TotalDirText(const std::vector<DriveSize> &drives, size_t maxChars, std::vector<std::string> *leftOut);

} // namespace nas

#endif
