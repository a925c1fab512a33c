// Window text to database text and back: a plain conversion, cut at whole
// characters, with quotes and backslashes left as they are.
#include <gtest/gtest.h>

#include "CCsConvert.h"

using clientcore::CCsConvert;

namespace {

TEST(TextConversion, ToUtf8IsCutAtAWholeCharacterAndNeverEscaped)
{
    CCsConvert *cs = CCsConvert::GetInstance();
    ASSERT_EQ(cs, CCsConvert::GetInstance());
    struct {
        const char16_t *text;
        int size;
        const char *want;
        int result;
    } cases[] = {
        {u"it's a \\ path", 64, "it's a \\ path", 14},
        {u"caf\u00e9", 6, "caf\xc3\xa9", 6},
        {u"caf\u00e9", 5, "caf", 4},                 // the 2-byte character does not fit whole
        {u"a\U0001F4F7b", 6, "a\xf0\x9f\x93\xb7", 6},
        {u"a\U0001F4F7b", 5, "a", 2},
        {u"\u6444\u50cf", 4, "\xe6\x91\x84", 4},
        {u"", 8, "", 0},
    };
    for (auto &c : cases) {
        char buffer[64];
        // With no zero byte left in the buffer, the string comparison can pass only if the call
        // wrote a terminator itself, even for the empty text whose result is 0.
        memset(buffer, 'Z', sizeof buffer);
        EXPECT_EQ(c.result, cs->UnicodeToMultiByte(CS_CODEPAGE_UTF8, c.text, buffer, c.size)) << c.want;
        EXPECT_STREQ(c.want, buffer);
        EXPECT_EQ(c.result, cs->UnicodeToMultiByte(CS_CODEPAGE_ANSI, c.text, buffer, c.size)) << c.want;
    }
    char buffer[8] = "kept";
    // An unsupported code page, a null text and a null target are each answered with 0, the same
    // value an empty text gives.
    EXPECT_EQ(0, cs->UnicodeToMultiByte(1252, u"x", buffer, sizeof buffer));
    EXPECT_EQ(0, cs->UnicodeToMultiByte(CS_CODEPAGE_UTF8, nullptr, buffer, sizeof buffer));
    EXPECT_EQ(0, cs->UnicodeToMultiByte(CS_CODEPAGE_UTF8, u"x", nullptr, 8));
}

TEST(TextConversion, ToUtf16NeverSplitsASurrogatePair)
{
    CCsConvert *cs = CCsConvert::GetInstance();
    struct {
        const char *text;
        int size;
        std::u16string want;
    } cases[] = {
        {"O'Brien\\", 16, u"O'Brien\\"},
        {"a\xf0\x9f\x93\xb7", 4, u"a\U0001F4F7"},
        {"a\xf0\x9f\x93\xb7", 3, u"a"},
        {"abc", 3, u"ab"},
        {"bad \xff byte", 16, u"bad \uFFFD byte"},
    };
    for (auto &c : cases) {
        char16_t buffer[16];
        int n = cs->MultiByteToUnicode(CS_CODEPAGE_UTF8, c.text, buffer, c.size);
        // The count includes the terminator, as in the other direction. A surrogate pair is two
        // units: "a" and the pair need 4 with the terminator, so a size of 3 keeps "a" alone and
        // returns 2.
        EXPECT_EQ((int)c.want.size() + 1, n) << c.text;
        EXPECT_EQ(c.want, std::u16string(buffer)) << c.text;
    }
    char16_t buffer[4];
    EXPECT_EQ(0, cs->MultiByteToUnicode(CS_CODEPAGE_UTF8, "", buffer, 4));
    EXPECT_EQ(0, cs->MultiByteToUnicode(CS_CODEPAGE_UTF8, nullptr, buffer, 4));
}

TEST(TextConversion, QStringRoundTrip)
{
    CCsConvert *cs = CCsConvert::GetInstance();
    // One name with a three-byte character, a quote, a backslash and a four-byte character, which
    // is a surrogate pair inside the QString.
    QString name = QString::fromUtf8("\xe6\x91\x84 cam's \\ \xf0\x9f\x98\x80");
    char buffer[256];
    ASSERT_GT(cs->FromQString(name, buffer, sizeof buffer), 0);
    EXPECT_EQ(name, cs->ToQString(buffer));
}

} // namespace
