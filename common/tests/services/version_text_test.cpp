// The version and build-time texts of the about box.
#include "VersionInfo.h"
#include "VersionText.h"

#include <sys/stat.h>
#include <time.h>

#include <gtest/gtest.h>

namespace {

// Checks the version text, which always has four numbers, and the build time, which is taken from
// the running executable's modification time.
TEST(VersionText, ProgramVersionIsTheProjectVersion)
{
    std::string text = "old";
    EXPECT_EQ(GetProgramVersion(text), 1);
    EXPECT_EQ(text, "1.0.0.0");
}

TEST(VersionText, DottedVersions)
{
    // Missing parts are filled with 0 and leading zeros dropped; a part above 65535, an empty part
    // or a fifth one is refused. On refusal the caller's text must stay "old".
    struct Case {
        const char *version;
        int result;
        const char *text;
    } cases[] = {{"1.0.2.3", 1, "1.0.2.3"},   {"1.0.0", 1, "1.0.0.0"},   {"01.002.3.4", 1, "1.2.3.4"},
                 {"65535.0.0.1", 1, "65535.0.0.1"}, {"", 0, "old"},   {"1.x", 0, "old"},
                 {"70000.0.0.0", 0, "old"}, {"1.2.3.4.5", 0, "old"}, {"1..2", 0, "old"},
                 {"1.2.", 0, "old"}};
    for (const Case &c : cases) {
        std::string text = "old";
        EXPECT_EQ(FormatVersionText(c.version, text), c.result) << c.version;
        EXPECT_EQ(text, c.text) << c.version;
    }
}

TEST(VersionText, BuildTimeIsTheExecutablesLocalModificationTime)
{
    std::string text;
    ASSERT_EQ(GetBuildTimeText(text), 1);
    struct stat st;
    // This link names the test program itself, whose file time is the one expected.
    ASSERT_EQ(stat("/proc/self/exe", &st), 0);
    struct tm tm;
    localtime_r(&st.st_mtime, &tm);
    char expected[64];
    strftime(expected, sizeof expected, "build_%Y-%m-%d %H:%M:%S", &tm);
    EXPECT_EQ(text, expected);
}

} // namespace
