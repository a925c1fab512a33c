// The video settings' rules: model classes, the lists each class and
// platform get with what a stored row selects, the title check and the
// record of command 52 (through the server's own decoder).
#include <string.h>

#include <gtest/gtest.h>

#include "ClientProtocol.h"
#include "SrvCtrlMsg.h"
#include "VideoSettingRules.h"

using namespace clientcore;

namespace {

// Follows a camera's settings from the model text to the datagram that is sent. GetModelClass
// gives the class; class, kind and codec choose the frame sizes, and the size in turn the frame
// rates and bit rates. The Select functions find the list item for a stored value. At the end the
// chosen texts pass through MakeVideoEncoderRecord and EncodeVideoEncoder, and the server's
// decoder reads them back. Join puts a list on one line, so that one comparison covers both its
// items and their order.
std::string Join(const std::vector<std::string> &items)
{
    std::string out;
    for (const std::string &i : items)
        out += (out.empty() ? "" : " ") + i;
    return out;
}

} // namespace

TEST(VideoSettingRules, ModelClassesFollowTheDigitRulesAndTheLists)
{
    struct Case {
        const char *model;
        // A class number, or -1 for no class. Note that 0 is an ordinary class with the longest
        // list of a plain camera and not a sign of failure.
        int want;
    } cases[] = {
        {"", -1},
        {"IPCAM2361", 0},        // another maker's camera
        {"IPCAM402B", 6},        // another maker's B model
        {"RE-Z1101B", 1},         {"RE-Z2101B", 2}, {"RE-Z3101B", 3}, {"RE-Z4101B", 4},
        {"RE-Z5101B", 0},         {"RE-Z7101B", 6},
        {"RE-Z6103", 2},          {"RE-Z6104", 0},  // T 6: units below 4
        {"RE-Z8106A", 3},         {"RE-Z8107", 3},  {"RE-Z8105", 0},
        {"RE-Z1901", -1},        // hundreds 9
        {"RE-Z2400", 1},          {"RE-Z5103", 1},  {"RE-Z5104", 0},
        {"RE-Z1151", 2},          {"RE-Z1173A", 2}, {"RE-Z1166", 3}, {"RE-Z1177", 3},
        {"RE-Z1145", 0},          {"RE-Z", 0},
    };
    // Several rows sit on either side of a limit: 6103 gives 2 and 6104 gives 0, 5103 gives 1 and
    // 5104 gives 0, 8105 gives 0 and 8106A gives 3. With a trailing B the first digit decides: 1
    // to 4 stand for themselves, 5 gives 0 and 7 gives 6.
    for (const Case &c : cases)
        EXPECT_EQ(c.want, GetModelClass(c.model)) << c.model;

    // The maker's lists come before the digit rules.
    ModelNumberLists lists;
    // The listed numbers also appear in the table above, where the digits alone give other
    // classes: 1101B goes from 1 to 4, 2400 from 1 to 3 and 1151 from 2 to 0. Any other order of
    // the two rules would show here.
    lists.b4 = {1101};
    lists.c3 = {2400};
    lists.c0 = {1151};
    EXPECT_EQ(4, GetModelClass("RE-Z1101B", lists));
    EXPECT_EQ(3, GetModelClass("RE-Z2400", lists));
    EXPECT_EQ(0, GetModelClass("RE-Z1151", lists));
}

TEST(VideoSettingRules, ThePrimaryListsOfEachClass)
{
    struct Case {
        int cls;
        ModelKind kind;
        // The expected sizes run from the most pixels to the fewest. The order matters because a
        // stored size that is not found selects the first item.
        const char *codec, *sizes;
    } cases[] = {
        {-1, ModelKind::Plain, "H.264", "720P(1280*720) D1(704*576)"},
        {1, ModelKind::A, "H.264", "1.3M(1280*960) 720P(1280*720) D1(704*576)"},
        {2, ModelKind::Plain, "H.264", "1080P(1920*1080) 2M(1600*1200) 1.3M(1280*960) 720P(1280*720) D1(704*576)"},
        {2, ModelKind::B, "H.264", "1080P(1920*1080) 1.3M(1280*960) 720P(1280*720) D1(704*576)"},
        {3, ModelKind::A, "H.264",
         "3M(2048*1536) 1080P(1920*1080) 2M(1600*1200) 1.3M(1280*960) 720P(1280*720) D1(704*576)"},
        {3, ModelKind::Plain, "MPEG4", "1080P(1920*1080) 2M(1600*1200) 1.3M(1280*960) 720P(1280*720) D1(704*576)"},
        {4, ModelKind::B, "H.265", "4M(2592*1520) 3M(2304*1296) 1080P(1920*1080) 1.3M(1280*960) 720P(1280*720) D1(704*576)"},
        {0, ModelKind::Plain, "H.264",
         "5M(2560*1920) 3M(2048*1536) 1080P(1920*1080) 2M(1600*1200) 1.3M(1280*960) 720P(1280*720) D1(704*576)"},
        {0, ModelKind::Plain, "MJPEG",
         "3M(2048*1536) 1080P(1920*1080) 2M(1600*1200) 1.3M(1280*960) 720P(1280*720) D1(704*576)"},
        {6, ModelKind::B, "H.265",
         "8M(3840*2160) 6M(3072*2048) 5M(2560*1920) 4M(2592*1520) 3M(2304*1296) 1080P(1920*1080) 1.3M(1280*960) "
         "720P(1280*720) D1(704*576)"},
    };
    // The two class 0 rows differ only in codec: MJPEG loses the 5M size that H.264 offers. Kind B
    // has no 1600*1200, and its 3M is 2304*1296 where the others have 2048*1536, so a label alone
    // does not identify a size.
    for (const Case &c : cases)
        EXPECT_EQ(c.sizes, Join(MainFrameSizes(c.cls, c.kind, c.codec))) << c.cls << " " << c.codec;

    struct Rates {
        int cls;
        ModelKind kind;
        const char *size;
        size_t count;
        bool off;
    } rates[] = {
        {0, ModelKind::Plain, "5M(2560*1920)", 8, true},
        {0, ModelKind::Plain, "3M(2048*1536)", 20, false},
        {3, ModelKind::A, "3M(2048*1536)", 20, false},
        {3, ModelKind::B, "3M(2304*1296)", 30, false},
        {4, ModelKind::B, "4M(2592*1520)", 20, false},
        {2, ModelKind::Plain, "1080P(1920*1080)", 30, false},
    };
    for (const Rates &r : rates) {
        // Starts as the opposite of the expected value, so the check passes only if the function
        // sets the flag in both directions.
        bool off = !r.off;
        const std::vector<std::string> items = MainFrameRates(r.cls, r.kind, r.size, &off);
        EXPECT_EQ(r.count, items.size()) << r.cls << " " << r.size;
        // The last rate equals the number of items, as it must in a list that counts up from 1
        // without gaps.
        EXPECT_EQ(std::to_string(r.count), items.back());
        EXPECT_EQ(r.off, off) << r.cls << " " << r.size;
    }
    // Within one class the larger picture has the lower top bit rate: 6144 at 3M against 16384 at
    // 1080P. The list therefore has to be made again whenever the size changes.
    EXPECT_EQ("6144", MainBitRates(3, "3M(2048*1536)").back());
    EXPECT_EQ("16384", MainBitRates(3, "1080P(1920*1080)").back());
    EXPECT_EQ(19u, MainBitRates(0, "5M(2560*1920)").size());
}

TEST(VideoSettingRules, TheSecondaryListsAndTheCodecsByPlatform)
{
    EXPECT_EQ("640*480 640*360 320*240 320*192", Join(SubFrameSizes(ModelKind::Plain)));
    EXPECT_EQ("704*576 640*480 640*360 352*288 320*240 320*192 320*176", Join(SubFrameSizes(ModelKind::B)));
    EXPECT_EQ("16 32 64 128 192 256 320 384 448 512 768 1024", Join(SubBitRates(ModelKind::Plain)));
    // Not just a shortened copy of the plain list: 192, 320 and 448 are missing, but 1536 and 2048
    // are added. An index into one list means nothing in the other.
    EXPECT_EQ("16 32 64 128 256 384 512 768 1024 1536 2048", Join(SubBitRates(ModelKind::A)));
    EXPECT_EQ(30u, SubFrameRates().size());
    EXPECT_EQ("H.264 MPEG4 MJPEG H.265", Join(CodecItems(ModelKind::Plain)));
    EXPECT_EQ("H.264 MJPEG H.265", Join(CodecItems(ModelKind::A)));
    struct Case {
        int number;
        // The stored codec number is not a list position: 2 selects H.264 at position 0, and 3
        // selects H.265. The short list has no MPEG4, so what follows it moves up by one and H.265
        // is at 2 instead of 3. Numbers outside the known ones, such as 7 and -1, fall back to
        // position 0.
        int plain, short_;
    } cases[] = {{2, 0, 0}, {1, 1, 1}, {0, 2, 1}, {3, 3, 2}, {7, 0, 0}, {-1, 0, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(c.plain, CodecIndexOf(c.number, ModelKind::Plain)) << c.number;
        EXPECT_EQ(c.short_, CodecIndexOf(c.number, ModelKind::B)) << c.number;
    }
}

TEST(VideoSettingRules, StoredValuesSelectTheirItems)
{
    const std::vector<std::string> sizes = MainFrameSizes(2, ModelKind::Plain, "H.264");
    EXPECT_EQ(0, SelectContaining(sizes, "1920*1080"));
    EXPECT_EQ(3, SelectContaining(sizes, "1280*720"));
    // No item contains this text, so the first and largest size is selected.
    EXPECT_EQ(0, SelectContaining(sizes, "9999*1"));
    // The caller may pass null for the flag when it only needs the list.
    const std::vector<std::string> rates = MainFrameRates(2, ModelKind::Plain, sizes[0], nullptr);
    // The rates 20 to 29 begin with "2" as well, but the search stops at item 1, the exact one. It
    // works because the list counts upwards.
    EXPECT_EQ(1, SelectBeginning(rates, "2", -1)) << "the first item beginning with it";
    EXPECT_EQ(24, SelectBeginning(rates, "25", -1));
    EXPECT_EQ(29, SelectBeginning(rates, "99", -1)) << "none: the last";
    const std::vector<std::string> bits = MainBitRates(2, sizes[0]);
    // The last argument is the index to use when nothing begins with the text. No bit rate begins
    // with "777", so the default 2048 is selected; the calls above pass -1 and get the last item.
    EXPECT_EQ(IndexOf(bits, "2048"), SelectBeginning(bits, "777", IndexOf(bits, "2048")));
}

TEST(VideoSettingRules, TheModelIsTheCamerasAnswerElseTheRows)
{
    // The model is the text after the equals sign, with either kind of line end cut off. An OK
    // with an empty model still beats the stored one, while a refusal or no answer falls back to
    // it. In the last row 36 characters are cut to 31.
    struct Case {
        bool answered;
        const char *reply, *stored, *want;
    } cases[] = {
        {true, "OK productmodel=RE-Z3105A\n", "RE-Z1", "RE-Z3105A"},
        {true, "OK productmodel=RE-Z3105A\r\n", "", "RE-Z3105A"},
        {true, "OK productmodel=\n", "RE-Z1", ""},
        {true, "NG productmodel\n", "RE-Z1", "RE-Z1"},
        {false, "OK productmodel=X", "RE-Z1", "RE-Z1"},
        {true, "OK productmodel=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\n", "", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.want, VideoSettingModel(c.answered, c.reply, c.stored)) << c.reply;
}

TEST(VideoSettingRules, TheTitleCheckAndTheRecordTheServerReads)
{
    // An empty title is refused only when it is to be shown. Forbidden characters are refused even
    // for a hidden title, since the text is part of the record either way.
    struct Title {
        const char *text;
        bool shown;
        TitleCheck want;
    } titles[] = {
        {"Gate 1", true, TitleCheck::Ok},        {"It's", true, TitleCheck::Ok},
        {"", false, TitleCheck::Ok},             {"", true, TitleCheck::Empty},
        {"a\\b", true, TitleCheck::BadCharacter}, {"a\"b", false, TitleCheck::BadCharacter},
        {"a=b", true, TitleCheck::BadCharacter}, {"50%", true, TitleCheck::BadCharacter},
        {"a&b", true, TitleCheck::BadCharacter},
    };
    for (const Title &t : titles)
        EXPECT_EQ(t.want, CheckOsdTitle(t.text, t.shown)) << t.text;

    // The record takes the part in parentheses, or the whole item if there is none. A size that
    // does not belong to the stream gives that stream's default: 640*480 on stream 0 becomes
    // 1280*720, and 1080P on stream 1 becomes 320*240.
    struct Size {
        int stream;
        const char *item, *want;
    } sizes[] = {
        {0, "8M(3840*2160)", "3840*2160"}, {0, "3M(2304*1296)", "2304*1296"}, {0, "D1(704*576)", "704*576"},
        {0, "640*480", "1280*720"},        {1, "352*288", "352*288"},         {1, "1080P(1920*1080)", "320*240"},
    };
    for (const Size &s : sizes) {
        VideoChoices c;
        c.stream = s.stream;
        c.frameSize = s.item;
        EXPECT_STREQ(s.want, MakeVideoEncoderRecord(c).szResolution) << s.item;
    }

    VideoChoices c;
    c.ipcId = 7;
    c.stream = 1;
    c.codec = "H.265";
    c.frameSize = "640*360";
    c.frameRate = "15";
    c.bitRate = "768";
    c.titleShown = true;
    c.title = "It's";
    c.titlePos = 3;
    c.timeShown = true;
    c.dateFormat = 2;
    c.datePos = 1;
    const Datagram d = EncodeVideoEncoder(c.ipcId, MakeVideoEncoderRecord(c));
    // Client and server must agree on this fixed length, so it is checked before the bytes go to
    // the decoder.
    ASSERT_EQ(560u, d.size());
    SrvCtrlMsg *msg = nullptr;
    ASSERT_EQ(DECODE_OK, DecodeCtrlRequest(d.data(), (int)d.size(), 1, &msg)) << "the server's own decoder takes it";
    ASSERT_NE(nullptr, msg);
    // Points into the decoded message and does not own anything, so it may be used only until msg
    // is freed at the end.
    const VideoEncoderRecord *r = (const VideoEncoderRecord *)msg->pData;
    EXPECT_EQ(7, msg->nIPCID);
    EXPECT_EQ(60, r->nUnused) << "the video frequency";
    EXPECT_EQ(1, r->nStream);
    // The same number that CodecIndexOf turns back into the H.265 item, so what is sent and what
    // is later read select the same codec.
    EXPECT_EQ(3, r->nCodec);
    EXPECT_STREQ("640*360", r->szResolution);
    EXPECT_EQ(15, r->nFrameRate);
    EXPECT_EQ(768, r->nBitRate);
    EXPECT_EQ(1, r->nOverlayOn);
    EXPECT_STREQ("It's", r->szOverlayText) << "as typed: the server encodes it for the camera";
    EXPECT_EQ(3, r->nOverlayPos);
    EXPECT_EQ(1, r->nDateOn);
    EXPECT_EQ(2, r->nDateFormat);
    EXPECT_EQ(1, r->nDatePos);
    // The decoder handed over the message through the pointer, so the caller frees it, after the
    // last use of r.
    FreeSrvCtrlMsg(msg);
}
