// Small pure pieces of the relay: names and paths, the finished-file name, the
// rate patch, parameter sets from a key frame, the JPEG writer, text
// conversions, URLs in log lines and the file session's seek rounding.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <vector>

#include <jpeglib.h>

#include "AviRate.h"
#include "ParamSets.h"
#include "RelayLog.h"
#include "RelayPaths.h"
#include "StreamEngine.h"
#include "Streamrelay.h"
#include "StreamrelayManager.h"
#include "TestSupport.h"
#include "TransmitSession.h"

namespace streamrelay {

namespace {

TEST(RelayPathsTest, NamesAndFolders)
{
    struct tm t;
    memset(&t, 0, sizeof(t));
    // struct tm counts years from 1900 and months from zero, so month 2 is March and has to appear
    // as 03 in the names.
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 9;
    t.tm_min = 7;
    t.tm_sec = 3;
    // The root ends in a slash here, and the result must not contain a double one.
    std::wstring camera = CameraFolderPath(L"/data/E/", RELAY_PRODUCT_FOLDER, L"Gate", 12);
    EXPECT_EQ(L"/data/E/ORV Server/Gate+12", camera);
    std::wstring day = RecordDayFolderPath(camera, t);
    EXPECT_EQ(L"/data/E/ORV Server/Gate+12/QM_Record/2024-03-05", day);
    // The file name joins camera name and number, date and time, and the recording type as its
    // last field.
    EXPECT_EQ(L"/data/E/ORV Server/Gate+12/QM_Record/2024-03-05/Gate+12_20240305-090703_4.avi",
              RecordFilePath(day, L"Gate", 12, t, 4));
    // Kind 1 goes into one common folder without a date, while kind 2 gets a folder for each day.
    EXPECT_EQ(L"/data/E/ORV Server/Gate+12/IMAGE-MANUAL", ImageFolderPath(camera, 1, t));
    EXPECT_EQ(L"/data/E/ORV Server/Gate+12/IMAGE/2024-03-05", ImageFolderPath(camera, 2, t));
    EXPECT_EQ(L"/x/Gate_20240305-090703_2_17.jpg", ImageFilePath(L"/x", L"Gate", t, 2, 17));
    EXPECT_EQ(L"/a/b_4_37.avi", ClosedRecordPath(L"/a/b_4.avi", 37));
}

TEST(RelayPathsTest, CameraNamesAreSanitised)
{
    struct Case {
        const wchar_t* name;
        const wchar_t* element;
    } cases[] = {
        {L"Gate", L"Gate"},   {L"../../etc", L"____etc"}, {L"a/b\\c", L"a_b_c"},
        {L"", L"_"},          {L"..", L"_"},           {L"tab\there", L"tab_here"},
        {L"C:evil", L"C_evil"},
    };
    // Each separator and each pair of dots turns into one underscore, so ../../etc gives four of
    // them. An empty name still yields one, because an empty path element would merge two folder
    // levels.
    for (const Case& c : cases)
        EXPECT_EQ(std::wstring(c.element), SanitizeNameComponent(c.name));
    EXPECT_EQ(L"/s/ORV Server/____etc+1", CameraFolderPath(L"/s", RELAY_PRODUCT_FOLDER, L"../../etc", 1));
}

TEST(RelayPathsTest, CreateDirectoryPathMakesEveryLevel)
{
    testsupport::TempDir dir("paths");
    // Widening byte by byte is correct only for ASCII paths, which is enough for the temporary
    // folder used here.
    std::wstring deep = std::wstring(dir.path().begin(), dir.path().end()) + L"/one/two";
    EXPECT_TRUE(CreateDirectoryPath(deep));
    EXPECT_TRUE(IsDirectory(deep));
    // A path that already exists counts as success, so callers need not check first.
    EXPECT_TRUE(CreateDirectoryPath(deep));
    testsupport::WriteFile(dir / "file", "x");
    std::wstring file = std::wstring(dir.path().begin(), dir.path().end()) + L"/file";
    EXPECT_FALSE(IsDirectory(file));
    EXPECT_TRUE(FileExists(file));
    // A plain file in the middle of the path cannot take a subfolder, and this must come back as
    // false.
    EXPECT_FALSE(CreateDirectoryPath(file + L"/below"));
}

TEST(AviRateTest, RateOverTheSpanOfTheFrames)
{
    // The rate is in hundredths of a frame per second and counts intervals, not frames: 16 frames
    // in 1000 ms are 15 intervals, so 1500. Without a usable span the result is 24 and the flag
    // stays clear; a rate outside the limits gives 3000 and sets it.
    struct Case {
        int64_t frames, spanMs;
        int rate;
        bool outOfRange;
    } cases[] = {
        {751, 30000, 2500, false},   // 750 intervals in 30 s: 25 fps
        {1, 0, 24, false},           // one frame: no span
        {100, 0, 24, false},
        {10, -5, 24, false},
        {400000, 1000, 3000, true},  // beyond 3000 fps
        {2, 200000, 3000, true},     // below 0.01 fps
        {16, 1000, 1500, false},
    };
    for (const Case& c : cases) {
        bool out = false;
        EXPECT_EQ(c.rate, mediacore::AviRateFromSpan(c.frames, c.spanMs, &out)) << c.frames << "/" << c.spanMs;
        EXPECT_EQ(c.outOfRange, out);
    }
}

TEST(AviRateTest, PatchWritesOffset132AndReportsShortFiles)
{
    testsupport::TempDir dir("rate");
    std::string path = dir / "f.avi";
    // The head of an AVI file whose first stream header is the video's.
    std::string head(200, 'A');
    // Everything else stays filled with A, so a write that strays from its four bytes shows up in
    // the neighbours checked below.
    head.replace(0, 4, "RIFF");
    head.replace(100, 4, "strh");
    // The stream header's data begins here at 108, after the four-byte tag and the four-byte size.
    // The rate field lies 24 bytes into it, which gives offset 132.
    head.replace(108, 4, "vids");
    testsupport::WriteFile(path, head);
    ASSERT_EQ(0, mediacore::PatchAviVideoRate(path.c_str(), 2500));
    std::string bytes = testsupport::ReadFile(path);
    ASSERT_EQ(200u, bytes.size());
    uint32_t value;
    // AVI numbers are little-endian, so the plain copy reads the right value on a little-endian
    // machine.
    memcpy(&value, bytes.data() + 132, 4);
    EXPECT_EQ(2500u, value);
    EXPECT_EQ('A', bytes[131]);
    EXPECT_EQ('A', bytes[136]);
    // 100 bytes end before the rate field, so the patch must fail instead of making the file
    // longer.
    testsupport::WriteFile(dir / "short.avi", std::string(100, 'A'));
    EXPECT_EQ(-1, mediacore::PatchAviVideoRate((dir / "short.avi").c_str(), 2500));
    EXPECT_EQ(-1, mediacore::PatchAviVideoRate((dir / "missing.avi").c_str(), 2500));
}

TEST(ParamSetsTest, ParameterSetsOfAKeyFrame)
{
    // The low five bits of the byte after each start code give the type: 0x67 is 7 (SPS), 0x68 is
    // 8 (PPS), 0x06 is 6 (SEI) and 0x65 is 5 (IDR slice). Only the first two are kept.
    const uint8_t h264[] = {0, 0, 0, 1, 0x67, 1, 2, 3, 0, 0, 1, 0x68, 4, 5, 0, 0, 0, 1, 0x06, 9, 0, 0, 1, 0x65, 7, 7};
    std::vector<uint8_t> sets = ExtractParamSets(h264, sizeof(h264), false);
    // The PPS came in behind a three-byte start code and goes out behind a four-byte one, so the
    // output is one byte longer than the pieces copied from the input.
    const uint8_t want264[] = {0, 0, 0, 1, 0x67, 1, 2, 3, 0, 0, 0, 1, 0x68, 4, 5};
    EXPECT_EQ(std::vector<uint8_t>(want264, want264 + sizeof(want264)), sets);

    // H.265: VPS (32), SPS (33), PPS (34) kept, the IDR slice (19) dropped.
    const uint8_t h265[] = {0, 0, 0, 1, 0x40, 1, 0xA, 0, 0, 0, 1, 0x42, 1, 0xB, 0, 0, 0, 1, 0x44, 1, 0xC,
                            0, 0, 0, 1, 0x26, 1, 0xD};
    // H.265 keeps the type in bits 1 to 6 of the first byte, so 0x40 shifted right by one is 32.
    // The last argument selects this reading.
    sets = ExtractParamSets(h265, sizeof(h265), true);
    const uint8_t want265[] = {0, 0, 0, 1, 0x40, 1, 0xA, 0, 0, 0, 1, 0x42, 1, 0xB, 0, 0, 0, 1, 0x44, 1, 0xC};
    EXPECT_EQ(std::vector<uint8_t>(want265, want265 + sizeof(want265)), sets);

    const uint8_t slice[] = {0, 0, 0, 1, 0x65, 1, 2, 3};
    EXPECT_TRUE(ExtractParamSets(slice, sizeof(slice), false).empty());
    EXPECT_TRUE(ExtractParamSets(nullptr, 0, false).empty());
}

// Decodes a JPEG file into top-down RGB.
static std::vector<unsigned char> DecodeJpeg(const std::string& path, int* w, int* h)
{
    std::vector<unsigned char> out;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return out;
    jpeg_decompress_struct info;
    jpeg_error_mgr err;
    // The standard handler ends the process on a fatal decoding error, so this helper suits only
    // files that are expected to be valid.
    info.err = jpeg_std_error(&err);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    // The output size is read only after this call, because libjpeg settles it here.
    jpeg_start_decompress(&info);
    *w = info.output_width;
    *h = info.output_height;
    out.resize((size_t)*w * *h * 3);
    while (info.output_scanline < info.output_height) {
        // libjpeg advances output_scanline as it delivers rows, which both moves this pointer down
        // the picture and ends the loop.
        JSAMPROW row = out.data() + (size_t)info.output_scanline * *w * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    fclose(file);
    return out;
}

TEST(JpegWriterTest, PictureIsWrittenTopDownInRgbAndLeftUnchanged)
{
    testsupport::TempDir dir("jpeg");
    // 16 x 16 BGR, bottom-up: the buffer's last rows (the picture's top) red,
    // the first rows (the picture's bottom) blue.
    const int w = 16, h = 16;
    std::vector<unsigned char> bgr((size_t)w * h * 3);
    for (int row = 0; row < h; row++)
        for (int x = 0; x < w; x++) {
            unsigned char* p = &bgr[((size_t)row * w + x) * 3];
            // In a bottom-up buffer the later rows are the upper part of the picture.
            bool top = row >= h / 2;
            p[0] = top ? 0 : 255;   // B
            p[1] = 0;               // G
            p[2] = top ? 255 : 0;   // R
        }
    // Swapping the colours or turning the rows in place would show up against this copy.
    std::vector<unsigned char> before = bgr;
    std::string path = dir / "snap.jpg";
    std::wstring wide(path.begin(), path.end());
    ASSERT_EQ(0, CStreamrelay::SaveJpegFile(bgr.data(), wide.c_str(), w, h, 3));
    EXPECT_EQ(before, bgr) << "the caller's picture goes on to the callback unchanged";
    int dw = 0, dh = 0;
    std::vector<unsigned char> rgb = DecodeJpeg(path, &dw, &dh);
    ASSERT_EQ(w, dw);
    ASSERT_EQ(h, dh);
    const unsigned char* topLeft = &rgb[0];
    // JPEG is lossy, so the colours are compared with wide limits. Swapped channels or a picture
    // upside down would still fail, as both exchange red and blue at this corner.
    EXPECT_GT(topLeft[0], 200);   // red on top
    EXPECT_LT(topLeft[2], 60);
    const unsigned char* bottomLeft = &rgb[(size_t)(h - 1) * w * 3];
    EXPECT_LT(bottomLeft[0], 60);
    EXPECT_GT(bottomLeft[2], 200);   // blue at the bottom

    // The path runs through the JPEG just written, which is a file and not a folder, so it cannot
    // be opened.
    std::wstring bad = std::wstring(wide) + L"/no/such/folder.jpg";
    EXPECT_EQ(-1, CStreamrelay::SaveJpegFile(bgr.data(), bad.c_str(), w, h, 3));
    // A picture libjpeg refuses (wider than it can code) is -1, not a crash.
    std::vector<unsigned char> wideRow((size_t)70000 * 3, 0);
    EXPECT_EQ(-1, CStreamrelay::SaveJpegFile(wideRow.data(), wide.c_str(), 70000, 1, 3));
}

TEST(RelayTextTest, ConversionsAndEscapes)
{
    char text[64];
    // The result counts the terminating zero: 8 characters, 2 added backslashes and the terminator
    // make 11.
    EXPECT_EQ(11, Widechar_2_Multibyte(0, L"O'Neil\\x", text, sizeof(text), 1));
    EXPECT_STREQ("O\\'Neil\\\\x", text);
    // An empty text gives 0, the same value as a text that does not fit, so the result alone does
    // not tell the two apart.
    EXPECT_EQ(0, Widechar_2_Multibyte(0, L"", text, sizeof(text), 0));
    EXPECT_EQ(0, Widechar_2_Multibyte(0, L"toolongtext", text, 4, 0));
    wchar_t wide[8];
    EXPECT_EQ(4, Multibyte_2_Widechar(0, "abc", wide, 8));
    EXPECT_EQ(std::wstring(L"abc"), wide);
    // Eight characters fill the buffer and leave no room for the terminator, so nothing is
    // converted.
    EXPECT_EQ(0, Multibyte_2_Widechar(0, "abcdefgh", wide, 8));
    EXPECT_EQ(3, Multibyte_2_Widechar(0, "\xc3\xa9t", wide, 8));   // é is one wide character
    EXPECT_EQ(0, Multibyte_2_Widechar(0, nullptr, wide, 8));
}

TEST(FileSeekTest, SeeksRoundDownToFiveSeconds)
{
    struct Case {
        int64_t duration;
        int seconds;
        int64_t target;   // in 1/25 s units
    } cases[] = {
        {4, 3, 0},       // files under 5 s ignore seeks
        {60, 12, 250},   // 12 s lands at 10 s
        {60, 3, 125},    // at least 5 s
        {60, 0, 125},
        {60, 25, 625},
        {60, 99, 2375},  // beyond the end: the reader ends it
    };
    // Seconds are rounded down to a multiple of 5, raised to at least 5 and multiplied by 25: 12
    // becomes 10 and then 250, while 99 becomes 95 and then 2375.
    for (const Case& c : cases)
        EXPECT_EQ(c.target, FileSeekTarget(c.duration, 1, 25, c.seconds)) << c.seconds;
}

} // namespace

namespace {

TEST(LogRateLimitTest, OneLinePerPeriodWithTheCountHeldBack)
{
    // A period of one minute keeps all the calls in the loop inside it.
    LogRateLimit limit(60000);
    int held = -1;
    EXPECT_TRUE(limit.Allow(&held));
    EXPECT_EQ(0, held);
    for (int i = 0; i < 100; i++)
        EXPECT_FALSE(limit.Allow());
    LogRateLimit quick(1);
    EXPECT_TRUE(quick.Allow());
    EXPECT_FALSE(quick.Allow());
    // Five milliseconds are well beyond the limiter's period of one, so the next call is allowed
    // and reports the single line held back.
    struct timespec ts = {0, 5 * 1000 * 1000};
    nanosleep(&ts, nullptr);
    EXPECT_TRUE(quick.Allow(&held));
    EXPECT_EQ(1, held);
}

} // namespace

namespace {

TEST(TransmitSessionTest, ExtradataBeyondTheBufferIsRefusedNotCut)
{
    // One byte more than the session's buffer can hold.
    std::vector<unsigned char> extra(TRANSMIT_MAX_EXTRADATA + 1, 7);
    CTransmitSession session;
    EXPECT_EQ(TRANSMIT_STREAM_FILE, session.m_nStreamType);
    EXPECT_EQ(-1, session.Init(nullptr, 0, RELAY_CODEC_H264, 0, extra.data(), (int)extra.size()));
    EXPECT_EQ(0, session.m_bInit);
    // The refused call left the session uninitialised, so it can still be set up, this time with a
    // buffer filled to its last byte.
    EXPECT_EQ(0, session.Init(&session, 1, RELAY_CODEC_H264, RELAY_CODEC_AAC, extra.data(), TRANSMIT_MAX_EXTRADATA));
    EXPECT_EQ(TRANSMIT_MAX_EXTRADATA, session.m_nExtraDataLen);
    EXPECT_EQ(7, session.m_ExtraData[TRANSMIT_MAX_EXTRADATA - 1]);
    // A session already in use must be freed before it can be initialised again.
    EXPECT_EQ(-1, session.Init(&session, 1, RELAY_CODEC_H264, 0, nullptr, 0));
    EXPECT_EQ(8000, session.m_nAudioSampleRate);
    const unsigned char config[2] = {0x14, 0x08};
    EXPECT_EQ(0, session.SetAudioParameters(16000, 1, config, 2));
    EXPECT_EQ(16000, session.m_nAudioSampleRate);
    EXPECT_EQ(2, session.m_nAudioConfigLen);
    EXPECT_EQ(-1, session.SetAudioParameters(0, 1, nullptr, 0));
    // The array holds only two bytes, so the length has to be refused before anything is copied.
    EXPECT_EQ(-1, session.SetAudioParameters(8000, 1, config, TRANSMIT_MAX_AUDIO_CONFIG + 1));
    EXPECT_EQ(0, session.Free());
    EXPECT_EQ(-1, session.Free());
}

} // namespace

} // namespace streamrelay
