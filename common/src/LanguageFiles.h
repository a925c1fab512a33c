// The file side of CLanguage, shared with its Qt part in cvcommon_qt.
#ifndef LANGUAGE_FILES_H
#define LANGUAGE_FILES_H

#include <stdint.h>

#include <string>
#include <vector>

namespace language {

struct LanguageFile {
    std::string path;
    std::wstring name;   // "LANGUAGE"/"Language", empty when missing
    int langId;          // "LANGUAGE"/"LangID", 0 when missing
};

std::string Folder();      // GetProgramDirectory() + "/Lang"
std::string IndexFile();   // Folder() + "/Language.ini"

// The .lng files of the folder in name order.
std::vector<LanguageFile> Scan();

int ReadChosenId();
void WriteChosenId(int id);

// The value of key in section of the current language file, at most maxChars
// characters; false when there is no current file or the key is missing, and
// with emptyIsMissing also when the value is empty (the prompts).
bool ReadCurrent(const std::string &section, const std::string &key, std::wstring *value, size_t maxChars,
                 bool emptyIsMissing);

// The process-wide language command counter.
unsigned Counter();
void SetCounter(unsigned value);

// Back to the state at process start (no current file, first id 103).
void Reset();

// A locale name ("zh_CN.UTF-8", "de", "C") to a Windows language id, 1033 when unknown.
uint16_t LangIdFromLocale(const char *locale);

} // namespace language

#endif
