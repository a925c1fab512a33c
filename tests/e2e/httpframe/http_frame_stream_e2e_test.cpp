// The HTTP frame stream of the HTTP test camera through the parser, decoded
// with codec parameters built from the stream alone: H.264 and H.265 at their
// sizes with each audio type, the camera's faults, and an AVI file written with
// those parameters that ffmpeg reads without an error.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "CodecNumbers.h"
#include "HttpFrameParser.h"
#include "HttpTestCamera.h"
#include "PeerClips.h"
#include "StreamParameters.h"
#include "TestSupport.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// One connection to the camera, read in 2000-byte pieces into the parser's buffer.
class StreamClient {
public:
    // MakeLog runs in the initializer list, before fd_ and ok_ are set, so it may touch nothing
    // but lines_. When the connect fails or the answer is not a 200, ok_ stays false and the tests
    // stop on it.
    explicit StreamClient(const std::string &url) : buffer_(MakeLog())
    {
        // http://127.0.0.1:PORT/path
        size_t hostEnd = url.find('/', 7);
        size_t colon = url.find(':', 7);
        int port = atoi(url.substr(colon + 1, hostEnd - colon - 1).c_str());
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
            return;
        std::string request = "GET " + url.substr(hostEnd) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        // MSG_NOSIGNAL turns a connection the peer has closed into an error return; without it
        // SIGPIPE would end the whole test process.
        send(fd_, request.data(), request.size(), MSG_NOSIGNAL);
        // The answer's head; what follows it is the stream's first bytes.
        std::string head;
        char c;
        // Read one byte at a time, so that nothing past the blank line is taken from the socket:
        // the parser must see the stream from its first byte.
        while (head.find("\r\n\r\n") == std::string::npos && Wait(5000) && recv(fd_, &c, 1, 0) == 1)
            head += c;
        // The compared prefix is 12 characters long; a head that is empty or cut short compares
        // unequal and leaves the client not ok.
        ok_ = head.compare(0, 12, "HTTP/1.1 200") == 0;
    }
    ~StreamClient()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    bool ok() const { return ok_; }
    const std::vector<std::string> &lines() const { return lines_; }

    // The next frame; false at the end of the stream (closed, silent for 5 s or
    // a buffer that cannot take more).
    bool Next(HttpFrame *frame)
    {
        // The buffer is asked before the socket, because one read can bring several frames. Any
        // result other than a frame leads to another read, so a failed frame does not end the
        // stream here. The payload points into buffer_, so a caller that keeps it past the next
        // call must copy it.
        for (;;) {
            if (buffer_.Next(frame) == HTTP_FRAME_OK)
                return true;
            if (buffer_.Full() || !Wait(5000))
                return false;
            ssize_t n = recv(fd_, buffer_.Space(), size_t(kHttpReadSize), 0);
            // 0 is a connection closed by the camera, -1 a socket error; both end the stream.
            if (n <= 0)
                return false;
            buffer_.Commit(int(n));
        }
    }

    // Counts whole log lines equal to the text, including trailing spaces and newlines; a line
    // that merely contains it does not count.
    int Count(const std::string &line) const
    {
        int n = 0;
        for (const auto &l : lines_)
            n += l == line;
        return n;
    }

private:
    HttpParserLog MakeLog()
    {
        HttpParserLog log;
        log.user = &lines_;
        // The lambda captures nothing and finds its vector through the user pointer, which is why
        // log.user has to be set to lines_.
        log.line = [](void *user, const char *text) { static_cast<std::vector<std::string> *>(user)->push_back(text); };
        return log;
    }
    bool Wait(int ms)
    {
        pollfd p{fd_, POLLIN, 0};
        // A hang-up also makes poll return above 0, and the recv that follows then reports it. A
        // timeout (0) and a poll error (-1) both come out as false.
        return poll(&p, 1, ms) > 0;
    }

    // Must stay declared before buffer_: members are built in this order and destroyed in reverse,
    // so the vector the parser logs into exists for the buffer's whole life.
    std::vector<std::string> lines_;
    HttpFrameBuffer buffer_;
    int fd_ = -1;
    bool ok_ = false;
};

// Owns one FFmpeg decoder with a frame and a packet that are reused for each payload. The free
// calls accept null pointers, so an object that was never opened can be destroyed. Open overwrites
// the pointers, so call it once per object.
struct Decoder {
    ~Decoder()
    {
        avcodec_free_context(&ctx);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
    bool Open(const AVCodecParameters *par)
    {
        const AVCodec *codec = avcodec_find_decoder(par->codec_id);
        ctx = avcodec_alloc_context3(codec);
        frame = av_frame_alloc();
        packet = av_packet_alloc();
        return codec && ctx && avcodec_parameters_to_context(ctx, par) >= 0 && avcodec_open2(ctx, codec, nullptr) == 0;
    }
    // Decodes one payload; pictures or sample blocks that came out.
    int Decode(const uint8_t *data, int size)
    {
        // The payload is copied rather than pointed to, because FFmpeg decoders may read past the
        // end of the data and av_new_packet adds the zeroed padding they need.
        av_new_packet(packet, size);
        memcpy(packet->data, data, size_t(size));
        int out = 0;
        if (avcodec_send_packet(ctx, packet) == 0) {
            // Takes out all that is ready. A payload may give nothing yet when the decoder holds
            // pictures back, and it is never flushed at the end, so callers must expect slightly
            // fewer pictures than frames. Size, rate and channels keep the values of the last
            // output.
            while (avcodec_receive_frame(ctx, frame) == 0) {
                out++;
                width = frame->width;
                height = frame->height;
                samples += frame->nb_samples;
                rate = frame->sample_rate;
                channels = frame->ch_layout.nb_channels;
            }
        } else {
            // Counts payloads the decoder refused to take.
            errors++;
        }
        av_packet_unref(packet);
        return out;
    }
    AVCodecContext *ctx = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    int width = 0, height = 0, rate = 0, channels = 0, errors = 0;
    long samples = 0;
};

// Owns the parameters for one scope, so that an ASSERT that returns early still frees them.
struct Params {
    Params() : p(avcodec_parameters_alloc()) {}
    ~Params() { avcodec_parameters_free(&p); }
    AVCodecParameters *p;
};

// The parameters the engine builds for the stream's video from its first key frame.
int BuildVideo(const HttpFrame &key, AVCodecParameters *par)
{
    return BuildVideoParameters(HttpVideoCodecNumber(key.header.videoCodec), key.payload, key.size, key.header.width,
                                key.header.height, par);
}

// A decoder opened with the parameters built from the first key frame.
bool OpenVideo(const HttpFrame &key, Decoder *decoder)
{
    // The parameters can go at the end of this function, since Open copies them into the codec
    // context.
    Params par;
    return BuildVideo(key, par.p) == 0 && decoder->Open(par.p);
}

// The parameters the engine builds for the stream's audio from its first block.
int BuildAudio(const HttpFrameHeader &h, const HttpFrame &first, AVCodecParameters *par)
{
    int number = HttpAudioCodecNumber(h.audioType);
    // AAC parameters are read from the block itself; for G.711 the sample rate has to come from
    // the frame header.
    if (number == mediacore::kCodecAac)
        return BuildAacParameters(first.payload, first.size, par);
    return BuildG711Parameters(number, h.audioSampleRate, par);
}

// Clips and camera are made once and shared by the suite's tests; each test opens its own
// connections.
class HttpFrameStream : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        clips_ = new peerclips::ClipSet;
        ASSERT_TRUE(peerclips::MakeClips(testsupport::BinaryDir() + "/test-clips", 3.0, clips_, &error)) << error;
        cam_ = new httptest::HttpTestCamera;
        ASSERT_TRUE(cam_->Start(*clips_)) << cam_->error();
    }
    static void TearDownTestSuite()
    {
        // The camera was started on the clips, so it is deleted before them.
        delete cam_;
        delete clips_;
        cam_ = nullptr;
    }
    // Stops a test here if the suite's setup did not get as far as a listening camera, before cam_
    // is used.
    void SetUp() override { ASSERT_TRUE(cam_ && cam_->port() > 0); }

    static peerclips::ClipSet *clips_;
    static httptest::HttpTestCamera *cam_;
};

peerclips::ClipSet *HttpFrameStream::clips_ = nullptr;
httptest::HttpTestCamera *HttpFrameStream::cam_ = nullptr;

TEST_F(HttpFrameStream, DecodesAtItsSizeWithEachAudioType)
{
    struct Case {
        const char *video;
        int width, height;
    } videos[] = {{"h264", 640, 360}, {"h265", 480, 270}};
    // Type -1 asks for no audio; 1 is AAC, 2 G.711 mu-law and 3 G.711 A-law.
    struct Audio {
        int type, rate;
    } audios[] = {{-1, 0}, {1, 16000}, {2, 8000}, {3, 8000}};
    for (const auto &v : videos) {
        for (const auto &a : audios) {
            SCOPED_TRACE(std::string(v.video) + " audio " + std::to_string(a.type));
            StreamClient s(cam_->Url(v.video, a.type));
            ASSERT_TRUE(s.ok());
            Decoder video, audio;
            bool videoOpen = false, audioOpen = false;
            int pictures = 0, blocks = 0, frames = 0;
            HttpFrame f;
            // The frame count is tested first, so no further frame is read once 30 pictures' worth
            // has arrived. Audio blocks in between do not count.
            while (frames < 30 && s.Next(&f)) {
                if (f.header.frameType == 1) {
                    frames++;
                    if (!videoOpen) {
                        ASSERT_EQ(f.header.notKey, 0) << "the stream starts at a key frame";
                        EXPECT_EQ(f.header.width, v.width);
                        EXPECT_EQ(f.header.height, v.height);
                        // The single = is meant: it stores the result, so the decoder is opened
                        // once, and asserts it. The key frame that gave the parameters is then
                        // decoded like the others.
                        ASSERT_TRUE(videoOpen = OpenVideo(f, &video));
                    }
                    pictures += video.Decode(f.payload, f.size);
                } else {
                    ASSERT_NE(a.type, -1) << "no audio blocks without audio";
                    EXPECT_EQ(f.header.audioType, a.type);
                    EXPECT_EQ(f.header.audioSampleRate, a.rate);
                    if (!audioOpen) {
                        Params par;
                        ASSERT_EQ(BuildAudio(f.header, f, par.p), 0);
                        ASSERT_TRUE(audioOpen = audio.Open(par.p));
                    }
                    audio.Decode(f.payload, f.size);
                    blocks++;
                }
            }
            EXPECT_EQ(frames, 30);
            // Leaves room for 5 pictures still held in the decoder.
            EXPECT_GE(pictures, 25);
            EXPECT_EQ(video.errors, 0);
            EXPECT_EQ(video.width, v.width);
            EXPECT_EQ(video.height, v.height);
            if (a.type != -1) {
                EXPECT_GE(blocks, 10);
                EXPECT_EQ(audio.errors, 0);
                EXPECT_EQ(audio.rate, a.rate);
                EXPECT_EQ(audio.channels, 1);
                // 30 frames at 40 ms are 1.2 s; the bound is 0.8 s, which is 12800 samples at
                // 16000 Hz and 6400 at 8000 Hz.
                EXPECT_GT(audio.samples, long(a.rate) * 8 / 10) << "about 1.2 s of sound";
            }
        }
    }
}

TEST_F(HttpFrameStream, CameraFaultsAreFramedAround)
{
    struct Case {
        const char *fault;
        // How often the parser must log its data error for this fault.
        int dataErrors;
        bool ends;   // the camera stops in mid-frame at frame 10
    } cases[] = {
        {"magic", 0, false},
        {"oversize", 1, false},
        {"negative", 1, false},
        {"stop", 0, true},
    };
    for (const auto &c : cases) {
        for (const char *video : {"h264", "h265"}) {
            SCOPED_TRACE(std::string(c.fault) + " " + video);
            StreamClient s(cam_->Url(video, 2, c.fault, 10));
            ASSERT_TRUE(s.ok());
            Decoder dec;
            bool open = false;
            int frames = 0, pictures = 0;
            int64_t lastTs = -1;
            HttpFrame f;
            while (frames < 25 && s.Next(&f)) {
                if (f.header.frameType != 1)
                    continue;
                // frames is the number seen so far, so the first must carry 0 and the tenth 360.
                // If the parser swallowed a good frame while skipping the bad data, the timestamps
                // from there on would be 40 or more too high.
                EXPECT_EQ(f.header.timestamp, frames * 40) << "no frame lost";
                lastTs = f.header.timestamp;
                frames++;
                if (!open) {
                    ASSERT_TRUE(open = OpenVideo(f, &dec));
                }
                pictures += dec.Decode(f.payload, f.size);
            }
            // With "stop", frames 0 to 9 arrive whole and the cut one is never handed out. With
            // the other faults, reading goes on well past frame 10.
            EXPECT_EQ(frames, c.ends ? 10 : 25);
            EXPECT_EQ(dec.errors, 0);
            EXPECT_GE(pictures, frames - 3);
            // The text has to match the parser's log line exactly, doubled words, space and
            // newline included.
            EXPECT_EQ(s.Count("ret == HTTP_DATA_ERRORret == HTTP_DATA_ERROR \n"), c.dataErrors);
            if (c.ends) {
                EXPECT_FALSE(s.Next(&f)) << "stream ended";
                EXPECT_EQ(lastTs, 9 * 40);
            }
        }
    }
}

// An AVI file muxed from the stream with the built parameters (AAC without
// its ADTS headers, as AVI carries it) reads back without an error.
TEST_F(HttpFrameStream, RecordingWithBuiltParametersReadsBackClean)
{
    // Holds a copy of the payload, because later reads reuse the buffer that HttpFrame points
    // into.
    struct Kept {
        bool video;
        HttpFrameHeader header;
        std::vector<uint8_t> data;
    };
    testsupport::TempDir dir("httpavi");
    // Three pairs are enough to cover both video codecs and all three audio types.
    for (auto [video, audioType] : {std::pair<const char *, int>{"h264", 2}, {"h265", 1}, {"h264", 3}}) {
        SCOPED_TRACE(std::string(video) + " audio " + std::to_string(audioType));
        const std::string path = dir / (std::string(video) + std::to_string(audioType) + ".avi");
        StreamClient s(cam_->Url(video, audioType));
        ASSERT_TRUE(s.ok());
        AVFormatContext *oc = nullptr;
        ASSERT_GE(avformat_alloc_output_context2(&oc, nullptr, "avi", path.c_str()), 0);
        AVStream *vs = nullptr, *as = nullptr;
        std::vector<Kept> kept;
        int frames = 0;
        int adtsHeader = 0;
        HttpFrame f;
        // The parameters come from the first video key frame and the first audio block.
        while ((vs == nullptr || as == nullptr || frames < 50) && s.Next(&f)) {
            bool isVideo = f.header.frameType == 1;
            if (isVideo && vs == nullptr) {
                vs = avformat_new_stream(oc, nullptr);
                ASSERT_EQ(BuildVideo(f, vs->codecpar), 0);
                if (vs->codecpar->codec_id == AV_CODEC_ID_HEVC)
                    vs->codecpar->codec_tag = MKTAG('H', 'E', 'V', 'C');   // AVI's table has none
                // Only a proposal: avformat_write_header may replace it, so timestamps are
                // rescaled to the stream's time base when the packets are written.
                vs->time_base = {1, 1000};
            }
            if (!isVideo && as == nullptr) {
                as = avformat_new_stream(oc, nullptr);
                ASSERT_EQ(BuildAudio(f.header, f, as->codecpar), 0);
                AdtsHeader h;
                if (as->codecpar->codec_id == AV_CODEC_ID_AAC && ParseAdtsHeader(f.payload, f.size, &h) == 0)
                    adtsHeader = h.headerLength;
                // Streams are added in order of arrival, so either may be index 0; packets take
                // their index from the stream.
                as->time_base = {1, as->codecpar->sample_rate};
            }
            frames += isVideo;
            kept.push_back({isVideo, f.header, std::vector<uint8_t>(f.payload, f.payload + f.size)});
        }
        ASSERT_TRUE(vs && as);
        ASSERT_EQ(avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
        // The header needs both streams with their parameters, which is why frames are gathered in
        // memory first and written only from here on.
        ASSERT_EQ(avformat_write_header(oc, nullptr), 0);
        bool started = false;
        int64_t audioPts = 0;
        AVPacket *pkt = av_packet_alloc();
        for (const Kept &k : kept) {
            if (!started && !(k.video && k.header.notKey == 0))
                continue;   // a file starts at a video key frame
            started = true;
            // Cuts the ADTS header off each AAC block, using the length found in the first one. It
            // is 0 for G.711, whose blocks are written whole.
            const int skip = k.video ? 0 : adtsHeader;
            ASSERT_EQ(av_new_packet(pkt, int(k.data.size()) - skip), 0);
            memcpy(pkt->data, k.data.data() + skip, k.data.size() - size_t(skip));
            if (k.video) {
                pkt->stream_index = vs->index;
                pkt->pts = pkt->dts = av_rescale_q(k.header.timestamp, {1, 1000}, vs->time_base);
                pkt->flags = k.header.notKey == 0 ? AV_PKT_FLAG_KEY : 0;
            } else {
                pkt->stream_index = as->index;
                // Counted in samples; the muxer chose the stream's time base.
                const AVRational samples = {1, as->codecpar->sample_rate};
                // A nonzero adtsHeader also marks the audio as AAC, with 1024 samples to a block.
                // G.711 mono has one byte per sample, so the size is the count: 320 bytes at 8000
                // Hz last 40 ms.
                const int64_t count = adtsHeader ? 1024 : int64_t(k.data.size());
                pkt->pts = pkt->dts = av_rescale_q(audioPts, samples, as->time_base);
                pkt->duration = av_rescale_q(count, samples, as->time_base);
                audioPts += count;
                pkt->flags = AV_PKT_FLAG_KEY;
            }
            // The call takes over the packet's data and leaves pkt blank, so the next round can
            // fill it again without an unref.
            ASSERT_EQ(av_interleaved_write_frame(oc, pkt), 0);
        }
        av_packet_free(&pkt);
        // Writes out packets still queued for interleaving and completes the file, so it must come
        // before the close, and the close before ffmpeg reads the path.
        ASSERT_EQ(av_write_trailer(oc), 0);
        avio_closep(&oc->pb);
        avformat_free_context(oc);

        std::string output;
        // Decodes the whole file to nowhere; at this log level ffmpeg prints errors only, so the
        // output must be empty as well as the exit code 0.
        EXPECT_EQ(testsupport::RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "null", "-"}, &output),
                  0);
        EXPECT_EQ(output, "") << path;
        std::string probe;
        testsupport::RunCommand({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0", path},
                                &probe);
        // ffprobe reports H.265 as "hevc".
        EXPECT_NE(probe.find(std::string(video) == "h264" ? "h264" : "hevc"), std::string::npos) << probe;
        EXPECT_NE(probe.find(audioType == 1 ? "aac" : audioType == 2 ? "pcm_mulaw" : "pcm_alaw"), std::string::npos)
            << probe;
    }
}

} // namespace
