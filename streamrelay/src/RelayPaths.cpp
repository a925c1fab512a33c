#include "RelayPaths.h"

#include <errno.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <wchar.h>

#include "WideText.h"

std::wstring SanitizePathElement(const std::wstring& name)
{
    std::wstring out;
    for (wchar_t c : name) {
        if (c == L'/' || c == L'\\' || c < 0x20 || c == 0x7F || c == L':')
            out += L'_';
        else
            out += c;
    }
    size_t pos;
    while ((pos = out.find(L"..")) != std::wstring::npos)
        out.replace(pos, 2, L"_");
    if (out.empty() || out == L".")
        out = L"_";
    return out;
}

static std::wstring Format(const wchar_t* format, ...)
{
    wchar_t buffer[1024];
    va_list args;
    va_start(args, format);
    int n = vswprintf(buffer, sizeof(buffer) / sizeof(buffer[0]), format, args);
    va_end(args);
    return n < 0 ? std::wstring() : std::wstring(buffer);
}

std::wstring CameraFolder(const std::wstring& saveDir, const std::wstring& name, int id)
{
    std::wstring base = saveDir;
    while (base.size() > 1 && (base.back() == L'/' || base.back() == L'\\'))
        base.pop_back();
    return Format(L"%ls/%ls/%ls+%d", base.c_str(), RELAY_PRODUCT_FOLDER, SanitizePathElement(name).c_str(), id);
}

std::wstring RecordDayFolder(const std::wstring& cameraFolder, const struct tm& local)
{
    return Format(L"%ls/QM_Record/%04d-%02d-%02d", cameraFolder.c_str(), local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
}

std::wstring AviFileName(const std::wstring& dayFolder, const std::wstring& name, int id, const struct tm& local,
                         int type)
{
    return Format(L"%ls/%ls+%d_%04d%02d%02d-%02d%02d%02d_%d.avi", dayFolder.c_str(),
                  SanitizePathElement(name).c_str(), id, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec, type);
}

std::wstring ImageFolder(const std::wstring& cameraFolder, const struct tm& local, int type)
{
    if (type == 1)
        return cameraFolder + L"/IMAGE-MANUAL";
    return Format(L"%ls/IMAGE/%04d-%02d-%02d", cameraFolder.c_str(), local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
}

std::wstring ImageFileName(const std::wstring& folder, const std::wstring& name, const struct tm& local, int type,
                           int counter)
{
    return Format(L"%ls/%ls_%04d%02d%02d-%02d%02d%02d_%d_%d.jpg", folder.c_str(), SanitizePathElement(name).c_str(),
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                  local.tm_sec, type, counter);
}

std::wstring FinishedAviName(const std::wstring& path, int seconds)
{
    std::wstring stem = path.size() > 4 ? path.substr(0, path.size() - 4) : path;
    return stem + Format(L"_%d.avi", seconds);
}

std::string PathToUtf8(const std::wstring& path)
{
    return WideToUtf8(path);
}

bool IsDirectory(const std::wstring& path)
{
    struct stat st;
    return stat(PathToUtf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::wstring& path)
{
    struct stat st;
    return stat(PathToUtf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool CreateDirectoryPath(const std::wstring& path)
{
    std::string text = PathToUtf8(path);
    if (text.empty())
        return false;
    for (size_t i = 1; i <= text.size(); i++) {
        if (i == text.size() || text[i] == '/') {
            std::string prefix = text.substr(0, i);
            if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST)
                return false;
        }
    }
    return IsDirectory(path);
}
