/*
 * Wraps OpenSSL's EVP block calls to turn bytes into padded base64 text and back.
 */
#include "Base64Text.h"

#include <string.h>

#include <openssl/evp.h>

namespace clientcore {

std::string Base64(const std::vector<unsigned char> &data)
{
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
    // EVP_DecodeBlock counts padding as zero bytes, so each trailing '=' takes one off the length:
    // "TQ==" decodes to 3 bytes, less 2, which leaves 1.
    size_t pad = 0;
    if (text[len - 1] == '=')
        ++pad;
    if (len > 1 && text[len - 2] == '=')
        ++pad;
    out->resize((size_t)n - pad);
    return true;
}

} // namespace clientcore
