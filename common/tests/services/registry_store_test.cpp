// The registry helper over its INI store: round trips, defaults, key names.
#include "CRegistryHelper.h"

#include "AppPaths.h"
#include "TestSupport.h"

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

using testsupport::ReadFile;
using testsupport::TempDir;

namespace {

// Checks CRegistryHelper, which keeps registry values in an INI file below the user's
// configuration folder. The fixture points XDG_CONFIG_HOME at a fresh temporary folder before each
// test and puts the old value back afterwards, so a test begins without a store and the user's own
// is left alone. Most tests write through SetString or SetDwordValue and read back through
// GetString or GetDwordValue; a few look at the file itself for its place, mode or section names.
const char *kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// Redirecting by environment variable works because the helper looks the variable up again on
// later calls, as the relative-path check in the first test shows.
class RegistryStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The text is copied since setenv may invalidate the pointer from getenv. The flag keeps
        // "not set" apart from "set but empty", which TearDown must restore differently.
        if (const char *v = getenv("XDG_CONFIG_HOME"))
            saved_ = v, hadSaved_ = true;
        setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
    }
    void TearDown() override
    {
        if (hadSaved_)
            setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    // The slash operator binds tighter than the plus, so the program's folder is joined first and
    // the file name appended to it.
    std::string Store() const { return dir_ / GetProgramName() + "/registry.ini"; }
    // The length passed includes the terminating zero, as registry callers usually count it.
    static int SetString(HKEY root, const char *path, const char *name, const std::string &text)
    {
        return CRegistryHelper::SetValue(root, path, name, text.c_str(), (uint32_t)text.size() + 1, REG_SZ);
    }
    // The size is what the helper is told, not what the buffer has, so a test can pretend to have
    // a small buffer; it must stay within 512.
    static std::string GetString(HKEY root, const char *path, const char *name, const char *def = "DEF",
                                 uint32_t size = 512, int *result = nullptr)
    {
        char buf[512];
        // Filled with a visible character so that the text ends where the helper wrote its
        // terminator, not at a zero that happened to be there.
        memset(buf, '#', sizeof buf);
        int r = CRegistryHelper::GetStringValue(root, path, name, def, buf, size);
        if (result)
            *result = r;
        return buf;
    }
    TempDir dir_{"reg"};
    std::string saved_;
    bool hadSaved_ = false;
};

TEST_F(RegistryStore, StoreLivesUnderTheConfigFolder)
{
    EXPECT_EQ(CRegistryHelper::StorePath(), Store());
    ASSERT_EQ(SetString(HKEY_LOCAL_MACHINE, kRun, "deskhub", "/opt/deskhub/deskhub"), 1);
    std::string text = ReadFile(Store());
    EXPECT_NE(text.find("[HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run]"), std::string::npos) << text;
    struct stat st;
    ASSERT_EQ(stat(Store().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "log-on values may be kept here";

    // TearDown undoes this change too, so the test need not.
    setenv("XDG_CONFIG_HOME", "relative/path", 1);
    const char *home = getenv("HOME");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(CRegistryHelper::StorePath(), std::string(home) + "/.config/" + GetProgramName() + "/registry.ini")
        << "a relative XDG_CONFIG_HOME is ignored";
}

TEST_F(RegistryStore, StringsRoundTrip)
{
    // Several of these cannot stand in an INI line as they are: outer blanks are trimmed, paired
    // quotes dropped and line feeds refused by ProfileWriteString. The store must therefore encode
    // them and decode them exactly.
    const char *texts[] = {"/opt/deskhub/deskhub --tray", "  leading and trailing  ", "\"quoted\"", "'single'",
                           "back\\slash\\\\", "two\nlines\r\n", "a=b;c", "\xE4\xB8\xAD\xE6\x96\x87", "", "tab\there",
                           "sz:dword:00000001"};
    for (const char *t : texts) {
        ASSERT_EQ(SetString(HKEY_CURRENT_USER, "Software\\ORV", "Value", t), 1) << t;
        int r = 0;
        // With "DEF" as default, an empty result for the empty text proves that it was stored and
        // not merely missing.
        EXPECT_EQ(GetString(HKEY_CURRENT_USER, "Software\\ORV", "Value", "DEF", 512, &r), t);
        EXPECT_EQ(r, 1) << t;
    }
}

TEST_F(RegistryStore, DwordsRoundTrip)
{
    // 0xFFFFFFFF does not fit a signed int, so reading through one would spoil it. The default 5
    // is not among the values, so a failed read cannot pass.
    for (uint32_t v : {0u, 1u, 23606u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        ASSERT_EQ(CRegistryHelper::SetDwordValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORV", "Port", v), 1);
        EXPECT_EQ(CRegistryHelper::GetDwordValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORV", "Port", 5), v);
    }
}

TEST_F(RegistryStore, DefaultsWhenMissingOrOfAnotherType)
{
    // Starts at -1 so that the 0 expected below must come from the helper.
    int r = -1;
    EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, kRun, "none", "fallback", 512, &r), "fallback") << "no store yet";
    EXPECT_EQ(r, 0);
    EXPECT_EQ(CRegistryHelper::GetDwordValue(HKEY_LOCAL_MACHINE, kRun, "none", 77), 77u);
    EXPECT_EQ(CRegistryHelper::ValueExists(HKEY_LOCAL_MACHINE, kRun, "none"), 0);

    ASSERT_EQ(SetString(HKEY_LOCAL_MACHINE, kRun, "text", "12"), 1);
    ASSERT_EQ(CRegistryHelper::SetDwordValue(HKEY_LOCAL_MACHINE, kRun, "number", 12), 1);
    EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, kRun, "missing"), "DEF");
    EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Other", "text"), "DEF") << "missing key";
    // Types are not converted: the number 12 is no string, and the text "12" is no number.
    // ValueExists, in contrast, accepts either type.
    EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, kRun, "number"), "DEF");
    EXPECT_EQ(CRegistryHelper::GetDwordValue(HKEY_LOCAL_MACHINE, kRun, "text", 77), 77u);
    EXPECT_EQ(CRegistryHelper::ValueExists(HKEY_LOCAL_MACHINE, kRun, "text"), 1);
    EXPECT_EQ(CRegistryHelper::ValueExists(HKEY_LOCAL_MACHINE, kRun, "number"), 1);
    EXPECT_EQ(GetString(HKEY_CURRENT_USER, kRun, "text"), "DEF") << "roots are apart";
}

TEST_F(RegistryStore, KeyNamesAsInTheRegistry)
{
    // Leading, trailing and doubled backslashes are dropped, so this names the same key as
    // SOFTWARE\orv below.
    ASSERT_EQ(SetString(HKEY_LOCAL_MACHINE, "\\Software\\\\ORV\\", "Name", "x"), 1);
    EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\orv", "NAME"), "x");
    // An empty name is the key's default value, and a null name reads the same one. It must not
    // disturb the named value beside it.
    ASSERT_EQ(SetString(HKEY_LOCAL_MACHINE, "Software\\ORV", "", "default value"), 1);
    EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, "Software\\ORV", nullptr), "default value");
    EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, "Software\\ORV", "Name"), "x");
}

TEST_F(RegistryStore, BufferCuts)
{
    ASSERT_EQ(SetString(HKEY_LOCAL_MACHINE, kRun, "long", "0123456789"), 1);
    // Ten characters and the terminator need 11 bytes. With 10 the stored value is not cut; the
    // default is returned instead.
    EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, kRun, "long", "DEF", 11), "0123456789") << "just fits";
    EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, kRun, "long", "DEF", 10), "DEF") << "too long: the read fails";
    // The default, unlike a stored value, is cut to fit: size 5 leaves four characters and the
    // terminator.
    EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, kRun, "none", "defaulttext", 5), "defa");
    // Size 6 leaves five bytes for text: one whole three-byte character and two bytes of the next,
    // which are dropped.
    EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, kRun, "none", "\xE4\xB8\xAD\xE6\x96\x87", 6), "\xE4\xB8\xAD")
        << "cut at a character boundary";
    char one[1] = {'#'};
    EXPECT_EQ(CRegistryHelper::GetStringValue(HKEY_LOCAL_MACHINE, kRun, "long", "DEF", one, 1), 0);
    EXPECT_EQ(one[0], '\0');
}

TEST_F(RegistryStore, CreateKeyRefusals)
{
    EXPECT_EQ(CRegistryHelper::CreateKey(HKEY_LOCAL_MACHINE, ""), 0);
    EXPECT_EQ(CRegistryHelper::CreateKey(HKEY_LOCAL_MACHINE, "\\\\"), 0);
    EXPECT_EQ(CRegistryHelper::CreateKey(HKEY_LOCAL_MACHINE, nullptr), 0);
    EXPECT_EQ(CRegistryHelper::CreateKey(nullptr, "SOFTWARE"), 0);
    EXPECT_EQ(SetString(HKEY_LOCAL_MACHINE, "", "a", "b"), 0);
    struct stat st;
    // Refused calls must not even leave an empty store behind, so this check comes before any call
    // that might write.
    EXPECT_NE(stat(Store().c_str(), &st), 0) << "nothing was created";

    EXPECT_EQ(CRegistryHelper::SetValue(HKEY_LOCAL_MACHINE, kRun, "bin", "ab", 2, 3), 0) << "REG_BINARY";
    uint16_t shortNumber = 5;
    // A DWORD must be four bytes long; two are refused rather than widened.
    EXPECT_EQ(CRegistryHelper::SetValue(HKEY_LOCAL_MACHINE, kRun, "n", &shortNumber, 2, REG_DWORD), 0);
    EXPECT_EQ(SetString(HKEY_LOCAL_MACHINE, kRun, "a=b", "x"), 0) << "the store cannot hold the name";
    EXPECT_EQ(SetString(HKEY_LOCAL_MACHINE, "SOFT]WARE", "a", "x"), 0);
}

TEST_F(RegistryStore, OpenedKeyServesAsRoot)
{
    HKEY key = nullptr;
    ASSERT_EQ(CRegistryHelper::CreateKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORV", &key), 1);
    ASSERT_NE(key, nullptr);
    // Creating a key writes its section at once, before it holds any value.
    EXPECT_NE(ReadFile(Store()).find("[HKLM\\SOFTWARE\\ORV]"), std::string::npos);
    // The path is taken relative to the opened key, so the value lands in SOFTWARE\ORV\Server, as
    // the next read from the predefined root confirms.
    ASSERT_EQ(CRegistryHelper::SetDwordValue(key, "Server", "Port", 8002), 1);
    EXPECT_EQ(CRegistryHelper::GetDwordValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORV\\Server", "Port", 0), 8002u);
    CRegistryHelper::CloseKey(key);
    CRegistryHelper::CloseKey(HKEY_LOCAL_MACHINE);   // predefined roots stay
    EXPECT_EQ(CRegistryHelper::GetDwordValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORV\\Server", "Port", 0), 8002u);
}

TEST_F(RegistryStore, StringLengthWithOrWithoutTerminator)
{
    // The given length counts, not the terminator: three of six characters are stored. A zero
    // inside the given length ends the text early, so the second value reads "ab".
    ASSERT_EQ(CRegistryHelper::SetValue(HKEY_LOCAL_MACHINE, kRun, "a", "abcdef", 3, REG_SZ), 1);
    EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, kRun, "a"), "abc");
    ASSERT_EQ(CRegistryHelper::SetValue(HKEY_LOCAL_MACHINE, kRun, "b", "ab\0cd", 6, REG_SZ), 1);
    EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, kRun, "b"), "ab");
}

} // namespace
