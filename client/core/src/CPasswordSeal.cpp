/*
 * Encrypts stored passwords with AES-256-GCM under a 32-byte key that lives in a file of the
 * user's own. Seal reads the key, making the file when there is none, and writes a prefix followed
 * by the Base64 form of nonce, ciphertext and tag. Open undoes this and hands text without the
 * prefix through unchanged. It does not make a key, since a new one could not open what an older
 * one sealed. The column name is authenticated with the text, so a value moved to another column
 * does not open.
 */
#include "CPasswordSeal.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "AppPaths.h"
#include "cv_common.h"

namespace clientcore {

namespace {

const size_t kKeySize = 32;
const size_t kNonceSize = 12;
const size_t kTagSize = 16;
const size_t kPrefixLength = sizeof(PASSWORD_SEAL_PREFIX) - 1;

// Key bytes that are wiped when they go out of scope.
struct KeyBytes {
    unsigned char bytes[kKeySize];
    KeyBytes() { memset(bytes, 0, sizeof bytes); }
    ~KeyBytes() { OPENSSL_cleanse(bytes, sizeof bytes); }
};

std::string FolderOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}


// A folder that others may write into lets them swap the key file.
bool FolderIsPrivate(const std::string &folder)
{
    struct stat st;
    // lstat does not follow a link, so a symbolic link in place of the folder fails the directory
    // test.
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // 022 is the write permission of group and others: a folder with 0755 passes, one with 0775
    // does not.
    return st.st_uid == geteuid() && (st.st_mode & 022) == 0;
}

// read may return fewer bytes than asked for, so the loop goes on until the size is reached. A
// signal is no failure, but an end of file before that point is.
bool ReadWhole(int fd, unsigned char *out, size_t size)
{
    size_t got = 0;
    while (got < size) {
        ssize_t n = read(fd, out + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += (size_t)n;
    }
    return true;
}

bool WriteWhole(int fd, const unsigned char *data, size_t size)
{
    size_t put = 0;
    while (put < size) {
        ssize_t n = write(fd, data + put, size - put);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        put += (size_t)n;
    }
    return true;
}

// Reads an existing key file. Refused: not a regular file, another owner, any
// permission for group or others, a size other than 32 bytes.
bool ReadKey(const std::string &path, KeyBytes *key, bool *missing)
{
    *missing = false;
    // With O_NOFOLLOW a symbolic link at this name fails with an error other than ENOENT. It then
    // does not count as missing, and Seal will not try to make a key there.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *missing = errno == ENOENT;
        if (!*missing)
            cv_debug_print("password key: cannot open the key file: %s\n", strerror(errno));
        return false;
    }
    struct stat st;
    // The checks use the open descriptor and not the path, so the file that was checked is the
    // file that is read, even if the name is given to another one meanwhile. 077 covers every
    // permission of group and others: 0600 passes, 0640 does not.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0 &&
              st.st_size == (off_t)kKeySize && FolderIsPrivate(FolderOf(path));
    if (!ok)
        cv_debug_print("password key: the key file is refused (it must be the user's own, 0600, 32 bytes, "
                       "in a folder only the user may write)\n");
    else
        ok = ReadWhole(fd, key->bytes, kKeySize);
    close(fd);
    return ok;
}

// Makes the key file: written whole under a temporary name, then linked to
// its own name, which fails when another process or thread won. So two that
// seal at once end up with the one key that won, and no reader ever sees a
// key file that is not yet written.
bool MakeKey(const std::string &path)
{
    if (!MakeFolderPath(FolderOf(path), 0700))
        return false;
    KeyBytes key;
    if (getrandom(key.bytes, kKeySize, 0) != (ssize_t)kKeySize)
        return false;
    // The temporary name lies in the key's own folder because a hard link cannot cross file
    // systems.
    std::string pattern = path + ".new-XXXXXX";
    std::vector<char> temp(pattern.begin(), pattern.end());
    temp.push_back('\0');
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // The bytes are flushed to disk before the file gets its final name, so a crash should not
    // leave that name on an empty key.
    bool ok = fchmod(fd, 0600) == 0 && WriteWhole(fd, key.bytes, kKeySize) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    // EEXIST counts as success although this key is thrown away. Seal reads the path again
    // afterwards and so uses the key that is really there.
    bool made = ok && (link(temp.data(), path.c_str()) == 0 || errno == EEXIST);
    unlink(temp.data());
    return made;
}

std::string Base64(const std::vector<unsigned char> &data)
{
    // Three bytes become four characters, rounded up, and EVP_EncodeBlock adds a closing zero: 28
    // bytes give 40 characters and a buffer of 41. The resize then drops the zero.
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock((unsigned char *)&out[0], data.data(), (int)data.size());
    out.resize(n > 0 ? (size_t)n : 0);
    return out;
}

bool Unbase64(const char *text, std::vector<unsigned char> *out)
{
    size_t len = strlen(text);
    if (len == 0 || len % 4 != 0)
        return false;
    out->assign(len / 4 * 3, 0);
    int n = EVP_DecodeBlock(out->data(), (const unsigned char *)text, (int)len);
    if (n < 0)
        return false;
    // EVP_DecodeBlock counts padding as decoded bytes. Forty characters ending in "==" give 30,
    // and taking off the two pads leaves the real 28.
    size_t pad = 0;
    if (text[len - 1] == '=')
        ++pad;
    if (len > 1 && text[len - 2] == '=')
        ++pad;
    out->resize((size_t)n - pad);
    return true;
}

} // namespace

CPasswordSeal::CPasswordSeal(const std::string &keyPath) : m_KeyPath(keyPath) {}

std::string CPasswordSeal::DefaultKeyPath()
{
    const char *xdg = getenv("XDG_CONFIG_HOME");
    std::string base;
    // An empty variable is treated like an unset one. With HOME at /home/user and no
    // XDG_CONFIG_HOME, the key is /home/user/.config/deskview/secret.key.
    if (xdg && *xdg) {
        base = xdg;
    } else {
        const char *home = getenv("HOME");
        base = std::string(home && *home ? home : "/tmp") + "/.config";
    }
    return base + "/deskview/secret.key";
}

std::string CPasswordSeal::KeyPath() const
{
    return m_KeyPath.empty() ? DefaultKeyPath() : m_KeyPath;
}

bool CPasswordSeal::IsSealed(const char *stored)
{
    return stored && strncmp(stored, PASSWORD_SEAL_PREFIX, kPrefixLength) == 0;
}

bool CPasswordSeal::Seal(const char *column, const std::string &clear, std::string *sealed) const
{
    if (!column || !sealed)
        return false;
    sealed->clear();
    std::string path = KeyPath();
    KeyBytes key;
    bool missing = false;
    if (!ReadKey(path, &key, &missing)) {
        // A new key is made only when the file does not exist. One that is refused or cannot be
        // read is left alone, because replacing it would make the passwords already sealed with it
        // impossible to open.
        if (!missing || !MakeKey(path) || !ReadKey(path, &key, &missing))
            return false;
    }
    // The layout is a 12-byte nonce, the ciphertext and a 16-byte tag. GCM ciphertext is as long
    // as the clear text, so a four-letter password takes 32 bytes.
    std::vector<unsigned char> out(kNonceSize + clear.size() + kTagSize);
    // Each seal needs a new nonce: using one twice with the same key breaks GCM. The same password
    // therefore looks different each time it is sealed.
    if (RAND_bytes(out.data(), (int)kNonceSize) != 1)
        return false;
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        return false;
    int n = 0, tail = 0;
    // The order matters: nonce length before key and nonce, column name before text, tag after the
    // final step. The name goes in with a null output, which makes it authenticated data. The
    // second update overwrites n with the text's length, which the final step uses as its offset.
    bool ok = EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), NULL, NULL, NULL) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, (int)kNonceSize, NULL) == 1 &&
              EVP_EncryptInit_ex(ctx, NULL, NULL, key.bytes, out.data()) == 1 &&
              EVP_EncryptUpdate(ctx, NULL, &n, (const unsigned char *)column, (int)strlen(column)) == 1 &&
              EVP_EncryptUpdate(ctx, out.data() + kNonceSize, &n, (const unsigned char *)clear.data(),
                                (int)clear.size()) == 1 &&
              EVP_EncryptFinal_ex(ctx, out.data() + kNonceSize + n, &tail) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, (int)kTagSize,
                                  out.data() + kNonceSize + clear.size()) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        return false;
    *sealed = PASSWORD_SEAL_PREFIX + Base64(out);
    return true;
}

bool CPasswordSeal::Open(const char *column, const char *stored, std::string *clear) const
{
    if (!column || !clear)
        return false;
    clear->clear();
    if (!stored)
        return true;
    if (!IsSealed(stored)) {
        *clear = stored;
        return true;
    }
    std::vector<unsigned char> data;
    // Requiring 28 bytes here keeps the subtraction below from wrapping around. Exactly 28 is an
    // empty password.
    if (!Unbase64(stored + kPrefixLength, &data) || data.size() < kNonceSize + kTagSize)
        return false;
    KeyBytes key;
    bool missing = false;
    if (!ReadKey(KeyPath(), &key, &missing))
        return false;
    size_t textSize = data.size() - kNonceSize - kTagSize;
    // The extra byte gives the buffer a valid address even when the text is empty.
    std::vector<unsigned char> text(textSize + 1);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        return false;
    int n = 0, tail = 0;
    // The tag has to be set before the final step, which compares it. Until that step succeeds the
    // decrypted bytes are unproven, so they reach the caller only when ok is true.
    bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), NULL, NULL, NULL) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, (int)kNonceSize, NULL) == 1 &&
              EVP_DecryptInit_ex(ctx, NULL, NULL, key.bytes, data.data()) == 1 &&
              EVP_DecryptUpdate(ctx, NULL, &n, (const unsigned char *)column, (int)strlen(column)) == 1 &&
              EVP_DecryptUpdate(ctx, text.data(), &n, data.data() + kNonceSize, (int)textSize) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, (int)kTagSize,
                                  data.data() + kNonceSize + textSize) == 1 &&
              EVP_DecryptFinal_ex(ctx, text.data() + n, &tail) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (ok)
        clear->assign((const char *)text.data(), textSize);
    OPENSSL_cleanse(text.data(), text.size());
    return ok;
}

} // namespace clientcore
