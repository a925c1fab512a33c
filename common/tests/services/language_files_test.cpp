// Choosing a language and looking up prompts in the language files.
#include "LanguageFixture.h"

#include "WideText.h"

#include <gtest/gtest.h>

#include <vector>

using testsupport::WriteFile;

namespace {

// Drives the language choice and the prompt lookup against a temporary Lang folder. A test writes
// language files, chooses one by the id in Language.ini through LoadLanguage or by name through
// SetLanguage, and then checks the current file and id, the prompts, and the id written back to
// the index. The choice is state of the whole process, so it has to come before the lookup, and
// the fixture resets it around each test. The LanguageIds tests need no files and map locale names
// and environment variables to ids.
const std::string kEnglish = "[PROMPT]\n100109=Disk full\n100110=\n";
// The UTF-8 form of the four characters that LoadTakesTheFileOfTheChosenId expects as wide text.
const std::string kChinese = "[PROMPT]\n100109=\xE7\xA3\x81\xE7\x9B\x98\xE5\xB7\xB2\xE6\xBB\xA1\n";

using LanguageFiles = LanguageFixture;

TEST_F(LanguageFiles, NoIndexFileLeavesEnglishAndWritesZero)
{
    AddLanguage("zh.lng", "Chinese", "2052", kChinese);
    CLanguage::LoadLanguage();
    EXPECT_EQ(CLanguage::GetLangFile(), L"");
    EXPECT_EQ(CLanguage::GetLangID(), 0);
    // ChosenInIndex gives -1 for a missing key, so 0 proves that LoadLanguage wrote the index.
    EXPECT_EQ(ChosenInIndex(), 0);
    wchar_t buf[64];
    CLanguage::GetPromptString(L"100109", buf, 64, L"Disk is full");
    EXPECT_STREQ(buf, L"Disk is full");
}

TEST_F(LanguageFiles, LoadTakesTheFileOfTheChosenId)
{
    AddLanguage("en.lng", "English", "1033", kEnglish);
    AddLanguage("zh.lng", "Chinese", "2052", kChinese);
    ASSERT_TRUE(WriteFile(index(), "[Main]\nLanguage=2052\n"));
    CLanguage::LoadLanguage();
    EXPECT_EQ(CLanguage::GetLangFile(), Utf8ToWide(lang() + "/zh.lng"));
    EXPECT_EQ(CLanguage::GetLangID(), 2052);
    wchar_t buf[64];
    CLanguage::GetPromptString(L"100109", buf, 64, L"Disk is full");
    EXPECT_STREQ(buf, L"\u78C1\u76D8\u5DF2\u6EE1");
    EXPECT_EQ(ChosenInIndex(), 2052);
}

TEST_F(LanguageFiles, LoadOfAnUnknownIdSetsNothing)
{
    AddLanguage("en.lng", "English", "1033", kEnglish);
    AddLanguage("noid.lng", "NoId", nullptr);
    ASSERT_TRUE(WriteFile(index(), "[Main]\nLanguage=1041\n"));
    CLanguage::LoadLanguage();
    EXPECT_EQ(CLanguage::GetLangFile(), L"");
    // The id 1041 fits neither file, the one without a LangID included, and the index is
    // overwritten with 0.
    EXPECT_EQ(ChosenInIndex(), 0);
}

TEST_F(LanguageFiles, FilesAreTakenInNameOrder)
{
    // Two files claim the same id: the first by name wins.
    AddLanguage("b.lng", "Second", "2052");
    AddLanguage("a.lng", "First", "2052");
    AddLanguage("c.txt", "NotALanguage", "1041");
    AddLanguage("D.LNG", "Upper", "1042");
    std::vector<std::wstring> names;
    for (const auto &f : language::Scan())
        names.push_back(f.name);
    // Capitals sort before small letters, so D.LNG comes ahead of a.lng. It also shows that the
    // extension is matched without case, while c.txt is left out.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Upper", L"First", L"Second"}));
    ASSERT_TRUE(WriteFile(index(), "[Main]\nLanguage=2052\n"));
    CLanguage::LoadLanguage();
    EXPECT_EQ(CLanguage::GetLangFile(), Utf8ToWide(lang() + "/a.lng"));
}

TEST_F(LanguageFiles, SetLanguageMatchesTheNameWithoutCase)
{
    AddLanguage("de.lng", "Deutsch", "1031");
    AddLanguage("ru.lng", "\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9", "1049");
    CLanguage::SetLanguage(L"DEUTSCH");
    EXPECT_EQ(CLanguage::GetLangID(), 1031);
    EXPECT_EQ(ChosenInIndex(), 1031);
    // The file spells this name with a capital first letter, so the comparison must fold case
    // beyond ASCII.
    CLanguage::SetLanguage(L"\u0440\u0443\u0441\u0441\u043A\u0438\u0439");
    EXPECT_EQ(CLanguage::GetLangID(), 1049);
    EXPECT_EQ(ChosenInIndex(), 1049);
}

TEST_F(LanguageFiles, UnknownNameWritesZeroAndKeepsTheLanguage)
{
    AddLanguage("de.lng", "Deutsch", "1031");
    AddLanguage("noname.lng", nullptr, "1036");
    CLanguage::SetLanguage(L"Deutsch");
    CLanguage::SetLanguage(L"Klingon");
    EXPECT_EQ(CLanguage::GetLangID(), 1031);
    EXPECT_EQ(CLanguage::GetLangFile(), Utf8ToWide(lang() + "/de.lng"));
    // The index now says 0 while the language in memory stays 1031; the two differ after a failed
    // choice.
    EXPECT_EQ(ChosenInIndex(), 0);
    CLanguage::SetLanguage(L"");
    EXPECT_EQ(CLanguage::GetLangID(), 1031) << "an empty name does not pick the file without a name";
}

TEST_F(LanguageFiles, Utf16LanguageFile)
{
    std::u16string text = u"[LANGUAGE]\r\nLanguage=\uD55C\uAD6D\uC5B4\r\nLangID=1042\r\n[PROMPT]\r\n100109=\uB514\uC2A4\uD06C\r\n";
    // FF FE is the byte order mark of little-endian UTF-16, so the loop writes the low byte of
    // each unit first: U+D55C becomes 5C D5.
    std::string raw = "\xFF\xFE";
    for (char16_t c : text) {
        raw += (char)(c & 0xFF);
        raw += (char)(c >> 8);
    }
    ASSERT_TRUE(WriteFile(lang() + "/ko.lng", raw));
    CLanguage::SetLanguage(L"\uD55C\uAD6D\uC5B4");
    EXPECT_EQ(CLanguage::GetLangID(), 1042);
    wchar_t buf[16];
    CLanguage::GetPromptString(L"100109", buf, 16, L"Disk");
    EXPECT_STREQ(buf, L"\uB514\uC2A4\uD06C");
}

// The size counts wide characters with the terminator, so 5 leaves room for the four of Disk.
struct PromptCase {
    const char *what;
    const wchar_t *id;
    int size;
    const wchar_t *def;
    const wchar_t *expected;
};

// The second base only adds the parameter. TestWithParam would bring in ::testing::Test a second
// time, next to the one from LanguageFixture.
class Prompts : public LanguageFixture, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(Prompts, ValueOrDefaultCutToTheBuffer)
{
    const PromptCase &c = GetParam();
    AddLanguage("en.lng", "English", "1033", kEnglish);
    CLanguage::SetLanguage(L"English");
    wchar_t buf[64];
    // Filled with a visible character, so a missing terminator shows up as extra text and is not
    // hidden by zeros left in the buffer.
    wmemset(buf, L'#', 64);
    int n = CLanguage::GetPromptString(c.id, buf, c.size, c.def);
    EXPECT_STREQ(buf, c.expected) << c.what;
    // The result counts the characters stored after the cut, without the terminator: 4 for Disk, 0
    // for the one character buffer.
    EXPECT_EQ(n, (int)wcslen(c.expected)) << c.what;
}

// An empty value counts as missing and gives the default, which is cut by the same rule as a
// value: size 4 turns Default into Def. An id with a blank at its end is not trimmed to fit, and a
// null default reads as empty text.
INSTANTIATE_TEST_SUITE_P(Cases, Prompts,
                         ::testing::Values(PromptCase{"present", L"100109", 64, L"Default", L"Disk full"},
                                           PromptCase{"empty value is missing", L"100110", 64, L"Default",
                                                      L"Default"},
                                           PromptCase{"missing id", L"100111", 64, L"Default", L"Default"},
                                           PromptCase{"id ending in a blank", L"100109 ", 64, L"Default",
                                                      L"Default"},
                                           PromptCase{"value cut", L"100109", 5, L"Default", L"Disk"},
                                           PromptCase{"default cut", L"100111", 4, L"Default", L"Def"},
                                           PromptCase{"one character buffer", L"100109", 1, L"Default", L""},
                                           PromptCase{"no default", L"100111", 64, nullptr, L""}));

TEST_F(LanguageFiles, PromptWithoutAnyFileIsTheDefault)
{
    wchar_t buf[8];
    // Eight places hold seven characters and the terminator, so the default loses its second word.
    EXPECT_EQ(CLanguage::GetPromptString(L"100109", buf, 8, L"Default text"), 7);
    EXPECT_STREQ(buf, L"Default");
    // With size 0 there is no room even for a terminator, and the result is 0.
    EXPECT_EQ(CLanguage::GetPromptString(L"100109", buf, 0, L"x"), 0);
}

TEST_F(LanguageFiles, DeletedCurrentFileFallsBackToDefaults)
{
    AddLanguage("en.lng", "English", "1033", kEnglish);
    CLanguage::SetLanguage(L"English");
    // Deleted after the choice, so the language is still set but its prompts can no longer be
    // read; a copy kept in memory would make the lookup below fail the test.
    ASSERT_EQ(unlink((lang() + "/en.lng").c_str()), 0);
    wchar_t buf[32];
    CLanguage::GetPromptString(L"100109", buf, 32, L"Default");
    EXPECT_STREQ(buf, L"Default");
}

TEST(LanguageIds, FromLocaleNames)
{
    // The country counts, as de_DE and de_AT differ, while the parts after a dot or an at sign do
    // not. A bare zh gets the id of zh_CN, and names that are unknown, empty, C or POSIX give
    // 1033.
    struct Case {
        const char *locale;
        uint16_t id;
    } cases[] = {{"en_US.UTF-8", 1033}, {"en_GB", 2057},       {"zh_CN.UTF-8", 2052}, {"zh_TW.UTF-8", 1028},
                 {"zh", 2052},          {"ko_KR.UTF-8", 1042}, {"ja_JP.eucJP", 1041}, {"de_DE@euro", 1031},
                 {"de_AT", 3079},       {"fr_FR.UTF-8", 1036}, {"es_ES", 1034},       {"ru_RU.KOI8-R", 1049},
                 {"it_IT", 1040},       {"pt_BR", 1046},       {"C", 1033},           {"POSIX", 1033},
                 {"C.UTF-8", 1033},     {"", 1033},            {"xx_YY", 1033}};
    for (const Case &c : cases)
        EXPECT_EQ(language::LangIdFromLocale(c.locale), c.id) << c.locale;
}

TEST(LanguageIds, SystemLocaleVariablesInPosixOrder)
{
    // The environment belongs to the whole process, so the three variables are put back at the
    // end; set tells a variable that was empty from one that did not exist.
    struct Saved {
        const char *name;
        std::string value;
        bool set;
    } saved[] = {{"LC_ALL", "", false}, {"LC_MESSAGES", "", false}, {"LANG", "", false}};
    for (Saved &s : saved)
        if (const char *v = getenv(s.name)) {
            // Copied, because the setenv calls below may invalidate the pointer from getenv.
            s.value = v;
            s.set = true;
        }
    setenv("LANG", "de_DE.UTF-8", 1);
    setenv("LC_MESSAGES", "ja_JP.UTF-8", 1);
    setenv("LC_ALL", "ko_KR.UTF-8", 1);
    EXPECT_EQ(CLanguage::GetSystemDefaultLangID(), 1042);
    // Set but empty counts as not set, so LC_MESSAGES decides next and gives 1041.
    setenv("LC_ALL", "", 1);
    EXPECT_EQ(CLanguage::GetSystemDefaultLangID(), 1041);
    unsetenv("LC_MESSAGES");
    EXPECT_EQ(CLanguage::GetSystemDefaultLangID(), 1031);
    unsetenv("LANG");
    unsetenv("LC_ALL");
    EXPECT_EQ(CLanguage::GetSystemDefaultLangID(), 1033);
    // The checks above are EXPECT and not ASSERT, so a failed one does not leave the function
    // before this loop.
    for (Saved &s : saved)
        if (s.set)
            setenv(s.name, s.value.c_str(), 1);
        else
            unsetenv(s.name);
}

} // namespace
