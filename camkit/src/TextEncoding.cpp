/*
 * Turns bytes into the text forms the CGI requests carry. The query encoders hand over to
 * UrlEncode.h, the overlay encoder escapes byte by byte itself, and Base64 builds its own C
 * string.
 */
#include "TextEncoding.h"

#include <stdlib.h>
#include <string.h>

#include "UrlEncode.h"

namespace camkit {

namespace {

const char kHex[] = "0123456789ABCDEF";

void AppendEscaped(std::string *out, unsigned char c)
{
    out->push_back('%');
    out->push_back(kHex[c >> 4]);
    out->push_back(kHex[c & 15]);
}

} // namespace

char *UrlEncodeUtf8(const char *text, char *out, int outSize)
{
    if (!text || !out || outSize <= 0)
        return nullptr;
    memset(out, 0, (size_t)outSize);
    size_t length = strlen(text);
    // Each byte grows to three characters: an out of 10 takes 3 source bytes, 9 characters and the
    // terminator, which the memset above has already put there.
    if (length > kMaxEncodedSource || length * 3 > (size_t)outSize - 1)
        return nullptr;
    std::string encoded = EncodeEveryByte(text);
    memcpy(out, encoded.data(), encoded.size());
    return out;
}

std::string EncodeEveryByte(const std::string &text)
{
    return PercentEncodeEveryByte(text);
}

std::string EncodeQueryValue(const std::string &text)
{
    return PercentEncode(text);
}

bool OsdTextEncode(const char *text, std::string *out)
{
    if (!text || !out || strlen(text) > kMaxEncodedSource)
        return false;
    // The camera's own overlay encoding keeps these as they are; "#", "&", "=",
    // "?" and "+" are escaped too, since in a query they would end the value.
    static const char kKept[] = "!@$*():/;'.";
    out->clear();
    // Read as unsigned, so that bytes of 0x80 and up give AppendEscaped two digits within kHex.
    for (const unsigned char *p = (const unsigned char *)text; *p; ++p) {
        if (strchr(kKept, *p))
            out->push_back((char)*p);
        else
            AppendEscaped(out, *p);
    }
    return true;
}

char *Base64Encode(int length, const unsigned char *data)
{
    if (!data || length < 0)
        return nullptr;
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    size_t n = (size_t)length;
    // Rounded up to whole groups of four: 4 bytes give 8 characters, plus one for the zero that
    // calloc leaves as terminator.
    char *out = (char *)calloc((n + 2) / 3 * 4 + 1, 1);
    if (!out)
        return nullptr;
    char *o = out;
    for (size_t i = 0; i < n; i += 3) {
        // Three bytes form 24 bits, cut into four 6-bit indexes. A lone "M" (0x4D) gives 19 and
        // 16, so "TQ==".
        unsigned v = (unsigned)data[i] << 16;
        if (i + 1 < n)
            v |= (unsigned)data[i + 1] << 8;
        if (i + 2 < n)
            v |= data[i + 2];
        *o++ = kAlphabet[(v >> 18) & 63];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = i + 1 < n ? kAlphabet[(v >> 6) & 63] : '=';
        *o++ = i + 2 < n ? kAlphabet[v & 63] : '=';
    }
    return out;
}

} // namespace camkit
