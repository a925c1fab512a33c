/*
 * Writes texts to files that only their owner can read. Both writers go through NewFile: one
 * renames the result over its target, the other returns the path, and the caller must delete that
 * file.
 */
#include "PrivateFiles.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "DebugLog.h"

namespace {

// mkostemp in the folder: 0600, close-on-exec; "" on failure.
std::string NewFile(const std::string &pattern, const std::string &text)
{
    // mkostemp writes the chosen name over the X's, so it needs a writable, NUL-ended copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        WriteDebugLog("create a file like %s: %s", pattern.c_str(), strerror(errno));
        return std::string();
    }
    bool ok = write(fd, text.data(), text.size()) == (ssize_t)text.size();
    // close stands first so that it runs even after a failed write.
    ok = close(fd) == 0 && ok;
    if (!ok) {
        WriteDebugLog("write %s: %s", name.data(), strerror(errno));
        unlink(name.data());
        return std::string();
    }
    return name.data();
}

} // namespace

bool MakePrivateFolder(const std::string &folder)
{
    // Starts at 1 to skip the leading "/"; "/a/b/c" makes /a and /a/b here. Parents that already
    // exist keep their mode.
    for (size_t i = 1; i < folder.size(); i++)
        if (folder[i] == '/')
            mkdir(folder.substr(0, i).c_str(), 0755);
    mkdir(folder.c_str(), 0700);
    struct stat st;
    // lstat does not follow links, so a symbolic link at this place is refused.
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if ((st.st_mode & 0777) != 0700)
        chmod(folder.c_str(), 0700);
    return true;
}

bool WritePrivateFile(const std::string &path, const std::string &text)
{
    // The temporary file lies beside its target, so rename stays within one folder and readers see
    // the old text or the new one, never a part.
    std::string temp = NewFile(path + ".XXXXXX", text);
    if (temp.empty())
        return false;
    if (rename(temp.c_str(), path.c_str()) != 0) {
        WriteDebugLog("rename %s: %s", path.c_str(), strerror(errno));
        unlink(temp.c_str());
        return false;
    }
    return true;
}

std::string WriteSecretTempFile(const std::string &folder, const std::string &text)
{
    if (!MakePrivateFolder(folder))
        return std::string();
    return NewFile(folder + "/cred.XXXXXX", text);
}
