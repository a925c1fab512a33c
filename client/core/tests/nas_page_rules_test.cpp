// The network storage dialogs' rules: the texts of the answers, the checks
// of a unit, each operation's request as the server's decoder reads it, the
// free letters of answer 175 and the wait for a delete's answers.
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>

#include "NasUnits.h"

using namespace clientcore;

namespace {

// Stands in for the translated texts: it ignores the id and returns the built-in wording, so the
// expected strings do not depend on a language file.
QString Default(const wchar_t *, const wchar_t *def)
{
    return QString::fromWCharArray(def);
}

TEST(NasPageRules, AnswersShowTheirSuccessOrTheResultWithItsCode)
{
    // The operation's code matters only when the result is 0, and a finished delete then has no
    // text at all. Any other result picks its text by number alone, falls back to "Unknown
    // error!", and has the number added on a second line.
    struct Case {
        int code, result;
        const char *shown;
    } cases[] = {
        {SRV_ADD_NAS_DONE, 0, "The network storage was added successfully!"},
        {SRV_MODIFY_NAS_DONE, 0, "The network storage was edited successfully!"},
        {SRV_MAPPED_NAS_DONE, 0, "The network unit was mapped successfully!"},
        {SRV_UNMAPPED_NAS_DONE, 0, "The network unit was unmapped successfully!"},
        {SRV_DELETE_NAS_DONE, 0, ""},
        {SRV_ADD_NAS_DONE, 5, "Access is denied!\nError code:5"},
        {SRV_ADD_NAS_DONE, 53, "The network path was not found!\nError code:53"},
        {SRV_ADD_NAS_DONE, 85, "The local driver name is already in use!\nError code:85"},
        {SRV_MODIFY_NAS_DONE, 86, "The specified network password is not correct!\nError code:86"},
        {SRV_MAPPED_NAS_DONE, 487, "Attempt to access invalid address!\nError code:487"},
        {SRV_ADD_NAS_DONE, 1200, "The specified driver name is invalid!\nError code:1200"},
        {SRV_MAPPED_NAS_DONE, 1219,
         "The connection is conflict, the connection already exists or the disk has been opened, please close it "
         "first!\nError code:1219"},
        {SRV_UNMAPPED_NAS_DONE, 1222, "The network is not present or not started!\nError code:1222"},
        {SRV_ADD_NAS_DONE, 1326, "Logon failure: unknown user name or bad password!\nError code:1326"},
        {SRV_DELETE_NAS_DONE, -1, "Unknown error!\nError code:-1"},
        {SRV_DELETE_NAS_DONE, 2, "Unknown error!\nError code:2"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NasAnswerMessage(c.code, c.result, Default).toStdString(), c.shown) << c.code << " " << c.result;
    // A translated text holding a '%' stays as it is.
    auto percent = [](const wchar_t *id, const wchar_t *def) {
        // Only the text with this id, the one for result 5, gets a "%1". If the code were filled
        // in by a QString::arg call over the whole message, that marker would be replaced by 5 and
        // the real place left open.
        return QString::fromWCharArray(def) + (std::wstring(id) == L"150007" ? "%1" : "");
    };
    EXPECT_EQ(NasAnswerMessage(SRV_ADD_NAS_DONE, 5, percent).toStdString(), "Access is denied!%1\nError code:5");
}

TEST(NasPageRules, AUnitIsTrimmedThenCheckedAndNeverCut)
{
    const std::string share = "\\\\10.0.0.5\\video";
    // One byte over the limit, while the 255 below is the longest text accepted.
    const std::string big(256, 'x');
    const std::string fits(255, 'x');
    // Three bytes a character: 86 of them are 258 bytes.
    std::string wide;
    for (int i = 0; i < 86; i++)
        wide += "\xe6\x97\xa5";
    // The order of the checks shows in the cases: a blank user is reported even when the path is
    // blank too. A path needs two equal leading separators, a host and a share, with the same kind
    // of separator throughout, so "\\nas/video" fails while "//nas/video/cams" passes.
    struct Case {
        const char *what;
        NasUnitInput in;
        NasUnitError error;
        const char *field;
    } cases[] = {
        {"a unit", {"Y:", share, "root", "pw"}, NasUnitError::None, ""},
        {"an empty password", {"Y:", share, "root", ""}, NasUnitError::None, ""},
        {"forward slashes", {"Y:", "//nas/video/cams", "root", ""}, NasUnitError::None, ""},
        {"blank user", {"Y:", share, "  \t ", "pw"}, NasUnitError::UserBlank, "user"},
        {"user before path", {"Y:", "", "", "pw"}, NasUnitError::UserBlank, "user"},
        {"blank path", {"Y:", "   ", "root", "pw"}, NasUnitError::PathBlank, "path"},
        {"no leading pair", {"Y:", "nas\\video", "root", ""}, NasUnitError::PathForm, "path"},
        {"one slash", {"Y:", "/nas/video", "root", ""}, NasUnitError::PathForm, "path"},
        {"host only", {"Y:", "\\\\nas", "root", ""}, NasUnitError::PathForm, "path"},
        {"no share", {"Y:", "\\\\nas\\", "root", ""}, NasUnitError::PathForm, "path"},
        {"no host", {"Y:", "\\\\\\video", "root", ""}, NasUnitError::PathForm, "path"},
        {"mixed separators", {"Y:", "\\\\nas/video", "root", ""}, NasUnitError::PathForm, "path"},
        {"a local folder", {"Y:", "C:\\video", "root", ""}, NasUnitError::PathForm, "path"},
        {"255 bytes fit", {"Y:", share, fits, fits}, NasUnitError::None, ""},
        {"long user", {"Y:", share, big, ""}, NasUnitError::TooLong, "user"},
        {"long password", {"Y:", share, "root", big}, NasUnitError::TooLong, "password"},
        {"long path", {"Y:", share + "\\" + big, "root", ""}, NasUnitError::TooLong, "path"},
        {"bytes, not characters", {"Y:", share, wide, ""}, NasUnitError::TooLong, "user"},
    };
    // The cases are not const because CheckNasUnit takes a pointer and trims the unit in place.
    for (Case &c : cases) {
        NasUnitCheck check = CheckNasUnit(&c.in);
        EXPECT_EQ(check.error, c.error) << c.what;
        if (c.error != NasUnitError::None) {
            EXPECT_EQ(check.field, c.field) << c.what;
            EXPECT_FALSE(NasUnitCheckMessage(check, Default).isEmpty()) << c.what;
        }
    }
    // The caller's own unit holds the trimmed texts after the check, so it can be sent as it is.
    // The password is trimmed like the rest: " pw " becomes "pw".
    NasUnitInput padded = {" Y: ", "  //nas/video  ", " root ", " pw "};
    ASSERT_EQ(CheckNasUnit(&padded).error, NasUnitError::None);
    EXPECT_EQ(padded.unit, "Y:");
    EXPECT_EQ(padded.path, "//nas/video");
    EXPECT_EQ(padded.user, "root");
    EXPECT_EQ(padded.password, "pw");
    NasUnitCheck longUser;
    longUser.error = NasUnitError::TooLong;
    longUser.field = "user";
    // The message names the field by a label the user can read, not by the internal name "user".
    EXPECT_TRUE(NasUnitCheckMessage(longUser, Default).contains("User for Authentication"));
}

TEST(NasPageRules, EachOperationFillsOnlyItsFieldsAsTheServerReadsThem)
{
    // Every text is filled in, so an empty one in the decoded request shows that the builder left
    // it out for that operation.
    const NasUnitInput unit = {"Y:", "\\\\nas\\video", "root", "secret"};
    struct Case {
        int operation, id;
        // Adding sends id 0 even though 9 is passed in, while the other four operations send the
        // id they were given.
        int sentId;
        bool texts;   // path, user and password filled
    } cases[] = {
        {NAS_OP_ADD, 9, 0, true},    {NAS_OP_MODIFY, 9, 9, true}, {NAS_OP_DELETE, 9, 9, false},
        {NAS_OP_MAP, 9, 9, true},    {NAS_OP_UNMAP, 9, 9, false},
    };
    for (const Case &c : cases) {
        Datagram d = BuildNasRequest(c.operation, c.id, unit);
        // The datagram has one fixed size whatever the operation, so texts that are left out do
        // not shorten it.
        ASSERT_EQ(d.size(), (size_t)1044);
        EXPECT_EQ(DatagramCode(d.data(), (int)d.size()), CLT_NAS_MAP);
        NasMapPayload got;
        ASSERT_EQ(DecodeNasMap(d.data(), (int)d.size(), &got), DECODE_OK);
        EXPECT_EQ(got.nOperation, c.operation);
        EXPECT_EQ(got.nNasID, c.sentId) << c.operation;
        // The unit goes with every operation, delete and unmap included, although those two leave
        // out the path and the login.
        EXPECT_STREQ(got.szUnit, "Y:");
        EXPECT_STREQ(got.szMapPath, c.texts ? "\\\\nas\\video" : "") << c.operation;
        EXPECT_STREQ(got.szMapUserName, c.texts ? "root" : "") << c.operation;
        EXPECT_STREQ(got.szMapPassword, c.texts ? "secret" : "") << c.operation;
        EXPECT_EQ(got.nMapped, 0);
        EXPECT_EQ(got.bFlag, 0);
        // The last three bytes are checked in the raw datagram, because the decoded fields say
        // nothing about them. Leftover memory sent there would fail here.
        for (size_t i = 1041; i < 1044; i++)
            EXPECT_EQ(d[i], 0);
    }
    // A stored row's texts as they are, UTF-8 included.
    NasMapInfo row = {};
    row.MNasID = 4;
    snprintf(row.MUnit, sizeof row.MUnit, "n:");
    snprintf(row.MMapPath, sizeof row.MMapPath, "//nas/\xc3\xa9t\xc3\xa9");
    NasMapPayload got;
    // The row goes to the request without CheckNasUnit in between, so the lower case letter and
    // the forward slashes must arrive just as they are stored.
    Datagram d = BuildNasRequest(NAS_OP_MAP, row.MNasID, NasInputOf(row));
    ASSERT_EQ(DecodeNasMap(d.data(), (int)d.size(), &got), DECODE_OK);
    EXPECT_STREQ(got.szUnit, "n:");
    EXPECT_STREQ(got.szMapPath, row.MMapPath);
}

// Builds the answer by encoding and decoding a real datagram. A smaller sentBytes cuts it between
// the two steps, and the decoder must still accept it. The check is an EXPECT because a gtest
// ASSERT cannot be used in a function that returns a value.
LogicalDrivesAnswer Drives(const std::u16string &list, int sentBytes = SIZE_LOGICAL_DRIVES)
{
    // The extra character is the zero that c_str() adds. Each root in the list already ends with
    // its own zero, so the list as a whole ends with two.
    Datagram d = EncodeLogicalDrives(list.c_str(), (int)list.size() + 1);
    d.resize((size_t)sentBytes);
    LogicalDrivesAnswer a;
    EXPECT_EQ(DecodeLogicalDrives(d.data(), (int)d.size(), &a), DECODE_OK);
    return a;
}

TEST(NasPageRules, FreeLettersRunFromZDownAndSkipTheServersDrives)
{
    std::vector<std::string> all;
    for (char l = 'Z'; l >= 'A'; l--)
        all.push_back(std::string(1, l) + ":");
    // The zeros are added one by one because a string built from a plain literal stops at its
    // first zero, which would leave only the first root.
    std::u16string used = std::u16string(u"C:\\") + u'\0' + u"D:\\" + u'\0' + u"E:\\" + u'\0' + u"Z:\\" + u'\0';
    std::vector<std::string> free = FreeDriveLetters(Drives(used));
    // 26 letters less the four used ones. Z is among those, so the list starts at Y.
    ASSERT_EQ(free.size(), 22u);
    EXPECT_EQ(free.front(), "Y:");
    EXPECT_EQ(free.back(), "A:");
    for (const char *u : {"C:", "D:", "E:", "Z:"})
        EXPECT_EQ(std::count(free.begin(), free.end(), u), 0) << u;
    EXPECT_EQ(FreeDriveLetters(Drives(u"")), all) << "an empty list offers all 26";
    // A letter in lower case is the same letter; a root without its colon is none.
    std::u16string odd = std::u16string(u"y:\\") + u'\0' + u"X" + u'\0';
    free = FreeDriveLetters(Drives(odd));
    // Y is taken by the lower case root and X stays free, so X comes straight after Z.
    EXPECT_EQ(free.front(), "Z:");
    EXPECT_EQ(free[1], "X:");
    // A datagram cut inside the second root reads the first only.
    free = FreeDriveLetters(Drives(used, 4 + 2 * 5));
    EXPECT_EQ(free.size(), 25u);
    // A list that never ends stays inside its field.
    LogicalDrivesAnswer full;
    // Filling the whole array leaves no closing zero, so a reader that waits for one would run
    // past the field. With the colon set below, the start reads as "Q:" and takes a single letter.
    for (int i = 0; i < DRIVE_LIST_CHARS; i++)
        full.drives[i] = u'Q';
    full.drives[1] = u':';
    EXPECT_EQ(FreeDriveLetters(full).size(), 25u);
}

TEST(NasPageRules, RecordDrivesCompareWholeTextsInAnyCase)
{
    const std::vector<std::string> record = {"C:", "n:"};
    struct Case {
        const char *unit;
        // Only case is ignored. "N" and "N:\" name the same letter as the recorded "n:", yet
        // neither is the same text, so neither matches.
        bool record;
    } cases[] = {{"N:", true}, {"n:", true}, {"C:", true}, {"N", false}, {"N:\\", false}, {"D:", false}};
    for (const Case &c : cases)
        EXPECT_EQ(IsRecordDrive(c.unit, record), c.record) << c.unit;
    EXPECT_FALSE(IsRecordDrive("C:", {}));
}

TEST(NasPageRules, DeletesWaitTenSecondsFromTheLastRequest)
{
    using std::chrono::milliseconds;
    // The time is handed to the wait by the caller, so the test can step through the ten seconds
    // without sleeping.
    const auto t0 = std::chrono::steady_clock::time_point() + std::chrono::hours(1);
    NasDeleteWait wait;
    EXPECT_FALSE(wait.Answered()) << "an answer nobody waits for";
    EXPECT_FALSE(wait.Expired(t0 + milliseconds(60000)));
    wait.Sent(t0);
    // A second request adds to the count and moves the limit for both: 2000 + 10000 gives 12000,
    // not 10000 from the first one.
    wait.Sent(t0 + milliseconds(2000));
    EXPECT_EQ(wait.Waiting(), 2);
    // Takes one of the two waits and leaves the limit where it was, so the remaining one can still
    // expire.
    EXPECT_TRUE(wait.Answered());
    EXPECT_FALSE(wait.Expired(t0 + milliseconds(11999)));
    // Expiry is reported once and drops the waits that are left. That is why the next call returns
    // false and a later answer finds nobody waiting.
    EXPECT_TRUE(wait.Expired(t0 + milliseconds(12000)));
    EXPECT_FALSE(wait.Expired(t0 + milliseconds(13000))) << "once";
    EXPECT_FALSE(wait.Answered()) << "a late answer after the wait expired";
    // After an expiry the same object can be used again. Here the only answer arrives, so nothing
    // remains to expire even after 20 seconds.
    wait.Sent(t0);
    EXPECT_TRUE(wait.Answered());
    EXPECT_FALSE(wait.Expired(t0 + milliseconds(20000))) << "all answered";
}

} // namespace
