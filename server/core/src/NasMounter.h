// Connects NAS shares to their mount points. The server's own mounter checks
// the share with smbclient first (so a logon failure or a missing share is
// answered at once) and then runs mount.cifs; tests put a recording one in
// its place. Results are the codes of nas::Result.
//
// Called from the control-message thread and, once at start, from the NAS
// reconnect thread.
#ifndef SERVERCORE_NAS_MOUNTER_H
#define SERVERCORE_NAS_MOUNTER_H

#include <string>

class NasMounter {
public:
    virtual ~NasMounter() = default;
    // path is the share as the client sent it ("\\host\share\dir").
    virtual int Connect(const std::string &path, const std::string &user, const std::string &password,
                        const std::string &mountPoint) = 0;
    // 0 also when nothing was mounted there.
    virtual int Disconnect(const std::string &mountPoint) = 0;
};

// smbclient, mount.cifs and umount by fork/exec with argument arrays; the
// credentials go through 0600 files in credentialsFolder (made 0700), each
// removed as soon as its program has ended. Needs root: without it every
// Connect answers 5.
class CifsMounter : public NasMounter {
public:
    CifsMounter(const std::string &smbclient, const std::string &mountCifs, const std::string &umount, int smbPort,
                const std::string &credentialsFolder);
    int Connect(const std::string &path, const std::string &user, const std::string &password,
                const std::string &mountPoint) override;
    int Disconnect(const std::string &mountPoint) override;

private:
    std::string m_Smbclient, m_MountCifs, m_Umount;
    int m_Port;
    std::string m_Folder;
};

#endif
