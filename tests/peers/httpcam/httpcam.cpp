// httpcam: a camera that serves the HTTP frame stream (88-byte headers, each
// followed by one video frame or one audio block) from H.264 and H.265 clips.
//
//   httpcam [--address A] [--port N] --clip h264=PATH:WxH:FPS [--clip h265=PATH:WxH:FPS]
//           [--audio aac=PATH] [--audio mulaw=PATH] [--audio alaw=PATH]
//
// The clips are elementary streams with access unit delimiters (x264/x265
// aud=1), cut at them. Once it listens it prints "PORT <n>" and "READY"; SIGTERM
// ends it, SIGSTOP makes it a camera gone silent.
//
// Every GET is answered with 200 and the stream, video and audio interleaved
// by time, looping the clips. Query:
//   video=h264|h265       (h264)
//   audio=-1|1|2|3        none, AAC (ADTS blocks), G.711 mu-law, A-law (-1)
//   fault=magic           from frame `after` on, each video frame carries the
//                         magic bytes inside its payload (in an SEI message)
//   fault=oversize|negative   at frame `after`, one header of size 3,000,000 or
//                         -1 followed by 100 stray bytes, then the stream goes on
//   fault=stop            at frame `after`, a header and half its payload, then
//                         the connection is closed
//   after=N               (25)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "HttpFrameWriter.h"
#include "PeerClips.h"
#include "PeerHttp.h"

namespace {

using peerclips::AudioKind;
using peerclips::QueryValue;
using peerclips::SendAll;
using peerclips::VideoKind;

struct VideoClip {
    std::vector<peerclips::VideoFrame> frames;
    int width = 0, height = 0, fps = 25;
};

struct AudioClip {
    std::vector<std::vector<uint8_t>> blocks;
    int blockMs = 0, rate = 0;
};

// Both maps are filled while main reads its options and only looked up once it listens, which is
// why the stream threads use them without a lock.
std::map<VideoKind, VideoClip> g_Video;
std::map<AudioKind, AudioClip> g_Audio;
// Set by the signal handler and checked by the accept loop and by each stream loop.
std::atomic<int> g_Stop{0};

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The frame with an SEI message that holds 33 22 11 00 after its delimiter.
std::vector<uint8_t> WithMagic(VideoKind kind, const std::vector<uint8_t> &frame)
{
    // A start code, then the NAL header of an SEI unit: one byte for H.264 (type 6), two for H.265
    // (0x4E 0x01, type 39).
    std::vector<uint8_t> sei = {0, 0, 0, 1};
    if (kind == VideoKind::H264)
        sei.push_back(0x06);
    else
        sei.insert(sei.end(), {0x4E, 0x01});
    sei.insert(sei.end(), {0x05, 0x14});   // user data unregistered, 20 bytes
    // Sixteen bytes fill the UUID field of the message; with the four magic bytes they make up the
    // 20 announced above.
    for (int i = 0; i < 16; i++)
        sei.push_back(uint8_t(0xA0 + i));
    // The closing 0x80 is the stop bit that ends the NAL unit and is not part of the 20 bytes.
    sei.insert(sei.end(), {0x33, 0x22, 0x11, 0x00, 0x80});
    size_t at = frame.size();
    // Starting at 4 passes over the frame's own leading start code, so the first hit is the unit
    // after the delimiter. If there is none, the message goes at the end of the frame.
    for (size_t i = 4; i + 3 <= frame.size(); i++) {
        if (frame[i] == 0 && frame[i + 1] == 0 && frame[i + 2] == 1) {
            // A zero in front means a four-byte start code, which must not be split. In 00 00 00
            // 01 09 F0 00 00 00 01 the match is at 7 and the cut at 6.
            at = frame[i - 1] == 0 ? i - 1 : i;
            break;
        }
    }
    std::vector<uint8_t> out(frame.begin(), frame.begin() + long(at));
    out.insert(out.end(), sei.begin(), sei.end());
    out.insert(out.end(), frame.begin() + long(at), frame.end());
    return out;
}

// Answers one request and then sends until the client is gone, g_Stop is set or the stop fault
// fires. Video and audio are scheduled from one start time, and each pass sends the single item
// that is due first. The caller keeps ownership of fd.
void Stream(int fd, const std::string &target)
{
    VideoKind vk = VideoKind::H264;
    peerclips::ParseVideoKind(QueryValue(target, "video", "h264"), &vk);
    const int audioType = atoi(QueryValue(target, "audio", "-1").c_str());
    const std::string fault = QueryValue(target, "fault", "none");
    const long after = atol(QueryValue(target, "after", "25").c_str());
    // An audio number outside 1 to 3 counts as no audio, so it still gets a stream; the 404 below
    // is for a kind whose clip was not loaded.
    AudioKind ak = audioType == 1 ? AudioKind::Aac
                   : audioType == 2 ? AudioKind::Mulaw
                   : audioType == 3 ? AudioKind::Alaw
                                    : AudioKind::None;
    auto v = g_Video.find(vk);
    auto a = g_Audio.find(ak);
    if (v == g_Video.end() || (ak != AudioKind::None && a == g_Audio.end())) {
        SendAll(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    const VideoClip &video = v->second;
    const AudioClip *audio = ak == AudioKind::None ? nullptr : &a->second;
    if (!SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n"))
        return;

    httpframes::Fields base;
    base.videoCodec = vk == VideoKind::H265 ? 3 : 0;
    base.width = video.width;
    base.height = video.height;
    base.audioType = audio ? audioType : -1;
    base.audioSampleRate = audio ? audio->rate : 0;
    const int64_t t0 = NowMs();
    long vi = 0, ai = 0;
    std::vector<uint8_t> out;
    while (!g_Stop.load()) {
        // Due times are worked out from the item count, not added up, so rounding does not build
        // up: at 30 fps the first frames fall at 0, 33, 66 and 100 ms.
        int64_t videoDue = t0 + int64_t(vi) * 1000 / video.fps;
        // Without audio the largest possible time keeps the video branch chosen on each pass.
        int64_t audioDue = audio ? t0 + int64_t(ai) * audio->blockMs : INT64_MAX;
        int64_t due = videoDue < audioDue ? videoDue : audioDue;
        int64_t wait = due - NowMs();
        // A stream that has fallen behind does not sleep and sends at once until it has caught up.
        if (wait > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        out.clear();
        httpframes::Fields f = base;
        // On a tie video goes first, so a stream opens with a video frame at timestamp 0.
        if (videoDue <= audioDue) {
            // Only the index wraps around. vi itself goes on counting, so timestamps keep rising
            // when the clip loops and a fault tied to one frame number does not recur.
            const auto &frame = video.frames[size_t(vi) % video.frames.size()];
            f.frameType = 1;
            f.notKey = frame.key ? 0 : 1;
            f.timestamp = videoDue - t0;
            if (vi == after && (fault == "oversize" || fault == "negative")) {
                // The bad header and its stray bytes go into the buffer ahead of the regular
                // frame, which is still appended below, so no frame of the clip is lost.
                httpframes::Fields bad = f;
                bad.size = fault == "oversize" ? 3000000 : -1;
                httpframes::AppendFrame(out, bad, std::vector<uint8_t>(100, 0xAA));
            }
            if (vi == after && fault == "stop") {
                httpframes::AppendFrame(out, f, frame.data.data(), frame.data.size());
                // The whole frame is built first and then cut from the end, which leaves the
                // header intact: a payload of 1001 bytes loses 500 and keeps 501.
                out.resize(out.size() - frame.data.size() / 2);
                SendAll(fd, out.data(), out.size());
                return;
            }
            if (vi >= after && fault == "magic")
                httpframes::AppendFrame(out, f, WithMagic(vk, frame.data));
            else
                httpframes::AppendFrame(out, f, frame.data);
            vi++;
        } else {
            f.frameType = 2;
            f.timestamp = audioDue - t0;
            httpframes::AppendFrame(out, f, audio->blocks[size_t(ai) % audio->blocks.size()]);
            ai++;
        }
        if (!SendAll(fd, out.data(), out.size()))
            return;
    }
}

// Thread body of one connection. It owns fd and closes it however the stream ended; a client that
// sends no GET head within 3 seconds is dropped without an answer.
void Serve(int fd)
{
    const std::string target = peerclips::ReadGetTarget(fd, 3000);
    if (!target.empty())
        Stream(fd, target);
    close(fd);
}

// Takes the option apart from the right, so the path may hold colons itself: in
// "h264=/a:b.264:640x360:25" the last two colons bound the size and the path is "/a:b.264". The
// clip is stored only after each step succeeded, and a second clip of the same kind replaces the
// first.
bool LoadVideo(const std::string &option)
{
    // KIND=PATH:WxH:FPS
    size_t eq = option.find('='), c2 = option.rfind(':'), c1 = option.rfind(':', c2 - 1);
    VideoKind kind;
    if (eq == std::string::npos || c1 == std::string::npos || c1 <= eq || !peerclips::ParseVideoKind(option.substr(0, eq), &kind))
        return false;
    VideoClip clip;
    // The rate must be positive because Stream divides by it.
    if (sscanf(option.substr(c1 + 1).c_str(), "%dx%d:%d", &clip.width, &clip.height, &clip.fps) != 3 || clip.fps <= 0)
        return false;
    std::vector<uint8_t> bytes;
    if (!peerclips::ReadWholeFile(option.substr(eq + 1, c1 - eq - 1), &bytes))
        return false;
    clip.frames = peerclips::SplitVideo(kind, bytes);
    // Stream takes the frame index modulo the number of frames, so an empty clip must not get into
    // the map.
    if (clip.frames.empty())
        return false;
    g_Video[kind] = std::move(clip);
    return true;
}

bool LoadAudio(const std::string &option)
{
    size_t eq = option.find('=');
    AudioKind kind;
    if (eq == std::string::npos || !peerclips::ParseAudioKind(option.substr(0, eq), &kind) || kind == AudioKind::None)
        return false;
    std::vector<uint8_t> bytes;
    if (!peerclips::ReadWholeFile(option.substr(eq + 1), &bytes))
        return false;
    AudioClip clip;
    clip.blocks = peerclips::SplitAudio(kind, bytes);
    // The first block is read just below and Stream takes a modulo by the block count, so there
    // has to be at least one.
    if (clip.blocks.empty())
        return false;
    // Length and sample rate of the first block stand for the whole clip; the schedule in Stream
    // counts on blocks of equal length. G.711 data carries no rate of its own, hence the fixed
    // 8000.
    clip.blockMs = peerclips::AudioBlockMs(kind, clip.blocks[0]);
    clip.rate = kind == AudioKind::Aac ? peerclips::AdtsSampleRate(clip.blocks[0].data(), clip.blocks[0].size()) : 8000;
    g_Audio[kind] = std::move(clip);
    return true;
}

void OnSignal(int)
{
    g_Stop = 1;
}

} // namespace

int main(int argc, char **argv)
{
    std::string address = "127.0.0.1";
    int port = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i], v = argv[i + 1];
        bool ok = true;
        if (a == "--address")
            address = v;
        else if (a == "--port")
            port = atoi(v.c_str());
        else if (a == "--clip")
            ok = LoadVideo(v);
        else if (a == "--audio")
            ok = LoadAudio(v);
        else
            ok = false;
        if (!ok) {
            fprintf(stderr, "httpcam: bad option %s %s\n", a.c_str(), v.c_str());
            return 2;
        }
    }
    if (g_Video.empty()) {
        fprintf(stderr, "httpcam: needs at least one --clip\n");
        return 2;
    }
    signal(SIGTERM, OnSignal);
    signal(SIGINT, OnSignal);
    // Writing to a connection the client has closed must come back as an error that ends one
    // stream, not as a signal that ends the program.
    signal(SIGPIPE, SIG_IGN);
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(uint16_t(port));
    if (inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1 ||
        bind(listener, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 || listen(listener, 16) != 0) {
        perror("httpcam: listen");
        return 1;
    }
    // With port 0 the system picks a free port, so the actual number has to be read back before it
    // is printed.
    socklen_t length = sizeof sa;
    getsockname(listener, reinterpret_cast<sockaddr *>(&sa), &length);
    printf("PORT %d\nREADY\n", ntohs(sa.sin_port));
    // Output into a pipe is buffered in full, so without the flush the starting test would wait
    // for READY until its time ran out.
    fflush(stdout);
    while (!g_Stop.load()) {
        pollfd p{listener, POLLIN, 0};
        // The timeout makes the loop look at g_Stop at least every 100 ms even when nobody
        // connects. A poll interrupted by a signal takes the same way back.
        if (poll(&p, 1, 100) <= 0)
            continue;
        int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        // Each connection gets a detached thread with its own clip position, so a slow or frozen
        // client holds up neither the accept loop nor other streams.
        if (fd >= 0)
            std::thread(Serve, fd).detach();
    }
    close(listener);
    return 0;
}
