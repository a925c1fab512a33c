/*
 * Cuts encoded streams held in memory into the frames and blocks a peer sends, and has ffmpeg
 * produce the clips those streams come from. The splitters walk a whole stream once and return
 * copies, so the pieces outlive their input. Clip making builds a list of jobs, takes a lock on
 * the folder and runs the jobs whose output is absent or empty; AVI recordings come second because
 * they copy the elementary clips. ClipSet::Path gives both halves their file names, so the folder
 * has to be set before any job list is built.
 */
#include "PeerClips.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "TestSupport.h"

namespace peerclips {

namespace {

// Offset of the next 00 00 01 start code at or after from (its first zero), or size.
size_t NextStartCode(const std::vector<uint8_t> &s, size_t from)
{
    // Adding to i rather than subtracting from the size keeps streams shorter than three bytes,
    // and a from past the end, out of the loop.
    for (size_t i = from; i + 3 <= s.size(); i++) {
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1)
            return i;
    }
    return s.size();
}

// Start of the code at i, counting the zero of a four-byte code before it.
size_t CodeBegin(const std::vector<uint8_t> &s, size_t i)
{
    // For 00 00 00 01 at offsets 10 to 13 the search reports 11; stepping back to 10 keeps the
    // extra zero off the tail of the previous frame.
    return (i > 0 && s[i - 1] == 0) ? i - 1 : i;
}

// H.264 keeps the unit type in the low five bits (0x09 gives 9), H.265 in the six bits above the
// lowest one (0x46 gives 35).
bool IsDelimiter(VideoKind kind, uint8_t nalHeader)
{
    if (kind == VideoKind::H264)
        return (nalHeader & 0x1F) == 9;
    return ((nalHeader >> 1) & 0x3F) == 35;
}

// H.264 type 5 is an IDR slice, as in 0x65. H.265 types 16 to 21 are the random access pictures;
// 0x26 gives 19, an IDR picture.
bool IsKeyUnit(VideoKind kind, uint8_t nalHeader)
{
    if (kind == VideoKind::H264)
        return (nalHeader & 0x1F) == 5;
    int type = (nalHeader >> 1) & 0x3F;
    return type >= 16 && type <= 21;
}

// A delimiter closes the open frame and starts the next. Bytes before the first delimiter are
// dropped, and a stream without delimiters yields no frames, which is why the encoders are told to
// write them.
std::vector<VideoFrame> SplitAtDelimiters(VideoKind kind, const std::vector<uint8_t> &s)
{
    std::vector<VideoFrame> frames;
    size_t frameStart = std::string::npos;
    bool key = false;
    for (size_t i = NextStartCode(s, 0); i < s.size(); i = NextStartCode(s, i + 3)) {
        // A start code in the last three bytes has no header byte to read; those bytes stay with
        // the last frame.
        if (i + 3 >= s.size())
            break;
        uint8_t header = s[i + 3];
        if (IsDelimiter(kind, header)) {
            size_t begin = CodeBegin(s, i);
            if (frameStart != std::string::npos)
                frames.push_back({std::vector<uint8_t>(s.begin() + long(frameStart), s.begin() + long(begin)), key});
            frameStart = begin;
            key = false;
        } else if (IsKeyUnit(kind, header)) {
            key = true;
        }
    }
    // No delimiter follows the last frame, so it runs to the end of the stream.
    if (frameStart != std::string::npos)
        frames.push_back({std::vector<uint8_t>(s.begin() + long(frameStart), s.end()), key});
    return frames;
}

// MPEG-4 part 2: a picture starts at 00 00 01 B6; what comes before the first
// (sequence, object and layer headers) and group headers (B3) belong to the
// picture after them.
std::vector<VideoFrame> SplitMpeg4(const std::vector<uint8_t> &s)
{
    std::vector<VideoFrame> frames;
    // Starting at 0 puts whatever precedes the first picture into the first frame.
    size_t pending = 0;          // start of the bytes the next picture takes
    bool inPicture = false;
    bool key = false;
    for (size_t i = NextStartCode(s, 0); i < s.size(); i = NextStartCode(s, i + 3)) {
        if (i + 3 >= s.size())
            break;
        uint8_t code = s[i + 3];
        bool picture = code == 0xB6;
        // Codes up to 0x2F are the video object and layer headers, B0 and B5 the sequence and
        // visual object, B3 the group, B2 user data.
        bool headers = code == 0xB0 || code == 0xB3 || code <= 0x2F || code == 0xB5 || code == 0xB2;
        // Only the first code after a picture closes it. Further headers find inPicture false and
        // gather behind pending until their picture comes; headers with no picture after them are
        // dropped at the end.
        if ((picture || headers) && inPicture) {
            frames.push_back({std::vector<uint8_t>(s.begin() + long(pending), s.begin() + long(i)), key});
            pending = i;
            inPicture = false;
        }
        if (picture) {
            inPicture = true;
            key = i + 4 < s.size() && (s[i + 4] >> 6) == 0;   // coding type I
        }
    }
    if (inPicture)
        frames.push_back({std::vector<uint8_t>(s.begin() + long(pending), s.end()), key});
    return frames;
}

// Entropy-coded JPEG data never holds FF D9 (an FF there is followed by 00), so
// each end-of-image marker ends a picture.
std::vector<VideoFrame> SplitMjpeg(const std::vector<uint8_t> &s)
{
    std::vector<VideoFrame> frames;
    size_t start = 0;
    for (size_t i = 0; i + 1 < s.size(); i++) {
        if (s[i] == 0xFF && s[i + 1] == 0xD9) {
            // The marker's two bytes belong to the picture, hence i + 2. JPEG pictures stand
            // alone, so all are key; bytes after the last marker are dropped.
            frames.push_back({std::vector<uint8_t>(s.begin() + long(start), s.begin() + long(i + 2)), true});
            start = i + 2;
            i++;
        }
    }
    return frames;
}

// Indexed by the four-bit rate index of an ADTS header. The zeros at 13 to 15 make AdtsSampleRate
// reject those indexes.
const int kAdtsRates[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                            16000, 12000, 11025, 8000,  7350,  0,     0,     0};

const struct {
    const char *name;
    VideoKind kind;
} kVideoNames[] = {{"h264", VideoKind::H264}, {"h265", VideoKind::H265}, {"mpeg4", VideoKind::Mpeg4},
                   {"mjpeg", VideoKind::Mjpeg}};

const struct {
    const char *name;
    AudioKind kind;
} kAudioNames[] = {{"none", AudioKind::None}, {"mulaw", AudioKind::Mulaw}, {"alaw", AudioKind::Alaw},
                   {"aac", AudioKind::Aac}};

// Leaves *kind untouched when the name is not in the table.
template <class Table, class Kind>
bool KindOfName(const Table &table, const std::string &name, Kind *kind)
{
    for (const auto &n : table) {
        if (name == n.name) {
            *kind = n.kind;
            return true;
        }
    }
    return false;
}

template <class Table, class Kind>
const char *NameOfKind(const Table &table, Kind kind)
{
    for (const auto &n : table) {
        if (n.kind == kind)
            return n.name;
    }
    return "";
}

} // namespace

bool ParseVideoKind(const std::string &name, VideoKind *kind)
{
    return KindOfName(kVideoNames, name, kind);
}

bool ParseAudioKind(const std::string &name, AudioKind *kind)
{
    return KindOfName(kAudioNames, name, kind);
}

const char *VideoKindName(VideoKind kind)
{
    return NameOfKind(kVideoNames, kind);
}

const char *AudioKindName(AudioKind kind)
{
    return NameOfKind(kAudioNames, kind);
}

std::vector<VideoFrame> SplitVideo(VideoKind kind, const std::vector<uint8_t> &stream)
{
    switch (kind) {
    case VideoKind::H264:
    case VideoKind::H265: return SplitAtDelimiters(kind, stream);
    case VideoKind::Mpeg4: return SplitMpeg4(stream);
    case VideoKind::Mjpeg: return SplitMjpeg(stream);
    }
    return {};
}

int AdtsSampleRate(const uint8_t *d, size_t n)
{
    // Mask 0xF6 checks the sync bits and the zero layer bits but ignores the version and checksum
    // flags, so F1 and F9 both pass while an MP3 header's FB does not.
    if (n < 7 || d[0] != 0xFF || (d[1] & 0xF6) != 0xF0)
        return 0;
    // The index is in bits 2 to 5: 0x60 gives 8, which is 16000 Hz.
    return kAdtsRates[(d[2] >> 2) & 0x0F];
}

std::vector<std::vector<uint8_t>> SplitAudio(AudioKind kind, const std::vector<uint8_t> &s)
{
    std::vector<std::vector<uint8_t>> blocks;
    if (kind == AudioKind::Mulaw || kind == AudioKind::Alaw) {
        for (size_t i = 0; i < s.size(); i += 320)
            blocks.emplace_back(s.begin() + long(i), s.begin() + long(std::min(s.size(), i + 320)));
    } else if (kind == AudioKind::Aac) {
        size_t i = 0;
        while (i + 7 <= s.size() && AdtsSampleRate(&s[i], s.size() - i) > 0) {
            // The 13-bit length spans three bytes and counts the header too. Low bits 0 in the
            // first, 0x20 in the second and 0x3F in the third give 0 + 256 + 1 = 257.
            size_t length = size_t((s[i + 3] & 0x03) << 11 | s[i + 4] << 3 | s[i + 5] >> 5);
            // A length under 7 cannot hold its own header, and 0 would never advance i. A frame
            // cut off by the end of the stream is left out; the blocks before it are kept.
            if (length < 7 || i + length > s.size())
                break;
            blocks.emplace_back(s.begin() + long(i), s.begin() + long(i + length));
            i += length;
        }
    }
    return blocks;
}

int AudioBlockMs(AudioKind kind, const std::vector<uint8_t> &firstBlock)
{
    if (kind == AudioKind::Mulaw || kind == AudioKind::Alaw)
        return 40;
    if (kind == AudioKind::Aac) {
        int rate = AdtsSampleRate(firstBlock.data(), firstBlock.size());
        // An AAC frame carries 1024 samples: 64 ms at 16000 Hz, and 23 ms at 44100 Hz after the
        // division drops the fraction. An empty or non-ADTS block gives 0.
        return rate > 0 ? 1024 * 1000 / rate : 0;
    }
    return 0;
}

// If the file cannot be opened, out keeps its old contents. After a read error it holds the bytes
// read so far and the result is false.
bool ReadWholeFile(const std::string &path, std::vector<uint8_t> *out)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    out->clear();
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out->insert(out->end(), buf, buf + n);
    bool ok = ferror(f) == 0;
    fclose(f);
    return ok;
}

std::string ClipSet::Path(VideoKind kind) const
{
    // Indexed by the enum's value, so the names must stay in the order of VideoKind; the other two
    // Path overloads depend on their enums the same way.
    static const char *names[] = {"h264.264", "h265.265", "mpeg4.m4v", "mjpeg.mjpeg"};
    return folder + "/" + names[int(kind)];
}

std::string ClipSet::Path(AudioKind kind) const
{
    static const char *names[] = {"", "mulaw.ul", "alaw.al", "aac.aac"};
    return kind == AudioKind::None ? "" : folder + "/" + names[int(kind)];
}

namespace {

// The final path of a clip and the ffmpeg arguments without the output name, which RunJobs
// appends. That name ends in .part and a process id, so the arguments must state the format with
// -f.
struct Job {
    std::string path;
    std::vector<std::string> args;
};

std::string SecondsText(double seconds)
{
    char t[32];
    snprintf(t, sizeof t, "%.2f", seconds);
    return t;
}

// SplitAtDelimiters depends on aud=1. A key interval of 25 with scene cuts off puts H.264 and
// H.265 key frames a second apart, and 8 kHz mono G.711 matches the 320-byte, 40 ms blocks.
std::vector<Job> ElementaryJobs(const ClipSet &clips, const std::string &t)
{
    const std::string video = "testsrc2=rate=25:size=";
    return {
        {clips.Path(VideoKind::H264),
         {"-f", "lavfi", "-i", video + "640x360", "-t", t, "-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset",
          "ultrafast", "-bf", "0", "-g", "25", "-x264-params", "aud=1:scenecut=0", "-f", "h264"}},
        {clips.Path(VideoKind::H265),
         {"-f", "lavfi", "-i", video + "480x270", "-t", t, "-pix_fmt", "yuv420p", "-c:v", "libx265", "-preset",
          "ultrafast", "-x265-params", "aud=1:keyint=25:min-keyint=25:bframes=0:scenecut=0:log-level=error", "-f",
          "hevc"}},
        {clips.Path(VideoKind::Mpeg4),
         {"-f", "lavfi", "-i", video + "640x360", "-t", t, "-c:v", "mpeg4", "-g", "25", "-bf", "0", "-q:v", "5", "-f",
          "m4v"}},
        {clips.Path(VideoKind::Mjpeg),
         {"-f", "lavfi", "-i", video + "320x240", "-t", t, "-c:v", "mjpeg", "-pix_fmt", "yuvj420p", "-q:v", "5",
          "-f", "mjpeg"}},
        {clips.Path(AudioKind::Mulaw),
         {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000", "-t", t, "-ac", "1", "-c:a", "pcm_mulaw", "-f",
          "mulaw"}},
        {clips.Path(AudioKind::Alaw),
         {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000", "-t", t, "-ac", "1", "-c:a", "pcm_alaw", "-f",
          "alaw"}},
        {clips.Path(AudioKind::Aac),
         {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=16000", "-t", t, "-ac", "1", "-c:a", "aac", "-b:a",
          "32k", "-f", "adts"}},
    };
}

// Test processes that start together on a fresh build make a folder's clips
// one at a time: the first makes them, the others wait and find them made.
class FolderLock {
public:
    // The folder must already exist. O_CLOEXEC matters because the lock belongs to the open file:
    // an ffmpeg child that inherited the descriptor could keep it locked after this process closes
    // its own.
    explicit FolderLock(const std::string &folder)
        : fd_(open((folder + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644))
    {
        if (fd_ >= 0)
            flock(fd_, LOCK_EX);
    }
    // Closing the descriptor releases the lock; the .lock file itself stays in the folder.
    ~FolderLock()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

private:
    int fd_;
};

// Runs each job whose file does not exist yet; false at the first that fails.
bool RunJobs(const std::vector<Job> &jobs, std::string *error)
{
    for (const auto &job : jobs) {
        // Existence and a nonzero size are all that is compared, so a clip made earlier with
        // another length is reused as it is.
        struct stat st;
        if (stat(job.path.c_str(), &st) == 0 && st.st_size > 0)
            continue;
        std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-y", "-v", "error"};
        argv.insert(argv.end(), job.args.begin(), job.args.end());
        // A part file of this process's own: test processes that start on a
        // fresh build make the same clips at once, and the last rename wins.
        const std::string part = job.path + ".part" + std::to_string(getpid());
        argv.push_back(part);
        std::string output;
        // The rename runs only after ffmpeg succeeds, so the final name never shows a half-written
        // clip.
        if (testsupport::RunCommand(argv, &output, std::chrono::seconds(120)) != 0 ||
            rename(part.c_str(), job.path.c_str()) != 0) {
            unlink(part.c_str());
            if (error)
                *error = "ffmpeg could not make " + job.path + ": " + output;
            return false;
        }
    }
    return true;
}

} // namespace

bool MakeClips(const std::string &folder, double seconds, ClipSet *clips, std::string *error)
{
    // Set first, since ElementaryJobs takes its output paths from clips.
    clips->folder = folder;
    mkdir(folder.c_str(), 0755);   // several test processes may make it at once
    // Held until the jobs have run. It comes after mkdir because the lock file lives inside the
    // folder.
    FolderLock lock(folder);
    return RunJobs(ElementaryJobs(*clips, SecondsText(seconds)), error);
}

std::string ClipSet::Path(RecordingKind kind) const
{
    static const char *names[] = {"h264-alaw.avi", "h264-aac.avi", "mjpeg.avi"};
    return folder + "/" + names[int(kind)];
}

// Runs the elementary jobs itself instead of calling MakeClips: that would open the lock file a
// second time and wait forever for the lock already held here.
bool MakeRecordingClips(const std::string &folder, double seconds, ClipSet *clips, std::string *error)
{
    clips->folder = folder;
    mkdir(folder.c_str(), 0755);
    FolderLock lock(folder);
    // Only the elementary clips the recordings are made of.
    std::vector<Job> needed;
    for (Job &job : ElementaryJobs(*clips, SecondsText(seconds))) {
        if (job.path == clips->Path(VideoKind::H264) || job.path == clips->Path(VideoKind::Mjpeg) ||
            job.path == clips->Path(AudioKind::Alaw) || job.path == clips->Path(AudioKind::Aac))
            needed.push_back(std::move(job));
    }
    // The AVI jobs read these clips, so they must be finished first.
    if (!RunJobs(needed, error))
        return false;
    // Stream copies: -r 25 gives one AVI tick per frame, as the recorder writes.
    const std::vector<std::string> h264 = {"-fflags", "+genpts", "-framerate", "25", "-f", "h264", "-i",
                                           clips->Path(VideoKind::H264)};
    // Input options have to precede the output options. The video is input 0 and the audio input
    // 1, and the order of the two maps makes video the first AVI stream.
    auto withAudio = [&](const std::vector<std::string> &audioInput) {
        std::vector<std::string> args = h264;
        args.insert(args.end(), audioInput.begin(), audioInput.end());
        args.insert(args.end(), {"-map", "0:v", "-map", "1:a", "-c", "copy", "-r", "25", "-f", "avi"});
        return args;
    };
    const std::vector<Job> avis = {
        {clips->Path(RecordingKind::H264Alaw),
         withAudio({"-f", "alaw", "-ar", "8000", "-ac", "1", "-i", clips->Path(AudioKind::Alaw)})},
        {clips->Path(RecordingKind::H264Aac), withAudio({"-f", "aac", "-i", clips->Path(AudioKind::Aac)})},
        {clips->Path(RecordingKind::Mjpeg),
         {"-framerate", "25", "-f", "mjpeg", "-i", clips->Path(VideoKind::Mjpeg), "-c", "copy", "-r", "25", "-f",
          "avi"}},
    };
    return RunJobs(avis, error);
}

} // namespace peerclips
