// Folder tests and creation, the wide-to-multibyte conversion, and the camera's
// recording and snapshot layout with sanitised names and refused long paths.
#include "CamPaths.h"
#include "TestSupport.h"
#include "WideText.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace camlink {

namespace {

std::wstring W(const std::string &s)
{
    return Utf8ToWide(s);
}

// Asks the file system directly, so the folder checks do not depend on the functions under test. A
// missing path counts as no folder.
bool IsDir(const std::string &p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// struct tm counts years from 1900 and months from 0, so At(2026, 3, 7, ...) stores 126 and 2.
// Weekday, day of the year and the daylight flag stay zero.
struct tm At(int y, int mo, int d, int h, int mi, int s)
{
    struct tm t = {};
    t.tm_year = y - 1900, t.tm_mon = mo - 1, t.tm_mday = d, t.tm_hour = h, t.tm_min = mi, t.tm_sec = s;
    return t;
}

} // namespace

TEST(CamPathsFolders, FindFirstMatchingFileTellsFolders)
{
    testsupport::TempDir dir("paths");
    ASSERT_TRUE(testsupport::WriteFile(dir / "file.txt", "x"));
    ASSERT_EQ(0, mkdir((dir / "sub").c_str(), 0755));
    EXPECT_FALSE(FindFirstMatchingFile(W(dir / "file.txt").c_str()));
    EXPECT_TRUE(FindFirstMatchingFile(W(dir / "sub").c_str()));
    EXPECT_FALSE(FindFirstMatchingFile(W(dir / "missing").c_str()));
    // The pattern finds the folder "sub", while "f*" below finds only file.txt. A match that is
    // not a folder gives false, just like no match at all.
    EXPECT_TRUE(FindFirstMatchingFile(W(dir / "s*").c_str()));
    EXPECT_FALSE(FindFirstMatchingFile(W(dir / "f*").c_str()));
    EXPECT_FALSE(FindFirstMatchingFile(nullptr));
    // Brackets in a camera's name are not a pattern.
    ASSERT_EQ(0, mkdir((dir / "Cam[1]+3").c_str(), 0755));
    // Read as a glob set, [1] would stand for the single character 1 and look for "Cam1+3", which
    // does not exist.
    EXPECT_TRUE(FindFirstMatchingFile(W(dir / "Cam[1]+3").c_str()));
    EXPECT_TRUE(FindFirstMatchingFile(W(dir / "Cam[1]*").c_str()));
}

TEST(CamPathsFolders, CreateDirectoryPathMakesEveryLevel)
{
    testsupport::TempDir dir("paths");
    std::string deep = dir / "one/two";
    EXPECT_TRUE(CreateDirectoryPath(W(deep).c_str()));
    EXPECT_TRUE(IsDir(dir / "one"));
    EXPECT_TRUE(IsDir(deep));
    EXPECT_TRUE(CreateDirectoryPath(W(deep).c_str())) << "an existing folder";
    EXPECT_TRUE(CreateDirectoryPath(W(dir / "a/b/c/").c_str()));
    EXPECT_TRUE(IsDir(dir / "a/b/c"));
    // A file in the way: no report, the folder simply is not there.
    ASSERT_TRUE(testsupport::WriteFile(dir / "blocker", "x"));
    // The return value is true here as well, so a caller who needs the folder has to look for it
    // afterwards.
    EXPECT_TRUE(CreateDirectoryPath(W(dir / "blocker/inner").c_str()));
    EXPECT_FALSE(IsDir(dir / "blocker/inner"));
}

TEST(CamPathsConversion, Widechar2Multibyte)
{
    char out[64];
    // The result counts the closing zero. The text has 8 characters, so it gives 9 unescaped; with
    // the last argument 1, the quote and the backslash each get a backslash in front, which makes
    // 11.
    EXPECT_EQ(int(sizeof("O\\'Neil\\\\x")), Widechar_2_Multibyte(0, L"O'Neil\\x", out, sizeof out, 1));
    EXPECT_STREQ("O\\'Neil\\\\x", out);
    EXPECT_EQ(9, Widechar_2_Multibyte(0, L"O'Neil\\x", out, sizeof out, 0));
    EXPECT_STREQ("O'Neil\\x", out);
    // UTF-8 on disk and in rows: two bytes for the umlaut.
    EXPECT_EQ(int(sizeof("Tür")), Widechar_2_Multibyte(936, L"T\u00fcr", out, sizeof out, 0));
    // Code page 936 is passed in, yet the bytes are UTF-8: T, two for the umlaut, r and the zero
    // make the 5 returned.
    EXPECT_STREQ("T\xc3\xbcr", out);
    // Zero stands for failure and for empty text alike, so callers cannot tell the two apart by
    // the result.
    EXPECT_EQ(0, Widechar_2_Multibyte(0, L"", out, sizeof out, 0));
    EXPECT_EQ(0, Widechar_2_Multibyte(0, nullptr, out, sizeof out, 0));
    EXPECT_EQ(0, Widechar_2_Multibyte(0, L"abc", nullptr, 8, 0));
    // "abcd" with its zero needs 5 bytes; only outSize - 1 = 4 may be used.
    EXPECT_EQ(0, Widechar_2_Multibyte(0, L"abcd", out, 5, 0));
    EXPECT_EQ(5, Widechar_2_Multibyte(0, L"abcd", out, 6, 0));
    // The limit is in bytes, not characters: two umlauts take 4 bytes and the zero a fifth, but
    // only 4 may be used.
    EXPECT_EQ(0, Widechar_2_Multibyte(0, L"\u00fc\u00fc", out, 5, 0));
}

// The builders are chained: the camera folder feeds the record and image folders, and those feed
// the file names. A change in an early step therefore shows in every later path.
TEST(CamPathsLayout, NamesOfFoldersAndFiles)
{
    struct tm t = At(2026, 3, 7, 9, 5, 4);
    std::wstring camera, folder, file, closed, image;
    ASSERT_EQ(0, BuildCameraFolder(L"/srv/c", L"ORV", L"Gate", 3, &camera));
    EXPECT_EQ(L"/srv/c/ORV/Gate+3", camera);
    // A root that already ends in a slash must give the same path, without a doubled separator.
    ASSERT_EQ(0, BuildCameraFolder(L"/srv/c/", L"ORV", L"Gate", 3, &camera));
    EXPECT_EQ(L"/srv/c/ORV/Gate+3", camera);
    ASSERT_EQ(0, BuildRecordFolder(camera, t, &folder));
    EXPECT_EQ(L"/srv/c/ORV/Gate+3/QM_Record/2026-03-07", folder);
    ASSERT_EQ(0, BuildRecordFile(folder, L"Gate", 3, t, 2, &file));
    EXPECT_EQ(L"/srv/c/ORV/Gate+3/QM_Record/2026-03-07/Gate+3_20260307-090504_2.avi", file);
    // The closing number goes in before the extension, so the file stays an .avi and keeps its
    // start time and index.
    ASSERT_EQ(0, BuildClosedRecordName(file, 1801, &closed));
    EXPECT_EQ(L"/srv/c/ORV/Gate+3/QM_Record/2026-03-07/Gate+3_20260307-090504_2_1801.avi", closed);
    ASSERT_EQ(0, BuildImageFolder(camera, 2, t, &image));
    EXPECT_EQ(L"/srv/c/ORV/Gate+3/IMAGE/2026-03-07", image);
    // Kind 1 goes to one folder without a date level, while kind 2 above gets a folder for each
    // day.
    ASSERT_EQ(0, BuildImageFolder(camera, 1, t, &image));
    EXPECT_EQ(L"/srv/c/ORV/Gate+3/IMAGE-MANUAL", image);
    ASSERT_EQ(0, BuildImageFile(image, L"Gate", t, 1, 12, &file));
    EXPECT_EQ(L"/srv/c/ORV/Gate+3/IMAGE-MANUAL/Gate_20260307-090504_1_12.jpg", file);
}

// Separators and control characters each become one underscore, and so does a pair of dots:
// "../../etc" turns into four underscores and "etc". A single dot stays, as in "Hof Süd.1". An
// empty name becomes "_", so no path component is ever empty.
TEST(CamPathsLayout, CameraNamesCannotLeaveTheFolder)
{
    struct {
        const wchar_t *name;
        const wchar_t *safe;
    } cases[] = {
        {L"../../etc", L"____etc"}, {L"a/b\\c", L"a_b_c"}, {L"..", L"_"},
        {L"line\nbreak\x7f", L"line_break_"}, {L"", L"_"}, {L"Hof S\u00fcd.1", L"Hof S\u00fcd.1"},
    };
    for (auto &c : cases)
        EXPECT_EQ(c.safe, SanitizeNameComponent(c.name)) << WideToUtf8(c.name);
    std::wstring camera;
    ASSERT_EQ(0, BuildCameraFolder(L"/srv/c", L"ORV", L"../x", 1, &camera));
    EXPECT_EQ(L"/srv/c/ORV/__x+1", camera);
}

TEST(CamPathsLayout, OverLongPathsAreRefusedNotCut)
{
    struct tm t = At(2026, 1, 2, 3, 4, 5);
    // The marker text shows that a refused call leaves the output as it was, so a caller never
    // picks up a shortened path.
    std::wstring out = L"unchanged";
    std::wstring longName(250, L'n');
    EXPECT_EQ(-1, BuildCameraFolder(L"/srv/c", L"ORV", longName, 1, &out));
    EXPECT_EQ(L"unchanged", out);
    std::wstring folder(250, L'f');
    EXPECT_EQ(-1, BuildRecordFolder(folder, t, &out));
    EXPECT_EQ(-1, BuildRecordFile(L"/x", longName, 1, t, 4, &out));
    EXPECT_EQ(-1, BuildImageFile(folder, L"n", t, 2, 1, &out));
    // Exactly the limit is still accepted.
    std::wstring edge = L"/" + std::wstring(kCamPathMax - 1 - std::wstring(L"/IMAGE-MANUAL").size(), L'e');
    // "/IMAGE-MANUAL" has 13 characters and edge is kCamPathMax - 13 long, so the result is
    // exactly kCamPathMax. One more character is refused below.
    EXPECT_EQ(0, BuildImageFolder(edge, 1, t, &out));
    EXPECT_EQ(kCamPathMax, out.size());
    EXPECT_EQ(-1, BuildImageFolder(edge + L"e", 1, t, &out));
    // Far beyond the limit (past the formatting buffer) is refused too, not an empty path.
    out = L"unchanged";
    std::wstring huge(3000, L'h');
    EXPECT_EQ(-1, BuildCameraFolder(huge, L"ORV", L"n", 1, &out));
    EXPECT_EQ(-1, BuildRecordFile(huge, L"n", 1, t, 4, &out));
    EXPECT_EQ(-1, BuildClosedRecordName(huge + L".avi", 10, &out));
    EXPECT_EQ(-1, BuildImageFile(huge, L"n", t, 2, 1, &out));
    EXPECT_EQ(-1, BuildImageFolder(huge, 0, t, &out));
    EXPECT_EQ(L"unchanged", out);
}

} // namespace camlink
