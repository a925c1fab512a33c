/*
 * Turns printf-style texts into camera requests and replies into lookups by key. A text built with
 * Fmt and the encoders goes through SendKeys, ReadKeys or WriteKeys to CgiRequest. A reply that
 * the caller wants comes back as a CgiReply, whose typed readers all rest on Value.
 */
#include "CgiCall.h"

#include <stdarg.h>
#include <stdio.h>

#include "TextEncoding.h"

namespace camkit {

std::string Fmt(const char *format, ...)
{
    // The first vsnprintf only measures and uses up the list it is given, so it gets a copy and ap
    // stays fresh for the second.
    va_list ap;
    va_start(ap, format);
    va_list copy;
    va_copy(copy, ap);
    int n = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        // One byte more for the NUL that vsnprintf writes; the second resize drops it.
        out.resize((size_t)n + 1);
        vsnprintf(&out[0], out.size(), format, ap);
        out.resize((size_t)n);
    }
    va_end(ap);
    return out;
}

std::string Txt(const std::string &value)
{
    return EncodeQueryValue(value);
}

std::string Pwd(const std::string &value)
{
    return EncodeEveryByte(value);
}

std::string Osd(const std::string &value)
{
    std::string out;
    OsdTextEncode(value.c_str(), &out);
    return out;
}

std::string Tabs(int n)
{
    return std::string((size_t)n, '\t');
}

bool CgiReply::Value(const std::string &key, std::string *value) const
{
    // The "=" closes the key, so "alarmduration" does not match a line for "alarmduration.3".
    return FindCgiValue(text_, "OK " + key + "=", '\n', true, value);
}

bool CgiReply::CopyText(const std::string &key, char *dst, size_t size) const
{
    std::string v;
    if (size == 0 || !Value(key, &v))
        return false;
    size_t n = v.size() < size - 1 ? v.size() : size - 1;
    memcpy(dst, v.data(), n);
    dst[n] = 0;
    return true;
}

int ReadKeys(const CameraLogin &login, const std::string &text, int replySize, CgiReply *reply)
{
    if (SendKeys(login, text, replySize, reply) != 0 || reply->empty())
        return -1;
    return 0;
}

int SendKeys(const CameraLogin &login, const std::string &text, int replySize, CgiReply *reply)
{
    std::string answer;
    if (CgiRequest(login, text, &answer, replySize) != 0)
        return -1;
    *reply = CgiReply(std::move(answer));
    return 0;
}

int WriteKeys(const CameraLogin &login, const std::string &text, int replySize)
{
    std::string answer;
    return CgiRequest(login, text, &answer, replySize) == 0 ? 0 : -1;
}

} // namespace camkit
