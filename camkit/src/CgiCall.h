// What the setting families share: request texts built printf-style with
// encoded values, and reads of "OK key=value" replies into record fields.
#pragma once

#include <stdlib.h>
#include <string.h>

#include <string>

#include "CgiTransport.h"

namespace camkit {

std::string Fmt(const char *format, ...) __attribute__((format(printf, 1, 2)));

// A record's text field as a string: up to its first NUL or its whole size.
template <size_t N> std::string Field(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

// Encoded values for a request text: Txt for every text value, Pwd for
// passwords (every byte), Osd for overlay texts.
std::string Txt(const std::string &value);
std::string Pwd(const std::string &value);
std::string Osd(const std::string &value);

// n tab characters (some requests carry runs of them between two keys).
std::string Tabs(int n);

// A camera reply read key by key ("OK key=value" lines). A missing key leaves
// the field as it was.
class CgiReply {
public:
    CgiReply() = default;
    explicit CgiReply(std::string text) : text_(std::move(text)) {}
    const std::string &text() const { return text_; }
    bool empty() const { return text_.empty(); }

    bool Value(const std::string &key, std::string *value) const;
    bool Has(const std::string &key) const { return Value(key, nullptr); }
    // atoi of the value into an integer field of any width.
    template <class T> bool Int(const std::string &key, T *field) const
    {
        std::string v;
        if (!Value(key, &v))
            return false;
        *field = (T)atoi(v.c_str());
        return true;
    }
    // At most limit - 1 characters (and at most the field's size less one).
    template <size_t N> bool Text(const std::string &key, char (&field)[N], size_t limit = N) const
    {
        return CopyText(key, field, limit < N ? limit : N);
    }

private:
    bool CopyText(const std::string &key, char *dst, size_t size) const;
    std::string text_;
};

// A reader's request: 0 with the reply, -1 when the request failed or the
// reply is empty.
int ReadKeys(const CameraLogin &login, const std::string &text, int replySize, CgiReply *reply);
// A request whose reply may be empty: 0 with the reply, -1 when it failed.
int SendKeys(const CameraLogin &login, const std::string &text, int replySize, CgiReply *reply);
// A writer's request: 0, or -1 when it failed.
int WriteKeys(const CameraLogin &login, const std::string &text, int replySize = 1024);

} // namespace camkit
