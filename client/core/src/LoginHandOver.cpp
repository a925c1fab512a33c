/*
 * Hands a password to the automatic login through a private file instead of the command line.
 * WriteLoginHandOver creates the file and returns its path, or an empty string on failure.
 * TakeAutoLoginArguments takes the user name and that path from the arguments and calls
 * ReadLoginHandOver, which deletes the file after reading, so a path works once.
 */
#include "LoginHandOver.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include <openssl/crypto.h>

#include "cv_common.h"

namespace clientcore {

namespace {

// Longer than any password the dialogs take.
const size_t kMaxHandOverBytes = 1024;

} // namespace

std::string WriteLoginHandOver(const std::string &folder, const std::string &password)
{
    std::string path = folder + "/login-XXXXXX";
    // mkostemp replaces the X characters in place, so it needs a writable, null-terminated copy.
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return std::string();
    bool ok = fchmod(fd, 0600) == 0;
    size_t put = 0;
    // write may take fewer bytes than offered, so the loop goes on from put; an empty password
    // skips it and leaves an empty file.
    while (ok && put < password.size()) {
        ssize_t n = write(fd, password.data() + put, password.size() - put);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            put += (size_t)n;
    }
    // close stands first so that it runs even after a failed write.
    ok = close(fd) == 0 && ok;
    if (!ok) {
        unlink(name.data());
        return std::string();
    }
    return std::string(name.data());
}

bool ReadLoginHandOver(const std::string &path, std::string *password)
{
    // O_NONBLOCK keeps open from waiting on a named pipe, which the file type check below then
    // refuses.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    // Checked on the open descriptor, so the file examined is the one read. Mode 0600 passes; 0640
    // leaves 040 under the mask and is refused.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0 ||
        (size_t)st.st_size > kMaxHandOverBytes) {
        cv_debug_print("the automatic login's hand-over file is not a private file of this user: ignored");
        close(fd);
        return false;
    }
    char buffer[kMaxHandOverBytes + 1];
    size_t got = 0;
    for (;;) {
        ssize_t n = read(fd, buffer + got, sizeof buffer - 1 - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += (size_t)n;
        if (got >= sizeof buffer - 1)
            break;
    }
    close(fd);
    // Read once: whatever happens next, the password does not stay on disk.
    unlink(path.c_str());
    std::string text(buffer, got);
    OPENSSL_cleanse(buffer, sizeof buffer);
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    *password = text;
    return true;
}

bool TakeAutoLoginArguments(int argc, char **argv, std::string *name, std::string *password)
{
    if (argc < 3 || !argv[1] || !argv[2] || !argv[1][0] || !argv[2][0])
        return false;
    // The first character of both arguments is dropped, whatever it is: "-anna" gives "anna".
    std::string user = argv[1] + 1;
    std::string file = argv[2] + 1;
    std::string secret;
    if (user.empty() || file.empty() || !ReadLoginHandOver(file, &secret))
        return false;
    *name = user;
    *password = secret;
    return true;
}

} // namespace clientcore
