/*
 * Pure text work for network shares, with no state kept between calls. A client's path becomes a
 * Share and a user text becomes Credentials; from these come the source name, the two credential
 * files and the argument arrays. ParseShare and MakeCredentials are the gate: the builders do not
 * check their input again, so they should get only values those two have accepted. On the way
 * back, ResultFromOutput maps what a program printed to a result code.
 */
#include "NasShare.h"

#include <stdio.h>
#include <string.h>

#include "PlainText.h"

namespace nas {

namespace {

// Messages of smbclient and mount.cifs with the result each stands for;
// the first that appears in the output wins.
struct Pattern {
    // Looked for as a case-sensitive substring anywhere in the output.
    const char *text;
    int result;
};
// The closing bracket belongs to the text: "mount error(1" alone would also match errors 13, 110
// and 126. The plain phrases stand last, so a numbered error or a status name in the same output
// decides first.
const Pattern kPatterns[] = {
    // smbclient
    {"NT_STATUS_LOGON_FAILURE", RESULT_LOGON_FAILURE},
    {"NT_STATUS_WRONG_PASSWORD", RESULT_LOGON_FAILURE},
    {"NT_STATUS_ACCOUNT_DISABLED", RESULT_LOGON_FAILURE},
    {"NT_STATUS_ACCOUNT_LOCKED_OUT", RESULT_LOGON_FAILURE},
    {"NT_STATUS_PASSWORD_EXPIRED", RESULT_LOGON_FAILURE},
    {"NT_STATUS_NO_SUCH_USER", RESULT_LOGON_FAILURE},
    {"NT_STATUS_ACCESS_DENIED", RESULT_ACCESS_DENIED},
    {"NT_STATUS_NETWORK_ACCESS_DENIED", RESULT_ACCESS_DENIED},
    {"NT_STATUS_BAD_NETWORK_NAME", RESULT_BAD_NETPATH},
    {"NT_STATUS_BAD_NETWORK_PATH", RESULT_BAD_NETPATH},
    {"NT_STATUS_OBJECT_NAME_NOT_FOUND", RESULT_BAD_NETPATH},
    {"NT_STATUS_OBJECT_PATH_NOT_FOUND", RESULT_BAD_NETPATH},
    {"NT_STATUS_NOT_A_DIRECTORY", RESULT_BAD_NETPATH},
    {"NT_STATUS_NOT_FOUND", RESULT_BAD_NETPATH},
    {"NT_STATUS_CONNECTION_REFUSED", RESULT_BAD_NETPATH},
    {"NT_STATUS_HOST_UNREACHABLE", RESULT_BAD_NETPATH},
    {"NT_STATUS_NETWORK_UNREACHABLE", RESULT_BAD_NETPATH},
    {"NT_STATUS_IO_TIMEOUT", RESULT_BAD_NETPATH},
    {"NT_STATUS_UNSUCCESSFUL", RESULT_BAD_NETPATH},
    {"NT_STATUS_INVALID_NETWORK_RESPONSE", RESULT_BAD_NETPATH},
    // mount.cifs: "mount error(N): text", N the kernel's errno
    {"mount error(1)", RESULT_ACCESS_DENIED},       // EPERM
    {"mount error(13)", RESULT_ACCESS_DENIED},      // EACCES
    {"mount error(2)", RESULT_BAD_NETPATH},         // ENOENT
    {"mount error(6)", RESULT_BAD_NETPATH},         // ENXIO
    {"mount error(110)", RESULT_BAD_NETPATH},       // ETIMEDOUT
    {"mount error(111)", RESULT_BAD_NETPATH},       // ECONNREFUSED
    {"mount error(112)", RESULT_BAD_NETPATH},       // EHOSTDOWN
    {"mount error(113)", RESULT_BAD_NETPATH},       // EHOSTUNREACH
    {"mount error(101)", RESULT_BAD_NETPATH},       // ENETUNREACH
    {"mount error(16)", RESULT_ALREADY_ASSIGNED},   // EBUSY
    {"mount error(19)", RESULT_NO_NETWORK},         // ENODEV: no cifs in the kernel
    {"cifs filesystem not supported", RESULT_NO_NETWORK},
    {"mount error(126)", RESULT_LOGON_FAILURE},     // ENOKEY
    {"mount error(127)", RESULT_LOGON_FAILURE},     // EKEYEXPIRED
    // umount
    {"not mounted", RESULT_OK},
    {"target is busy", RESULT_ALREADY_ASSIGNED},
    {"must be superuser", RESULT_ACCESS_DENIED},
    {"Operation not permitted", RESULT_ACCESS_DENIED},
    {"Permission denied", RESULT_ACCESS_DENIED},
};

std::string Joined(const std::vector<std::string> &parts, char sep)
{
    std::string out;
    // Testing out rather than an index is enough because ParseShare keeps no empty parts; no parts
    // at all give "".
    for (const std::string &p : parts)
        out += (out.empty() ? "" : std::string(1, sep)) + p;
    return out;
}

} // namespace

bool IsUnit(const std::string &unit)
{
    return unit.size() == 2 && unit[0] >= 'A' && unit[0] <= 'Z' && unit[1] == ':';
}

bool ParseShare(const std::string &path, Share *out)
{
    // Five characters is the shortest possible share, "//h/s".
    if (path.size() < 5 || HasControlCharacter(path))
        return false;
    bool back = path.compare(0, 2, "\\\\") == 0, forward = path.compare(0, 2, "//") == 0;
    if (!back && !forward)
        return false;
    char sep = back ? '\\' : '/';
    std::vector<std::string> parts;
    size_t start = 2;
    // With "//nas/video/" (12 characters) the parts start at 2, 6 and 12; the last is empty and
    // ends at the path's size, so it is allowed and dropped. In "//nas//video" the empty part ends
    // at 6, before the end, and the path is refused.
    while (start <= path.size()) {
        size_t end = path.find(sep, start);
        if (end == std::string::npos)
            end = path.size();
        std::string part = path.substr(start, end - start);
        // Only a trailing separator may leave an empty part.
        if (part.empty() && end != path.size())
            return false;
        if (!part.empty())
            parts.push_back(part);
        start = end + 1;
    }
    if (parts.size() < 2)
        return false;
    // The other separator is refused inside a part because the folder is joined with "/" and later
    // rewritten with "\" for smbclient; a stray one would turn one name into two levels. A ".."
    // could lead out of the named folder.
    for (const std::string &p : parts)
        if (p == "." || p == ".." || p.find(sep == '\\' ? '/' : '\\') != std::string::npos)
            return false;
    // NetBIOS names may hold "_".
    if (!IsPlainHost(parts[0], "_"))
        return false;
    // Filled apart from *out, which is therefore written only on success.
    Share s;
    s.host = parts[0];
    s.share = parts[1];
    // The folder has "/" whichever separator came in: "\\nas\video\a\b" gives "a/b".
    s.folder = Joined(std::vector<std::string>(parts.begin() + 2, parts.end()), '/');
    *out = s;
    return true;
}

std::string CifsSource(const Share &share)
{
    return "//" + share.host + "/" + share.share + (share.folder.empty() ? "" : "/" + share.folder);
}

bool MakeCredentials(const std::string &user, const std::string &password, Credentials *out)
{
    // Both credential files hold one setting per line, so a line break in a password would start a
    // setting of its own.
    if (HasControlCharacter(user) || HasControlCharacter(password))
        return false;
    Credentials c;
    // Only the first backslash splits: "OFFICE\anna" gives domain OFFICE and user anna. Without
    // one the domain stays empty and its line is left out of the files.
    size_t slash = user.find('\\');
    if (slash != std::string::npos) {
        c.domain = user.substr(0, slash);
        c.user = user.substr(slash + 1);
    } else {
        c.user = user;
    }
    c.password = password;
    *out = c;
    return true;
}

std::string SmbclientAuthText(const Credentials &c)
{
    std::string out = "username = " + c.user + "\npassword = " + c.password + "\n";
    if (!c.domain.empty())
        out += "domain = " + c.domain + "\n";
    return out;
}

std::string CifsCredentialsText(const Credentials &c)
{
    // The same settings as for smbclient, but with no blanks around "=", the form mount.cifs
    // documents.
    std::string out = "username=" + c.user + "\npassword=" + c.password + "\n";
    if (!c.domain.empty())
        out += "domain=" + c.domain + "\n";
    return out;
}

std::vector<std::string> SmbclientArgs(const std::string &program, const Share &share, int port,
                                       const std::string &authFile)
{
    // The service name is host and share only; the folder goes separately through -D, with
    // backslashes. The credentials are named by file, since arguments can be read in the process
    // list.
    std::vector<std::string> args = {program, "//" + share.host + "/" + share.share, "-p", std::to_string(port),
                                     "-A", authFile};
    if (!share.folder.empty()) {
        std::string folder = share.folder;
        for (char &c : folder)
            if (c == '/')
                c = '\\';
        args.push_back("-D");
        args.push_back(folder);
    }
    // One command makes smbclient end by itself instead of prompting, and listing the folder tests
    // the right to read it, not just the logon.
    args.push_back("-c");
    args.push_back("ls");
    return args;
}

std::vector<std::string> MountArgs(const std::string &program, const Share &share, const std::string &mountPoint,
                                   const std::string &credentialsFile, int port)
{
    // nosuid, nodev and noexec keep files on the share from running as programs, raising rights or
    // acting as devices on this machine.
    return {program, CifsSource(share), mountPoint, "-o",
            "credentials=" + credentialsFile + ",port=" + std::to_string(port) + ",nosuid,nodev,noexec"};
}

std::vector<std::string> UmountArgs(const std::string &program, const std::string &mountPoint)
{
    // Lazy: the unit is let go at once even while a recording holds a file.
    return {program, "-l", mountPoint};
}

int ResultFromOutput(int exitCode, const std::string &output)
{
    // The output counts only after a failure, so warnings of a successful run change nothing.
    if (exitCode == 0)
        return RESULT_OK;
    for (const Pattern &p : kPatterns)
        if (output.find(p.text) != std::string::npos)
            return p.result;
    return RESULT_GEN_FAILURE;
}

std::string TotalDirText(const std::vector<DriveSize> &drives, size_t maxChars, std::vector<std::string> *leftOut)
{
    const double gib = 1024.0 * 1024.0 * 1024.0;
    std::string out;
    for (const DriveSize &d : drives) {
        char entry[128];
        // The separator depends on out, so a first drive that was left out does not leave a
        // leading ";".
        snprintf(entry, sizeof entry, "%s%s*%.1f*%.1f", out.empty() ? "" : ";", d.unit.c_str(), d.totalBytes / gib,
                 d.freeBytes / gib);
        // The entry is measured with its ";": after "C:*931.5*120.2" (14 characters),
        // ";E:*10.0*5.0" (12) needs maxChars of at least 26. The loop goes on after a miss,
        // because a later, shorter entry may still fit.
        if (out.size() + strlen(entry) > maxChars) {
            if (leftOut)
                leftOut->push_back(d.unit);
            continue;
        }
        out += entry;
    }
    return out;
}

} // namespace nas
