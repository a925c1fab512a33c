/*
 * Converts wide text to terminated UTF-8 in the caller's buffer, optionally putting a backslash
 * before backslashes and single quotes. Returns the bytes written including the terminator, or 0
 * with the buffer untouched.
 */
#include "TextConversion.h"

#include <cstring>
#include <string>

#include "WideText.h"

namespace mediacore {

int WideToMultibyte(const wchar_t *text, char *out, int outSize, int escape)
{
    if (text == nullptr || out == nullptr || *text == 0 || outSize < 1)
        return 0;
    std::wstring source;
    for (const wchar_t *c = text; *c; ++c) {
        // Escapes are added before the cut below, so they count towards its limit.
        if (escape && (*c == L'\\' || *c == L'\''))
            source.push_back(L'\\');
        source.push_back(*c);
    }
    if (source.size() > size_t(outSize - 1))
        source.resize(size_t(outSize - 1));
    std::string bytes = WideToUtf8(source);
    if (bytes.size() + 1 > size_t(outSize - 1))
        return 0;
    memcpy(out, bytes.c_str(), bytes.size() + 1);
    return int(bytes.size() + 1);
}

} // namespace mediacore
