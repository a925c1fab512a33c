// A small tmpfs mounted on a temporary folder for the test's life (root only):
// a storage unit of known size that really runs full.
#ifndef TESTSUPPORT_TMPFSMOUNT_H
#define TESTSUPPORT_TMPFSMOUNT_H

#include <sys/mount.h>

#include <string>

#include "TestSupport.h"

namespace testsupport {

class TmpfsMount {
public:
    explicit TmpfsMount(int mb)
        : ok_(mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, ("size=" + std::to_string(mb) + "m").c_str()) == 0)
    {
    }
    ~TmpfsMount()
    {
        if (ok_)
            umount2(dir_.path().c_str(), MNT_DETACH);
    }
    TmpfsMount(const TmpfsMount &) = delete;
    TmpfsMount &operator=(const TmpfsMount &) = delete;
    bool ok() const { return ok_; }
    const std::string &path() const { return dir_.path(); }

private:
    TempDir dir_{"tmpfs"};
    bool ok_;
};

} // namespace testsupport

#endif
