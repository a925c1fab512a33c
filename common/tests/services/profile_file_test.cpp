// INI reading and writing with the Windows private-profile rules.
#include "ProfileFile.h"

#include "TestSupport.h"

#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Drives the ProfileRead, ProfileGet, ProfileWriteString and ProfileEnsureSection calls against
// real files and checks both what they return and the bytes they leave behind. Reading is covered
// by one table of cases; writing is covered by tests that compare the whole file afterwards, so a
// lost comment, blank line or byte order mark shows up as well as a wrong value. The two UTF-16
// helpers build file contents byte by byte, for input and for expected output. Every test works in
// its own temporary folder, so no state passes between them and their order does not matter.
std::string Utf16Le(const std::u16string &text, bool bom = true)
{
    std::string out = bom ? "\xFF\xFE" : "";
    for (char16_t c : text) {
        out += (char)(c & 0xFF);
        out += (char)(c >> 8);
    }
    return out;
}

// High byte first: U+4E2D becomes 4E 2D here and 2D 4E in Utf16Le. Input is taken as UTF-16 code
// units, so a surrogate pair passes through as two units of two bytes each.
std::string Utf16Be(const std::u16string &text)
{
    std::string out = "\xFE\xFF";
    for (char16_t c : text) {
        out += (char)(c >> 8);
        out += (char)(c & 0xFF);
    }
    return out;
}

// One file content with one lookup in it. When found is false, value is not compared and the
// lookup with a default must yield that default instead.
struct ReadCase {
    const char *what;
    std::string content;
    const char *section;
    const char *key;
    bool found;
    const char *value;
};

// The trailing underscore matters: a fixture called ProfileRead would hide the function of that
// name inside the test body.
class ProfileRead_ : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ProfileRead_, FindsWhatWindowsFinds)
{
    const ReadCase &c = GetParam();
    TempDir dir("ini");
    std::string path = dir / "a.ini";
    ASSERT_TRUE(WriteFile(path, c.content));
    std::string value = "untouched";
    EXPECT_EQ(ProfileRead(path, c.section, c.key, &value), c.found) << c.what;
    // Only a hit defines the out value; after a miss its content is left open.
    if (c.found)
        EXPECT_EQ(value, c.value) << c.what;
    // A key that is present but empty must give "", not the default: "100109=" yields an empty
    // text here, while a missing key yields "DEF".
    EXPECT_EQ(ProfileGetString(path, c.section, c.key, "DEF"), c.found ? c.value : "DEF") << c.what;
}

// Names in the file are trimmed but the caller's are not, so "100109 " misses the key 100109.
// Lookup stops at the first section that matches: with [S] holding A and a later [s] holding B,
// asking for B in S fails rather than going on to the second section. The last case needs two
// UTF-16 units, D83D DE00, joined into one four-byte UTF-8 character.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileRead_,
    ::testing::Values(
        ReadCase{"plain", "[Main]\nLanguage=2052\n", "Main", "Language", true, "2052"},
        ReadCase{"section case", "[main]\nLanguage=1\n", "MAIN", "Language", true, "1"},
        ReadCase{"key case", "[Main]\nlanguage=1\n", "Main", "LANGUAGE", true, "1"},
        ReadCase{"non-ASCII case", "[\xC3\x84rger]\nK=1\n", "\xC3\xA4RGER", "k", true, "1"},
        ReadCase{"blanks trimmed", "  [ Main ]  \n\t Language \t=   2052  \t\n", "Main", "Language", true, "2052"},
        ReadCase{"double quotes dropped", "[S]\nK = \"  two  \"\n", "S", "K", true, "  two  "},
        ReadCase{"single quotes dropped", "[S]\nK='x'\n", "S", "K", true, "x"},
        ReadCase{"unmatched quote kept", "[S]\nK=\"x\n", "S", "K", true, "\"x"},
        ReadCase{"equals in value", "[S]\nurl=a=b\n", "S", "url", true, "a=b"},
        ReadCase{"empty value is found empty", "[PROMPT]\n100109=\n", "PROMPT", "100109", true, ""},
        ReadCase{"key without equals", "[S]\nlonely\n", "S", "lonely", true, ""},
        ReadCase{"missing key", "[S]\nA=1\n", "S", "B", false, ""},
        ReadCase{"missing section", "[S]\nA=1\n", "T", "A", false, ""},
        ReadCase{"key of another section", "[S]\nA=1\n[T]\nB=2\n", "S", "B", false, ""},
        ReadCase{"caller's trailing blank finds nothing", "[PROMPT]\n100109=x\n", "PROMPT", "100109 ", false, ""},
        ReadCase{"first section wins", "[S]\nA=1\n[s]\nA=2\nB=3\n", "S", "B", false, ""},
        ReadCase{"first key wins", "[S]\nA=1\na=2\n", "S", "A", true, "1"},
        ReadCase{"comment is no key", "[S]\n;A=1\n", "S", ";A", false, ""},
        ReadCase{"CRLF line ends", "[S]\r\nA=1\r\nB=2\r\n", "S", "B", true, "2"},
        ReadCase{"no final line end", "[S]\nA=last", "S", "A", true, "last"},
        ReadCase{"UTF-8 with BOM", "\xEF\xBB\xBF[S]\nA=\xE4\xB8\xAD\n", "S", "A", true, "\xE4\xB8\xAD"},
        ReadCase{"UTF-16LE with BOM", Utf16Le(u"[LANGUAGE]\r\nLanguage=\u4E2D\u6587\r\n"), "language", "language",
                 true, "\xE4\xB8\xAD\xE6\x96\x87"},
        ReadCase{"UTF-16BE with BOM", Utf16Be(u"[S]\nA=\u00E9t\u00E9\n"), "S", "A", true, "\xC3\xA9t\xC3\xA9"},
        ReadCase{"UTF-16 surrogate pair", Utf16Le(u"[S]\nA=\U0001F600\n"), "S", "A", true, "\xF0\x9F\x98\x80"}));

TEST(ProfileFile, MissingFileGivesDefault)
{
    TempDir dir("ini");
    EXPECT_FALSE(ProfileRead(dir / "none.ini", "S", "K", nullptr));
    EXPECT_EQ(ProfileGetString(dir / "none.ini", "S", "K", "def"), "def");
    EXPECT_EQ(ProfileGetInt(dir / "none.ini", "S", "K", 7), 7);
}

TEST(ProfileFile, IntegersAsGetPrivateProfileInt)
{
    // The default 7 stands in for a missing key and for an empty value, but not for text without
    // digits: "K=abc" gives 0. Parsing stops at the first character that is no digit, so "12abc"
    // gives 12.
    struct Case {
        const char *line;
        int expected;
    } cases[] = {{"K=2052", 2052}, {"K=", 7}, {"K=abc", 0}, {"K=-5", -5}, {"K=12abc", 12}, {"X=1", 7}};
    TempDir dir("ini");
    for (const Case &c : cases) {
        ASSERT_TRUE(WriteFile(dir / "a.ini", std::string("[S]\n") + c.line + "\n"));
        EXPECT_EQ(ProfileGetInt(dir / "a.ini", "S", "K", 7), c.expected) << c.line;
    }
}

TEST(ProfileFile, FirstWriteCreatesTheFile)
{
    TempDir dir("ini");
    std::string path = dir / "Language.ini";
    ASSERT_TRUE(ProfileWriteString(path, "Main", "Language", "0"));
    EXPECT_EQ(ReadFile(path), "[Main]\nLanguage=0\n");
    // Section and key differ from the file only in case, so the existing line must be changed and
    // no second one added.
    ASSERT_TRUE(ProfileWriteString(path, "main", "LANGUAGE", "2052"));
    EXPECT_EQ(ReadFile(path), "[Main]\nLanguage=2052\n") << "the key keeps the file's spelling";
}

TEST(ProfileFile, WriteKeepsEverythingElse)
{
    TempDir dir("ini");
    std::string path = dir / "a.ini";
    ASSERT_TRUE(WriteFile(path, "; header\n[A]\nx = 1\n\n[B]\ny=2\n"));
    ASSERT_TRUE(ProfileWriteString(path, "A", "x", "10"));
    ASSERT_TRUE(ProfileWriteString(path, "A", "z", "3"));
    ASSERT_TRUE(ProfileWriteString(path, "C", "w", "4"));
    // The rewritten line loses the blanks around its equals sign. The new key z goes directly
    // after the last key of [A], ahead of the blank line that separates the sections, and the new
    // section C gets a blank line before it.
    EXPECT_EQ(ReadFile(path), "; header\n[A]\nx=10\nz=3\n\n[B]\ny=2\n\n[C]\nw=4\n");
}

TEST(ProfileFile, WriteKeepsUtf16AndCrlf)
{
    TempDir dir("ini");
    std::string path = dir / "zh.lng";
    ASSERT_TRUE(WriteFile(path, Utf16Le(u"[LANGUAGE]\r\nLanguage=\u4E2D\u6587\r\n")));
    ASSERT_TRUE(ProfileWriteString(path, "LANGUAGE", "LangID", "2052"));
    // The added line must take over the file's encoding and its CRLF line ends; plain UTF-8 bytes
    // appended to UTF-16 text would make the file unreadable.
    EXPECT_EQ(ReadFile(path), Utf16Le(u"[LANGUAGE]\r\nLanguage=\u4E2D\u6587\r\nLangID=2052\r\n"));
    EXPECT_EQ(ProfileGetString(path, "LANGUAGE", "Language", ""), "\xE4\xB8\xAD\xE6\x96\x87");
}

TEST(ProfileFile, RefusesWhatTheFormatCannotHold)
{
    TempDir dir("ini");
    std::string path = dir / "a.ini";
    ASSERT_TRUE(WriteFile(path, "[S]\nA=1\n"));
    // Each refused text would read back as something else. A line feed would start another line,
    // "B=C" would be split at its first equals sign into key B, " B" would be trimmed to B, "S]x"
    // would close the header early and "[B" would look like a header itself.
    EXPECT_FALSE(ProfileWriteString(path, "S", "B", "two\nlines"));
    EXPECT_FALSE(ProfileWriteString(path, "S", "B=C", "x"));
    EXPECT_FALSE(ProfileWriteString(path, "S", "", "x"));
    EXPECT_FALSE(ProfileWriteString(path, "S", " B", "x"));
    EXPECT_FALSE(ProfileWriteString(path, "", "B", "x"));
    EXPECT_FALSE(ProfileWriteString(path, "S]x", "B", "x"));
    EXPECT_FALSE(ProfileWriteString(path, "S", "[B", "x"));
    EXPECT_EQ(ReadFile(path), "[S]\nA=1\n");
}

TEST(ProfileFile, NeverReplacesWhatItCannotRead)
{
    TempDir dir("ini");
    // A folder in the file's place exists but has no content to read, so the write has to fail and
    // leave it standing.
    ASSERT_EQ(mkdir((dir / "a.ini").c_str(), 0755), 0);
    EXPECT_FALSE(ProfileWriteString(dir / "a.ini", "S", "A", "1"));
    struct stat st;
    ASSERT_EQ(stat((dir / "a.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_FALSE(ProfileWriteString(dir / "no-folder/a.ini", "S", "A", "1")) << "the folder is not created";
}

TEST(ProfileFile, ReplacesThroughRenameAndKeepsMode)
{
    TempDir dir("ini");
    std::string path = dir / "a.ini";
    ASSERT_TRUE(WriteFile(path, "[S]\nA=1\n"));
    // 0640 differs from the 0644 a new file gets under the common umask 022, so the mode must have
    // been copied from the old file.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    struct stat before, after;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    ASSERT_TRUE(ProfileWriteString(path, "S", "A", "2"));
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    // Old and new file exist side by side until the rename, so they cannot share an inode number;
    // writing in place would keep it.
    EXPECT_NE(before.st_ino, after.st_ino) << "a new file was renamed over the old one";
    EXPECT_EQ(after.st_mode & 0777, 0640u);
    int entries = 0;
    DIR *d = opendir(dir.path().c_str());
    while (struct dirent *e = readdir(d))
        if (e->d_name[0] != '.')
            entries++;
    closedir(d);
    EXPECT_EQ(entries, 1) << "no temporary file is left";
}

TEST(ProfileFile, ConcurrentWritersLoseNoKey)
{
    TempDir dir("ini");
    std::string path = dir / "a.ini";
    std::vector<std::thread> threads;
    // Each write replaces the whole file, so two writers starting from the same old content would
    // drop one another's key unless they take turns. The thread number is captured by value
    // because the loop goes on changing it.
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; i++)
                ProfileWriteString(path, "S" + std::to_string(t), "K" + std::to_string(i), std::to_string(t * 100 + i));
        });
    for (auto &t : threads)
        t.join();
    // Stored values run from 0 to 324 (3 * 100 + 24), so the default -1 can only mean a lost key.
    for (int t = 0; t < 4; t++)
        for (int i = 0; i < 25; i++)
            EXPECT_EQ(ProfileGetInt(path, "S" + std::to_string(t), "K" + std::to_string(i), -1), t * 100 + i);
}

TEST(ProfileFile, EnsureSectionAddsAnEmptySection)
{
    TempDir dir("ini");
    std::string path = dir / "a.ini";
    ASSERT_TRUE(ProfileEnsureSection(path, "HKLM\\SOFTWARE\\X"));
    // The same section in another case counts as present: no second header, and the first spelling
    // stays.
    ASSERT_TRUE(ProfileEnsureSection(path, "hklm\\software\\x"));
    EXPECT_EQ(ReadFile(path), "[HKLM\\SOFTWARE\\X]\n");
}

} // namespace
