#include "CamPaths.h"

#include "WideText.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <glob.h>
#include <sys/stat.h>

namespace {

std::wstring StripTrailingSlash(std::wstring s)
{
    while (s.size() > 1 && s.back() == L'/')
        s.pop_back();
    return s;
}

// Formatted text; false when it does not fit the buffer, which is far longer than
// any path accepted (vswprintf then writes nothing usable).
bool FormatInto(std::wstring *text, const wchar_t *format, ...)
{
    wchar_t buf[1024];
    va_list ap;
    va_start(ap, format);
    int n = vswprintf(buf, sizeof buf / sizeof buf[0], format, ap);
    va_end(ap);
    if (n < 0)
        return false;
    text->assign(buf, size_t(n));
    return true;
}

int Finish(bool formatted, const std::wstring &text, std::wstring *out)
{
    if (!formatted || out == nullptr || text.size() > kCamPathMax)
        return -1;
    *out = text;
    return 0;
}

int Finish(const std::wstring &text, std::wstring *out)
{
    return Finish(true, text, out);
}


std::wstring Date(const struct tm &t)
{
    std::wstring text;
    FormatInto(&text, L"%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return text;
}

std::wstring Stamp(const struct tm &t)
{
    std::wstring text;
    FormatInto(&text, L"%04d%02d%02d-%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
               t.tm_sec);
    return text;
}

} // namespace

bool FindFirstMatchingFile(const wchar_t *path)
{
    if (path == nullptr || *path == 0)
        return false;
    std::string name = WideToUtf8(path);
    struct stat st;
    if (stat(name.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    if (name.find_first_of("*?") == std::string::npos)
        return false;
    // Only '*' and '?' are wildcards, as in the system's file search.
    std::string pattern;
    for (char c : name) {
        if (c == '[' || c == ']' || c == '\\')
            pattern.push_back('\\');
        pattern.push_back(c);
    }
    glob_t g;
    memset(&g, 0, sizeof g);
    bool folder = false;
    if (glob(pattern.c_str(), 0, nullptr, &g) == 0 && g.gl_pathc > 0)
        folder = stat(g.gl_pathv[0], &st) == 0 && S_ISDIR(st.st_mode);
    globfree(&g);
    return folder;
}

bool CreateDirectoryPath(const wchar_t *path)
{
    if (path == nullptr || *path == 0)
        return true;
    std::string p = WideToUtf8(path);
    struct stat st;
    if (stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return true;
    for (size_t i = 1; i <= p.size(); ++i) {
        if (i < p.size() && p[i] != '/')
            continue;
        std::string prefix = p.substr(0, i);
        if (stat(prefix.c_str(), &st) != 0)
            mkdir(prefix.c_str(), 0755);
    }
    return true;
}

int Widechar_2_Multibyte(int /*codePage*/, const wchar_t *text, char *out, int outSize, int escape)
{
    if (text == nullptr || out == nullptr || *text == 0 || outSize < 1)
        return 0;
    std::wstring source;
    for (const wchar_t *c = text; *c; ++c) {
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

std::wstring SanitizePathComponent(const std::wstring &name)
{
    std::wstring s;
    for (wchar_t c : name)
        s.push_back((c == L'/' || c == L'\\' || c < 0x20 || c == 0x7f) ? L'_' : c);
    for (size_t at; (at = s.find(L"..")) != std::wstring::npos;)
        s.replace(at, 2, L"__");
    if (s.empty())
        s = L"_";
    return s;
}

int BuildCameraFolder(const std::wstring &dir, const std::wstring &product, const std::wstring &name, int id,
                      std::wstring *out)
{
    std::wstring text;
    bool ok = FormatInto(&text, L"%ls/%ls/%ls+%d", StripTrailingSlash(dir).c_str(), product.c_str(),
                         SanitizePathComponent(name).c_str(), id);
    return Finish(ok, text, out);
}

int BuildRecordFolder(const std::wstring &cameraFolder, const struct tm &start, std::wstring *out)
{
    return Finish(StripTrailingSlash(cameraFolder) + L"/QM_Record/" + Date(start), out);
}

int BuildRecordFile(const std::wstring &recordFolder, const std::wstring &name, int id, const struct tm &start,
                    int type, std::wstring *out)
{
    std::wstring text;
    bool ok = FormatInto(&text, L"%ls/%ls+%d_%ls_%d.avi", StripTrailingSlash(recordFolder).c_str(),
                         SanitizePathComponent(name).c_str(), id, Stamp(start).c_str(), type);
    return Finish(ok, text, out);
}

int BuildClosedRecordName(const std::wstring &file, int lengthSeconds, std::wstring *out)
{
    std::wstring base = file;
    if (base.size() >= 4 && base.compare(base.size() - 4, 4, L".avi") == 0)
        base.resize(base.size() - 4);
    std::wstring text;
    bool ok = FormatInto(&text, L"%ls_%d.avi", base.c_str(), lengthSeconds);
    return Finish(ok, text, out);
}

int BuildImageFolder(const std::wstring &cameraFolder, int type, const struct tm &when, std::wstring *out)
{
    std::wstring camera = StripTrailingSlash(cameraFolder);
    if (type == 1)
        return Finish(camera + L"/IMAGE-MANUAL", out);
    return Finish(camera + L"/IMAGE/" + Date(when), out);
}

int BuildImageFile(const std::wstring &imageFolder, const std::wstring &name, const struct tm &when, int type,
                   int counter, std::wstring *out)
{
    std::wstring text;
    bool ok = FormatInto(&text, L"%ls/%ls_%ls_%d_%d.jpg", StripTrailingSlash(imageFolder).c_str(),
                         SanitizePathComponent(name).c_str(), Stamp(when).c_str(), type, counter);
    return Finish(ok, text, out);
}
