/*
 * Builds the folder and file paths for recordings and images, and looks up or creates folders on
 * disk. The Build functions leave the naming to helpers from other headers and pass the text
 * through Finish, which applies one length limit and one 0 or -1 result to all of them. They touch
 * no disk; only FindFirstMatchingFile and CreateDirectoryPath do, after converting the wide path
 * to UTF-8.
 */
#include "CamPaths.h"

#include "RecordNames.h"
#include "TextConversion.h"
#include "WideText.h"

#include <cstring>
#include <glob.h>
#include <sys/stat.h>

namespace camlink {

namespace {

// The camera's records hold kCamPathMax characters: a longer path is refused.
int Finish(const std::wstring &text, std::wstring *out)
{
    // On refusal *out keeps its old value. The limit counts wide characters, not UTF-8 bytes.
    if (text.empty() || out == nullptr || text.size() > kCamPathMax)
        return -1;
    *out = text;
    return 0;
}

} // namespace

bool FindFirstMatchingFile(const wchar_t *path)
{
    if (path == nullptr || *path == 0)
        return false;
    std::string name = WideToUtf8(path);
    struct stat st;
    // A name that exists as written is judged directly, even if it contains wildcard characters.
    if (stat(name.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    if (name.find_first_of("*?") == std::string::npos)
        return false;
    // Only '*' and '?' are wildcards, as in the system's file search.
    std::string pattern;
    for (char c : name) {
        // A backslash makes glob take these literally: cam[1]* is searched as cam\[1\]*.
        if (c == '[' || c == ']' || c == '\\')
            pattern.push_back('\\');
        pattern.push_back(c);
    }
    glob_t g;
    // Zeroed so that globfree is valid even when glob finds nothing.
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
    // Creates parents before children: /a/b gives /a and then /a/b. Starting at 1 skips the
    // leading slash, and i == p.size() handles the last component.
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
    return mediacore::WideToMultibyte(text, out, outSize, escape);
}

int BuildCameraFolder(const std::wstring &dir, const std::wstring &product, const std::wstring &name, int id,
                      std::wstring *out)
{
    return Finish(CameraFolderPath(dir, product, name, id), out);
}

int BuildNamedCameraFolder(const std::wstring &dir, const std::wstring &product, const std::wstring &name,
                           std::wstring *out)
{
    std::wstring base = dir;
    // Turns /rec// into /rec, so that joining adds just one slash. An empty dir is refused below,
    // as the result would otherwise start at the root.
    while (base.size() > 1 && base.back() == L'/')
        base.pop_back();
    if (base.empty())
        return -1;
    // No id goes into this path, so cameras with the same product and name share a folder.
    return Finish(base + L"/" + product + L"/" + SanitizeNameComponent(name), out);
}

int BuildRecordFolder(const std::wstring &cameraFolder, const struct tm &start, std::wstring *out)
{
    return Finish(RecordDayFolderPath(cameraFolder, start), out);
}

int BuildRecordFile(const std::wstring &recordFolder, const std::wstring &name, int id, const struct tm &start,
                    int type, std::wstring *out)
{
    return Finish(RecordFilePath(recordFolder, name, id, start, type), out);
}

int BuildClosedRecordName(const std::wstring &file, int lengthSeconds, std::wstring *out)
{
    return Finish(ClosedRecordPath(file, lengthSeconds), out);
}

int BuildImageFolder(const std::wstring &cameraFolder, int type, const struct tm &when, std::wstring *out)
{
    return Finish(ImageFolderPath(cameraFolder, type, when), out);
}

int BuildImageFile(const std::wstring &imageFolder, const std::wstring &name, const struct tm &when, int type,
                   int counter, std::wstring *out)
{
    return Finish(ImageFilePath(imageFolder, name, when, type, counter), out);
}

} // namespace camlink
