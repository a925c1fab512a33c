/*
 * Builds the UsernameToken header that SoapSession::Send puts into a secured request before
 * serializing it. AddUsernameToken draws a nonce, formats the camera's time, hashes both with the
 * password and writes the results as child elements of the request's header. The Base64 helpers
 * turn raw bytes into text that XML can carry. No state is kept between calls.
 */
#include "WsSecurity.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <vector>

#include "SoapMessage.h"

namespace onvifcore {

namespace {
const char kDigestType[] =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest";
const char kBase64Type[] =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-soap-message-security-1.0#Base64Binary";
const size_t kNonceBytes = 16;
} // namespace

std::string Base64Encode(const std::string &bytes)
{
    // Four characters per started group of three bytes, plus the NUL that EVP_EncodeBlock writes:
    // a 16-byte nonce needs 4 * 6 + 1 = 25.
    std::vector<unsigned char> out(4 * ((bytes.size() + 2) / 3) + 1);
    int n = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char *>(bytes.data()), (int)bytes.size());
    return std::string(reinterpret_cast<const char *>(out.data()), n > 0 ? (size_t)n : 0);
}

std::string Base64Decode(const std::string &text)
{
    if (text.empty() || text.size() % 4 != 0)
        return "";
    std::vector<unsigned char> out(3 * text.size() / 4 + 1);
    int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char *>(text.data()), (int)text.size());
    if (n < 0)
        return "";
    // For 24 characters ending in "==", n is 18 and the loop below brings size down to the 16 real
    // bytes.
    size_t size = (size_t)n;
    // EVP_DecodeBlock counts the padding as zero bytes.
    for (size_t i = text.size(); i > 0 && text[i - 1] == '=' && size > 0; i--)
        size--;
    return std::string(reinterpret_cast<const char *>(out.data()), size);
}

std::string FormatUtc(time_t t)
{
    struct tm tmUtc;
    gmtime_r(&t, &tmUtc);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tmUtc);
    return text;
}

std::string PasswordDigest(const std::string &nonce, const std::string &created, const std::string &password)
{
    // The nonce goes in as raw bytes, although the message carries it in Base64; created must be
    // the very text sent in the Created element, or the digests differ.
    std::string input = nonce + created + password;
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char *>(input.data()), input.size(), digest);
    return Base64Encode(std::string(reinterpret_cast<const char *>(digest), sizeof digest));
}

std::string NewNonce()
{
    unsigned char bytes[kNonceBytes];
    if (RAND_bytes(bytes, (int)sizeof bytes) != 1)
        return "";
    return std::string(reinterpret_cast<const char *>(bytes), sizeof bytes);
}

bool AddUsernameToken(SoapRequest &request, const std::string &user, const std::string &password, time_t cameraTime)
{
    // Drawn before the request is touched, so a failure leaves the header as it was.
    std::string nonce = NewNonce();
    if (nonce.empty())
        return false;
    std::string created = FormatUtc(cameraTime);
    // Add appends, so a request sent again must have its header emptied first, as
    // SoapSession::Call does.
    xmlNodePtr security = request.Add(request.Header(), "wsse", "Security");
    // Set through libxml2 directly because this attribute needs the envelope's namespace, which
    // Attr has no parameter for.
    xmlSetNsProp(security, request.Ns("s"), BAD_CAST "mustUnderstand", BAD_CAST "1");
    xmlNodePtr token = request.Add(security, "wsse", "UsernameToken");
    // A user name that is not UTF-8 still ends in true here; it shows only in request.ok(), which
    // Send checks afterwards.
    request.Add(token, "wsse", "Username", user);
    xmlNodePtr pass = request.Add(token, "wsse", "Password", PasswordDigest(nonce, created, password));
    request.Attr(pass, "Type", kDigestType);
    xmlNodePtr nonceNode = request.Add(token, "wsse", "Nonce", Base64Encode(nonce));
    request.Attr(nonceNode, "EncodingType", kBase64Type);
    request.Add(token, "wsu", "Created", created);
    return true;
}

} // namespace onvifcore
