// A small tmpfs mounted on a temporary folder for the test's life (root only):
// a storage unit of known size that really runs full; and a unit that is such
// a tmpfs or a plain folder.
#ifndef TESTSUPPORT_TMPFSMOUNT_H
#define TESTSUPPORT_TMPFSMOUNT_H

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <memory>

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

// A storage unit for tests: a tmpfs of mb megabytes that really runs full,
// or (tmpfs false) a plain folder whose free space the test injects.
class StorageUnit {
public:
    StorageUnit(bool tmpfs, int mb, const std::string &tag)
    {
        if (tmpfs)
            mount_ = std::make_unique<TmpfsMount>(mb);
        else
            dir_ = std::make_unique<TempDir>(tag);
    }
    bool ok() const { return !mount_ || mount_->ok(); }
    const std::string &path() const { return mount_ ? mount_->path() : dir_->path(); }
    // A tmpfs gets a filler file that leaves leftMb free; a folder nothing.
    bool Fill(int leftMb)
    {
        if (!mount_)
            return true;
        Empty();
        struct statvfs vfs;
        if (statvfs(path().c_str(), &vfs) != 0)
            return false;
        int fd = open((path() + "/filler").c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd < 0)
            return false;
        bool done = posix_fallocate(fd, 0, off_t(vfs.f_bavail * vfs.f_frsize) - off_t(leftMb) * 1024 * 1024) == 0;
        close(fd);
        return done;
    }
    void Empty()
    {
        if (mount_)
            unlink((path() + "/filler").c_str());
    }

private:
    std::unique_ptr<TmpfsMount> mount_;
    std::unique_ptr<TempDir> dir_;
};

} // namespace testsupport

#endif
