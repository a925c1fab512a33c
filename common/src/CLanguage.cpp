/*
 * Finds the translation files, remembers which one is chosen and looks texts up in it. The choice
 * is stored in the index file as a numeric id; LoadLanguage maps it to a name, and SetLanguage
 * maps the name to a file, makes that current and writes the id back. Lookups then read the
 * current file each time. The state shared by these calls sits behind one mutex, which is not held
 * during file access.
 */
#include "CLanguage.h"

#include "AppPaths.h"
#include "LanguageFiles.h"
#include "ProfileFile.h"
#include "WideText.h"

#include <ctype.h>
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <wchar.h>

#include <algorithm>
#include <mutex>

namespace {

struct State {
    std::mutex lock;
    std::string file;       // current language file, empty until one was set
    uint16_t langId = 0;
    unsigned firstId = 103;
    unsigned counter = 103;
};

State &S()
{
    // Built on first use, which C++ makes thread-safe, so it does not depend on the order of
    // static initialisation.
    static State s;
    return s;
}

bool EndsWithLng(const char *name)
{
    size_t n = strlen(name);
    // More than four characters are required, so a file named just ".lng" is not a language.
    return n > 4 && strcasecmp(name + n - 4, ".lng") == 0;
}

std::string Decimal(int v)
{
    char buf[16];
    snprintf(buf, sizeof buf, "%d", v);
    return buf;
}

} // namespace

namespace language {

std::string Folder()
{
    return GetProgramDirectory() + "/Lang";
}

std::string IndexFile()
{
    return Folder() + "/Language.ini";
}

// A folder that cannot be opened gives an empty list. Files without a name or id are still
// returned, with "" or 0.
std::vector<LanguageFile> Scan()
{
    std::vector<std::string> names;
    std::string folder = Folder();
    if (DIR *d = opendir(folder.c_str())) {
        while (struct dirent *e = readdir(d)) {
            if (!EndsWithLng(e->d_name))
                continue;
            struct stat st;
            std::string path = folder + "/" + e->d_name;
            if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                names.push_back(e->d_name);
        }
        closedir(d);
    }
    // readdir has no defined order; sorting keeps a file's position stable between scans.
    std::sort(names.begin(), names.end());
    std::vector<LanguageFile> files;
    for (const std::string &n : names) {
        LanguageFile f;
        f.path = folder + "/" + n;
        f.name = Utf8ToWide(ProfileGetString(f.path, "LANGUAGE", "Language", ""));
        f.langId = ProfileGetInt(f.path, "LANGUAGE", "LangID", 0);
        files.push_back(f);
    }
    return files;
}

int ReadChosenId()
{
    return ProfileGetInt(IndexFile(), "Main", "Language", 0);
}

void WriteChosenId(int id)
{
    // A missing Lang folder is no error: there is nothing to choose from.
    ProfileWriteString(IndexFile(), "Main", "Language", Decimal(id));
}

// On false, *value is left untouched. With emptyIsMissing a key that has no text counts as absent;
// otherwise it is a valid empty text.
bool ReadCurrent(const std::string &section, const std::string &key, std::wstring *value, size_t maxChars,
                 bool emptyIsMissing)
{
    std::string file;
    {
        // Copies the path so that the lock is released before the file is read.
        std::lock_guard<std::mutex> hold(S().lock);
        file = S().file;
    }
    if (file.empty())
        return false;
    std::string v;
    if (!ProfileRead(file, section, key, &v) || (emptyIsMissing && v.empty()))
        return false;
    *value = Utf8ToWide(v);
    // Cut after the conversion, so the limit counts wide characters and no UTF-8 sequence is
    // split.
    if (value->size() > maxChars)
        value->resize(maxChars);
    return true;
}

unsigned Counter()
{
    std::lock_guard<std::mutex> hold(S().lock);
    return S().counter;
}

void SetCounter(unsigned value)
{
    std::lock_guard<std::mutex> hold(S().lock);
    S().counter = value;
}

// Restores the starting values in memory only; the index file keeps its id.
void Reset()
{
    std::lock_guard<std::mutex> hold(S().lock);
    S().file.clear();
    S().langId = 0;
    S().firstId = 103;
    S().counter = 103;
}

uint16_t LangIdFromLocale(const char *locale)
{
    struct Entry {
        const char *lang;
        const char *region;   // NULL: the language's default
        uint16_t id;
    };
    static const Entry kTable[] = {
        {"en", "US", 1033}, {"en", "GB", 2057}, {"en", "AU", 3081}, {"en", "CA", 4105}, {"en", nullptr, 1033},
        {"zh", "CN", 2052}, {"zh", "SG", 4100}, {"zh", "TW", 1028}, {"zh", "HK", 3076}, {"zh", "MO", 5124},
        {"zh", nullptr, 2052}, {"ko", nullptr, 1042}, {"ja", nullptr, 1041}, {"de", "AT", 3079},
        {"de", "CH", 2055}, {"de", nullptr, 1031}, {"fr", "CA", 3084}, {"fr", "BE", 2060}, {"fr", "CH", 4108},
        {"fr", nullptr, 1036}, {"es", "MX", 2058}, {"es", nullptr, 1034}, {"ru", nullptr, 1049},
        {"it", nullptr, 1040}, {"pt", "PT", 2070}, {"pt", nullptr, 1046}, {"nl", nullptr, 1043},
        {"pl", nullptr, 1045}, {"tr", nullptr, 1055}, {"ar", nullptr, 1025}, {"he", nullptr, 1037},
        {"th", nullptr, 1054}, {"vi", nullptr, 1066}, {"cs", nullptr, 1029}, {"hu", nullptr, 1038},
        {"sv", nullptr, 1053}, {"el", nullptr, 1032}, {"fi", nullptr, 1035}, {"da", nullptr, 1030},
        {"nb", nullptr, 1044}, {"no", nullptr, 1044}, {"uk", nullptr, 1058}, {"id", nullptr, 1057},
    };
    if (!locale)
        return 1033;
    // language[_REGION][.codeset][@modifier]
    std::string name(locale);
    // "de_AT.UTF-8" becomes "de_AT", then language "de" and region "AT", which gives 3079. Without
    // a region the second part is empty.
    name = name.substr(0, name.find_first_of(".@"));
    std::string lang = name.substr(0, name.find_first_of("_-"));
    std::string region = lang.size() < name.size() ? name.substr(lang.size() + 1) : "";
    for (char &c : lang)
        c = (char)tolower((unsigned char)c);
    for (char &c : region)
        c = (char)toupper((unsigned char)c);
    // Exact pairs come first, then the language's default row: "de_LU" has no pair and gets 1031.
    // A name in neither pass, such as "C", ends at 1033.
    for (const Entry &e : kTable)
        if (lang == e.lang && e.region && region == e.region)
            return e.id;
    for (const Entry &e : kTable)
        if (lang == e.lang && !e.region)
            return e.id;
    return 1033;
}

} // namespace language

void CLanguage::LoadLanguage()
{
    int chosen = language::ReadChosenId();
    std::wstring name;
    if (chosen != 0) {
        for (const language::LanguageFile &f : language::Scan())
            if (f.langId == chosen) {
                name = f.name;
                break;
            }
    }
    // Also called when nothing was chosen or no file has the id; the empty name then makes
    // SetLanguage store 0.
    SetLanguage(name.c_str());
}

void CLanguage::SetLanguage(const wchar_t *name)
{
    int id = 0;
    std::wstring wanted = name ? name : L"";
    // An empty name names no language, also not a file that lacks one.
    if (!wanted.empty()) {
        for (const language::LanguageFile &f : language::Scan())
            if (EqualsNoCase(f.name, wanted)) {
                // Path and id change under the same lock; the lock ends with this block, before
                // the index file is written.
                std::lock_guard<std::mutex> hold(S().lock);
                S().file = f.path;
                S().langId = (uint16_t)f.langId;
                id = f.langId;
                break;
            }
    }
    language::WriteChosenId(id);
}

int CLanguage::GetPromptString(const wchar_t *id, wchar_t *buffer, int size, const wchar_t *def)
{
    if (!buffer || size <= 0)
        return 0;
    std::wstring text;
    // An empty translation falls back to the default, unlike in dialogs and menus.
    if (!id || !language::ReadCurrent("PROMPT", WideToUtf8(id), &text, (size_t)size - 1, true))
        text = def ? def : L"";
    // The default is cut as well: size 8 leaves room for 7 characters and the terminator.
    size_t n = std::min(text.size(), (size_t)size - 1);
    wmemcpy(buffer, text.data(), n);
    buffer[n] = L'\0';
    return (int)n;
}

uint16_t CLanguage::GetLangID()
{
    std::lock_guard<std::mutex> hold(S().lock);
    return S().langId;
}

std::wstring CLanguage::GetLangFile()
{
    std::lock_guard<std::mutex> hold(S().lock);
    return Utf8ToWide(S().file);
}

void CLanguage::SetFirstCommandId(unsigned id)
{
    std::lock_guard<std::mutex> hold(S().lock);
    S().firstId = id;
    // The running counter restarts along with the first id, so numbering begins at the new value.
    S().counter = id;
}

unsigned CLanguage::GetFirstCommandId()
{
    std::lock_guard<std::mutex> hold(S().lock);
    return S().firstId;
}

uint16_t CLanguage::GetSystemDefaultLangID()
{
    // The usual POSIX precedence. A variable set to an empty string counts as unset, and the first
    // non-empty one decides even if its language is unknown.
    for (const char *var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *v = getenv(var);
        if (v && *v)
            return language::LangIdFromLocale(v);
    }
    return 1033;
}
