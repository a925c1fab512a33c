// Framing of the cameras' HTTP frame stream: 88-byte headers, each followed by
// its payload (one compressed video frame or one audio block). Pure: no thread,
// no socket; the engine reads the connection into an HttpFrameBuffer and takes
// frames out of it.
//
// Header (little-endian): 0 magic 33 22 11 00, 4 version, 8..47 not read,
// 48 frame type (1 video, else audio), 52 payload size, 56 video codec (3 H.265,
// else H.264), 60 not-key (video: 0 = key frame), 64 width, 68 height, 72 audio
// type (-1 none, 1 AAC, 2 G.711 mu-law, 3 A-law, others mu-law), 76 audio
// sample rate, 80 timestamp (int64).
//
// A frame ends only where the next header begins exactly 88 + size bytes after
// its own, so a payload may hold the magic bytes; the last frame is known only
// once the next header has come. Each header is checked when it is first found
// (CheckHttpFrameHeader); a bad one is skipped and framing resumes at the next
// magic.
#pragma once

#include <cstdint>
#include <vector>

constexpr int kHttpFrameHeaderSize = 88;
constexpr int kHttpBufferSize = 2000000;
constexpr int kHttpReadSize = 2000;
// The largest payload: the frame and the next header's magic fit the buffer.
constexpr int kHttpMaxPayload = kHttpBufferSize - kHttpFrameHeaderSize - 4;
// Width and height of a picture, at most.
constexpr int kHttpMaxPictureSide = 8192;

enum HttpFrameResult {
    HTTP_FRAME_OK = 0,
    HTTP_FRAME_FAILED = -1,     // the next header is not where the size says: more data will not help
    HTTP_DATA_NO_ENOUGH = 2,
    HTTP_DATA_ERROR = 3,        // a bad header was skipped
};

struct HttpFrameHeader {
    int32_t ver = 0;
    int32_t frameType = 0;
    int32_t size = 0;
    int32_t videoCodec = 0;
    int32_t notKey = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t audioType = -1;
    int32_t audioSampleRate = 0;
    int64_t timestamp = 0;
};

enum class HttpHeaderFault { None, Size, Picture, Rate };

// Reads the 88 bytes at bytes (which must hold them) field by field.
void DecodeHttpFrameHeader(const uint8_t *bytes, HttpFrameHeader *header);
// Size 0 to kHttpMaxPayload; a video frame 1 to kHttpMaxPictureSide wide and
// high, an audio block 0 to kHttpMaxPictureSide; with audio (type other than
// -1) a known sample rate (8000 to 96000 Hz in the usual steps).
HttpHeaderFault CheckHttpFrameHeader(const HttpFrameHeader &header);
const char *HttpHeaderFaultText(HttpHeaderFault fault);

// The first position where 33 22 11 00 starts, or NULL (also for fewer than 4 bytes).
const uint8_t *FindFrameMagic(const uint8_t *bytes, int length);
// The first whole header in bytes that passes the check: 0 with it decoded, -1
// when there is none.
int ReadFirstFrameHeader(const uint8_t *bytes, int length, HttpFrameHeader *header);

// Where the parser's lines go (the engine's debug output). verbose adds the
// lines of a frame whose payload held the magic.
struct HttpParserLog {
    void (*line)(void *user, const char *text) = nullptr;
    void *user = nullptr;
    bool verbose = false;
};

// Framing state over one buffer; positions are offsets into the buffer.
struct HttpParseState {
    HttpFrameHeader header;
    int integrity = 0;          // 0: no frame begun; 2: the frame at start is not complete yet
    int start = -1;             // the current frame's header
    int offset = 0;             // where the search for a magic resumes
    bool headerChecked = false; // the header at start was read and passed
    bool failed = false;        // the frame at start can never complete
};

// One framing step over buffer[0, held). HTTP_FRAME_OK: the frame is
// buffer[state->start, state->start + 88 + header.size) and its payload follows
// the header. HTTP_DATA_ERROR: the header at the former start was bad and is
// skipped (logged with the HTTP_DATA_ERROR lines); call again. Otherwise more
// bytes are needed (HTTP_FRAME_FAILED: they will not complete this frame).
int http_read_frame(const uint8_t *buffer, int held, HttpParseState *state, const HttpParserLog *log);

struct HttpFrame {
    HttpFrameHeader header;
    const uint8_t *payload = nullptr;   // valid until the next call on the buffer
    int size = 0;
};

// The engine's receive buffer of kHttpBufferSize bytes: reads go in at the
// end, frames come out at the front. One reader thread at a time.
class HttpFrameBuffer {
public:
    explicit HttpFrameBuffer(const HttpParserLog &log = HttpParserLog());

    uint8_t *Space() { return bytes_.data() + held_; }
    int SpaceLeft() const { return kHttpBufferSize - held_; }
    // n bytes were read into Space().
    void Commit(int n);
    // Drops everything held, as for a new connection.
    void Clear();
    const uint8_t *Data() const { return bytes_.data(); }
    int Held() const { return held_; }
    // A further read of kHttpReadSize bytes would not fit: the stream cannot go on.
    bool Full() const { return held_ + kHttpReadSize > kHttpBufferSize; }

    // The next complete frame (HTTP_FRAME_OK), skipping bad headers; else
    // HTTP_DATA_NO_ENOUGH or HTTP_FRAME_FAILED: read more (unless Full()). The
    // bytes of the frame handed out go at the next call.
    int Next(HttpFrame *frame);

private:
    std::vector<uint8_t> bytes_;
    int held_ = 0;
    int consumed_ = 0;           // bytes of the frame handed out last
    HttpParseState state_;
    HttpParserLog log_;
};
