// Checks of texts that come from rows any client may write, before they go
// into a header, a URL, a file of settings or an argument.
#ifndef SERVERCORE_PLAIN_TEXT_H
#define SERVERCORE_PLAIN_TEXT_H

#include <string.h>

#include <string>

// true when the text holds a control character (CR, LF, NUL, DEL, ...).
inline bool HasControlCharacter(const std::string &text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f)
            return true;
    return false;
}

// A host name or address of letters, digits, "-" and "." and the characters
// of extra; nothing that could change the URL or command around it.
inline bool IsPlainHost(const std::string &host, const char *extra)
{
    if (host.empty() || host.size() > 253)
        return false;
    for (char c : host)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
              (c != '\0' && strchr(extra, c))))
            return false;
    return true;
}

#endif
