// The ONVIF information rules: the main profile, the picture percentages and
// their ranges, the overlay reply and text, and the camera address checks.
#include <gtest/gtest.h>

#include <string.h>

#include "OnvifRules.h"

using namespace camera;

namespace {

// All other fields are zero, so two profiles built here differ only in width and encoding, and
// nothing else can sway the choice between them.
Media Profile(int width, int encoding)
{
    Media m;
    memset(&m, 0, sizeof m);
    m.nWidth = width;
    m.nEncoding = encoding;
    return m;
}

TEST(OnvifRules, MainProfile)
{
    // url and info are the expected indexes from the two rules. The last row repeats the second
    // with a count of 1: the wider 1920 entry is still in the array but must not be looked at, so
    // both answers drop from 1 to 0.
    struct Case {
        int w0, e0, w1, e1, count;
        int url, info;
    } cases[] = {
        {1920, onvifcore::ONVIF_ENCODING_H264, 640, onvifcore::ONVIF_ENCODING_H264, 2, 0, 0},
        {640, onvifcore::ONVIF_ENCODING_H264, 1920, onvifcore::ONVIF_ENCODING_H264, 2, 1, 1},
        // As wide: a JPEG profile 0 gives way in the URL resolution only.
        {1280, onvifcore::ONVIF_ENCODING_JPEG, 1280, onvifcore::ONVIF_ENCODING_H264, 2, 1, 0},
        {1280, onvifcore::ONVIF_ENCODING_H264, 1280, onvifcore::ONVIF_ENCODING_JPEG, 2, 0, 0},
        {640, onvifcore::ONVIF_ENCODING_H264, 1920, onvifcore::ONVIF_ENCODING_H264, 1, 0, 0},
    };
    for (const Case &c : cases) {
        Media p[2] = {Profile(c.w0, c.e0), Profile(c.w1, c.e1)};
        EXPECT_EQ(c.url, UrlMainProfile(p, c.count)) << c.w0 << "/" << c.w1;
        EXPECT_EQ(c.info, InfoMainProfile(p, c.count)) << c.w0 << "/" << c.w1;
    }
    // The result is one more than the argument only at first: 5 gives 3, not 6.
    EXPECT_EQ(1, ProfilesToLoad(0));
    EXPECT_EQ(2, ProfilesToLoad(1));
    EXPECT_EQ(3, ProfilesToLoad(5));
}

TEST(OnvifRules, PicturePercentagesAndTheirRanges)
{
    // The rows fit value = min + percent * (max - min - 1) / 100: 50 % of 0..255 is 50 * 254 / 100
    // = 127, and of 10..110 is 10 + 49.5 = 59.5. On 0..1 the factor max - min - 1 is 0. Reading
    // drops the fraction: 50 on 0..100 is 50.5 % and gives 50. A stored bound of -1 counts as
    // absent, so -1 and 200 work as 0..200 and give 99.5.
    struct Case {
        const char *what;
        bool given;
        double camMin, camMax;
        int storedMin, storedMax;
        double value;        // camera units, read as a percentage
        int percent;         // and the percentage set
        int readPercent;
        double setValue;
    } cases[] = {
        {"0..255", true, 0, 255, -1, -1, 128, 50, 50, 127.0},
        {"0..100", true, 0, 100, -1, -1, 50, 50, 50, 49.5},
        // 0..1 cannot carry the formula: the stored range, else 0..100.
        {"0..1 none stored", true, 0, 1, -1, -1, 0.5, 50, 0, 49.5},
        {"0..1 stored 0..255", true, 0, 1, 0, 255, 128, 50, 50, 127.0},
        {"0..1 stored 0..1", true, 0, 1, 0, 1, 0.5, 50, 0, 49.5},
        {"no options, stored", false, 0, 0, 10, 110, 59.5, 50, 50, 59.5},
        {"no options, one bound stored", false, 0, 0, -1, 200, 99.5, 50, 50, 99.5},
        {"no options, nothing stored", false, 0, 0, -1, -1, 99, 100, 100, 99},
        // Percentages stay within 0..100 both ways.
        {"above the range", true, 0, 100, -1, -1, 250, 150, 100, 99},
        {"below the range", true, 10, 100, -1, -1, 0, -20, 0, 10},
    };
    for (const Case &c : cases) {
        PictureRange r = UsablePictureRange(c.given, c.camMin, c.camMax, c.storedMin, c.storedMax);
        EXPECT_EQ(c.readPercent, PictureToPercent(c.value, r)) << c.what;
        EXPECT_DOUBLE_EQ(c.setValue, PercentToPicture(c.percent, r)) << c.what;
    }
}

TEST(OnvifRules, OverlayReply)
{
    OverlayValues v;
    // Only the first equals sign parts key from value, so the title keeps its own, and a carriage
    // return before the line feed does no harm to the number.
    ASSERT_TRUE(ParseOverlayReply("OK textenable1=1\nOK textposition1=2\nOK datestampenable1=0\r\nOK dateformat=3\n"
                                  "OK dateposition=1\nOK overlaytext1=Gate = 1\n",
                                  &v));
    EXPECT_EQ(1, v.titleEnable);
    EXPECT_EQ(2, v.titlePos);
    EXPECT_EQ(0, v.timeEnable);
    EXPECT_EQ(3, v.timeType);
    EXPECT_EQ(1, v.timePos);
    EXPECT_EQ("Gate = 1", v.titleText);

    const char *refused[] = {
        // A key the camera did not answer leaves five values.
        "OK textenable1=1\nOK textposition1=2\nOK dateformat=3\nOK dateposition=1\nOK overlaytext1=Gate\n",
        "OK textenable1=yes\nOK textposition1=2\nOK datestampenable1=0\nOK dateformat=3\nOK dateposition=1\n"
        "OK overlaytext1=x\n",
        "",
        "<html>401 Unauthorized</html>",
    };
    for (const char *reply : refused) {
        OverlayValues w;
        // The 7 is a marker: a refused reply must leave the caller's struct as it was, even when
        // its first line parsed well.
        w.titleEnable = 7;
        EXPECT_FALSE(ParseOverlayReply(reply, &w)) << reply;
        EXPECT_EQ(7, w.titleEnable);
    }
    // A title longer than its column is cut to 255 bytes.
    std::string longTitle(600, 'x');
    // Neither the key names nor the leading OK count here: the six values are taken by their
    // order, with the title last.
    ASSERT_TRUE(ParseOverlayReply("a=1\nb=0\nc=0\nd=0\ne=0\nf=" + longTitle + "\n", &v));
    EXPECT_EQ(255u, v.titleText.size());
}

TEST(OnvifRules, OverlayTextIsEncodedByteByByte)
{
    // Letters and digits are escaped as well, so six characters become eighteen. Only some
    // punctuation passes unchanged, and a two-byte UTF-8 character gives two escapes.
    struct Case {
        const char *text, *encoded;
    } cases[] = {
        {"Gate 1", "%47%61%74%65%20%31"},
        // What would end or change the query's value is encoded too.
        {"&#=?+", "%26%23%3D%3F%2B"},
        {"!@$*():/;'.", "!@$*():/;'."},
        {"\xc3\xa9", "%C3%A9"},
        {"", ""},
    };
    for (const Case &c : cases) {
        char out[256];
        EXPECT_EQ(1, UrlEncodeText(c.text, out, sizeof out)) << c.text;
        EXPECT_STREQ(c.encoded, out);
    }
    char small[10];
    EXPECT_EQ(0, UrlEncodeText("abcd", small, sizeof small));   // 12 characters once encoded
    // Text that does not fit leaves an empty string, not a part that might end inside an escape.
    EXPECT_STREQ("", small);
    // The exact fit: three characters take 9 bytes and the terminator the tenth.
    EXPECT_EQ(1, UrlEncodeText("abc", small, sizeof small));
}

TEST(OnvifRules, CameraAddressesAndTexts)
{
    EXPECT_EQ("http://10.0.0.7:8899/onvif/device_service", OnvifServiceUrl("10.0.0.7", 8899));
    EXPECT_EQ("http://cam-1.local:80/onvif/device_service", OnvifServiceUrl("cam-1.local", 80));
    // Each of these would move the host, port or path to another place in the URL, or leave it
    // without a host. The answer is an empty string.
    for (const char *bad : {"10.0.0.7/x", "u@10.0.0.7", "10.0.0.7:81", "a b", "", "x?y#z"})
        EXPECT_EQ("", OnvifServiceUrl(bad, 80)) << bad;
    EXPECT_EQ("", OnvifServiceUrl("10.0.0.7", 0));
    // A port must lie in 1..65535.
    EXPECT_EQ("", OnvifServiceUrl("10.0.0.7", 70000));
    EXPECT_EQ("", OnvifServiceUrl(std::string(300, 'a').c_str(), 80));

    int w = 0, h = 0;
    EXPECT_TRUE(ParseResolution("1920*1080", &w, &h));
    EXPECT_EQ(1920, w);
    EXPECT_EQ(1080, h);
    // Both numbers must be there and above zero, with a single star between them and nothing after
    // the second.
    for (const char *bad : {"1920x1080", "1920*", "0*10", "1920*1080*2", ""})
        EXPECT_FALSE(ParseResolution(bad, &w, &h)) << bad;

    // The two answers are independent: RE-Z7C is in the series without the older keys, ACME-2A the
    // other way round. Lower-case re-z61 matches neither, so case counts.
    struct Model {
        const char *model;
        bool series, older;
    } models[] = {{"RE-Z61A", true, true},  {"RE-Z42B", true, true}, {"RE-Z7C", true, false},
                  {"RE-Z0", false, false},  {"ACME-2A", false, true}, {"re-z61", false, false}};
    for (const Model &m : models) {
        EXPECT_EQ(m.series, IsMakerSeries(m.model)) << m.model;
        EXPECT_EQ(m.older, UsesOlderOverlayKeys(m.model)) << m.model;
    }
}

} // namespace
