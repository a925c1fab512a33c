/*
 * Runs the external programs that check, mount and unmount a share and turns their exit codes and
 * output into result codes. A connect passes the local refusals first, then a listing by
 * smbclient, then mount.cifs; the parsing, the argument arrays and the message table come from the
 * nas functions. Each of the two programs gets a credential file of its own, unlinked before the
 * exit code is looked at, so the failure returns have nothing to clean up.
 */
#include "NasMounter.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ChildProcess.h"
#include "DebugLog.h"
#include "DriveMap.h"
#include "NasShare.h"
#include "PrivateFiles.h"

namespace {

const int kCheckLimitMs = 30000;
const int kMountLimitMs = 60000;

std::string Lower(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    return text;
}

// The share mounted as cifs at another place than mountPoint.
bool MountedElsewhere(const std::string &source, const std::string &mountPoint)
{
    // The whole source is compared without regard to ASCII case: //NAS/Video matches //nas/video,
    // but //nas/video/a is another source.
    for (const MountEntry &e : ReadMountTable())
        if (e.type == "cifs" && Lower(e.source) == Lower(source) && e.point != mountPoint)
            return true;
    return false;
}

// The last line of a program's output, for the log (never the credentials:
// they are only in the files).
std::string LastLine(const std::string &output)
{
    // For "ab\ncd\n" end is 4 and the line break before it is at 2, so substr(3, 2) gives "cd".
    size_t end = output.find_last_not_of("\r\n");
    if (end == std::string::npos)
        return std::string();
    size_t start = output.rfind('\n', end);
    return output.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

} // namespace

CifsMounter::CifsMounter(const std::string &smbclient, const std::string &mountCifs, const std::string &umount,
                         int smbPort, const std::string &credentialsFolder)
    : m_Smbclient(smbclient), m_MountCifs(mountCifs), m_Umount(umount), m_Port(smbPort), m_Folder(credentialsFolder)
{
}

int CifsMounter::Connect(const std::string &path, const std::string &user, const std::string &password,
                         const std::string &mountPoint)
{
    if (geteuid() != 0)
        return nas::RESULT_ACCESS_DENIED;
    nas::Share share;
    if (!nas::ParseShare(path, &share))
        return nas::RESULT_BAD_NETPATH;
    nas::Credentials cred;
    if (!nas::MakeCredentials(user, password, &cred))
        return nas::RESULT_INVALID_PASSWORD;
    // Asked before the search for other mounts, so an occupied mount point answers 85 whatever is
    // mounted there.
    if (IsMountedFolder(mountPoint))
        return nas::RESULT_ALREADY_ASSIGNED;
    if (MountedElsewhere(nas::CifsSource(share), mountPoint))
        return nas::RESULT_SESSION_CONFLICT;

    std::string auth = WriteSecretTempFile(m_Folder, nas::SmbclientAuthText(cred));
    if (auth.empty())
        return nas::RESULT_GEN_FAILURE;
    std::string output;
    int rc = RunProcess(nas::SmbclientArgs(m_Smbclient, share, m_Port, auth), kCheckLimitMs, &output);
    unlink(auth.c_str());
    if (rc != 0) {
        int result = nas::ResultFromOutput(rc == -1 ? 1 : rc, output);
        WriteDebugLog("NAS: share check of %s failed (%d): %s", nas::CifsSource(share).c_str(), result,
                      LastLine(output).c_str());
        // The message table also serves umount and holds a text that means RESULT_OK; after a
        // failed check that must not read as connected.
        return result == nas::RESULT_OK ? nas::RESULT_GEN_FAILURE : result;
    }

    // mount.cifs needs an existing directory. It is made only after the check has passed, so a
    // refused share leaves no new folder behind.
    MakePrivateFolder(mountPoint);
    std::string credentials = WriteSecretTempFile(m_Folder, nas::CifsCredentialsText(cred));
    if (credentials.empty())
        return nas::RESULT_GEN_FAILURE;
    output.clear();
    rc = RunProcess(nas::MountArgs(m_MountCifs, share, mountPoint, credentials, m_Port), kMountLimitMs, &output);
    unlink(credentials.c_str());
    if (rc != 0) {
        int result = nas::ResultFromOutput(rc == -1 ? 1 : rc, output);
        WriteDebugLog("NAS: mount of %s at %s failed (%d): %s", nas::CifsSource(share).c_str(), mountPoint.c_str(),
                      result, LastLine(output).c_str());
        return result == nas::RESULT_OK ? nas::RESULT_GEN_FAILURE : result;
    }
    return nas::RESULT_OK;
}

int CifsMounter::Disconnect(const std::string &mountPoint)
{
    // Comes before the root check, so a unit with nothing mounted answers 0 for any user.
    if (!IsMountedFolder(mountPoint))
        return nas::RESULT_OK;
    if (geteuid() != 0)
        return nas::RESULT_ACCESS_DENIED;
    std::string output;
    int rc = RunProcess(nas::UmountArgs(m_Umount, mountPoint), kMountLimitMs, &output);
    if (rc == 0)
        return nas::RESULT_OK;
    int result = nas::ResultFromOutput(rc == -1 ? 1 : rc, output);
    WriteDebugLog("NAS: unmount of %s failed (%d): %s", mountPoint.c_str(), result, LastLine(output).c_str());
    // RESULT_OK is passed on here, unlike in Connect: when umount says "not mounted", the wanted
    // state is already reached.
    return result;
}
