/*
 * Cuts a received byte stream into frames, each a magic, a fixed-size header and a payload.
 * HttpFrameBuffer owns the bytes and the parse state: Commit counts newly received bytes, and Next
 * runs http_read_frame over them, which picks up where the last call stopped. A frame is handed
 * out only once the next frame's magic is seen right behind its payload, so the newest frame waits
 * for its successor. The bytes of a delivered frame are dropped at the following Next.
 */
#include "HttpFrameParser.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

const uint8_t kMagic[4] = {0x33, 0x22, 0x11, 0x00};

int32_t I32(const uint8_t *p)
{
    // Little-endian, whatever the host's order: 10 27 00 00 reads as 10000. The bytes are widened
    // to unsigned first so that a high top byte does not shift into a sign bit.
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

bool KnownRate(int32_t rate)
{
    static const int32_t rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 64000, 88200, 96000};
    for (int32_t r : rates) {
        if (r == rate)
            return true;
    }
    return false;
}

bool MagicAt(const uint8_t *p)
{
    return memcmp(p, kMagic, 4) == 0;
}

void Line(const HttpParserLog *log, const char *format, ...) __attribute__((format(printf, 2, 3)));

void Line(const HttpParserLog *log, const char *format, ...)
{
    if (log == nullptr || log->line == nullptr)
        return;
    char text[512];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    log->line(log->user, text);
}

// The lines of a frame whose payload held the magic, in the field order of the
// resolution's first line.
void PayloadMagicLines(const HttpParserLog *log, const HttpParseState &s, int end, int held)
{
    const char *fields = "sizeof:%d, header.size:%d,allreadsize:%d\xef\xbc\x8cintegrity:%d\xef\xbc\x8cstarbuffer:%d,"
                         "endbuffer:%d,len:%d,buf:%d \n";
    char format[256];
    snprintf(format, sizeof format, "[enter http_find_right_endbuffer]%s", fields);
    Line(log, format, kHttpFrameHeaderSize, s.header.size, end - s.start, s.integrity, s.start, end, held, 0);
    snprintf(format, sizeof format, "[http_find_right_endbuffer return HTTP_FRAME_OK]%s", fields);
    Line(log, format, kHttpFrameHeaderSize, s.header.size, end - s.start, 0, s.start, end, held, 0);
}

} // namespace

void DecodeHttpFrameHeader(const uint8_t *b, HttpFrameHeader *h)
{
    h->ver = I32(b + 4);
    h->frameType = I32(b + 48);
    h->size = I32(b + 52);
    h->videoCodec = I32(b + 56);
    h->notKey = I32(b + 60);
    h->width = I32(b + 64);
    h->height = I32(b + 68);
    h->audioType = I32(b + 72);
    h->audioSampleRate = I32(b + 76);
    // The low half passes through uint32_t; sign extension of a negative value would otherwise
    // overwrite the high half with ones.
    h->timestamp = int64_t(uint64_t(uint32_t(I32(b + 80))) | uint64_t(uint32_t(I32(b + 84))) << 32);
}

HttpHeaderFault CheckHttpFrameHeader(const HttpFrameHeader &h)
{
    if (h.size < 0 || h.size > kHttpMaxPayload)
        return HttpHeaderFault::Size;
    // Type 1 needs a picture of at least 1x1, while other types may carry zero for width and
    // height.
    const int least = h.frameType == 1 ? 1 : 0;
    if (h.width < least || h.width > kHttpMaxPictureSide || h.height < least || h.height > kHttpMaxPictureSide)
        return HttpHeaderFault::Picture;
    // An audioType of -1 switches the rate check off, so the rate field may then hold anything.
    if (h.audioType != -1 && !KnownRate(h.audioSampleRate))
        return HttpHeaderFault::Rate;
    return HttpHeaderFault::None;
}

const char *HttpHeaderFaultText(HttpHeaderFault fault)
{
    switch (fault) {
    case HttpHeaderFault::None: return "good";
    case HttpHeaderFault::Size: return "payload size out of range";
    case HttpHeaderFault::Picture: return "picture size out of range";
    case HttpHeaderFault::Rate: return "unknown audio sample rate";
    }
    return "?";
}

const uint8_t *FindFrameMagic(const uint8_t *bytes, int length)
{
    if (bytes == nullptr || length < 4)
        return nullptr;
    // One past the last position where four bytes still fit: with length 10 the last one tried is
    // 6.
    const uint8_t *end = bytes + length - 3;
    for (const uint8_t *p = bytes; p < end; p++) {
        p = static_cast<const uint8_t *>(memchr(p, kMagic[0], size_t(end - p)));
        if (p == nullptr)
            return nullptr;
        if (MagicAt(p))
            return p;
    }
    return nullptr;
}

// Finds the first header that passes the checks, stepping over magics whose header is bad. A
// candidate cut off by the end of the bytes ends the search with -1, and header is written only on
// success.
int ReadFirstFrameHeader(const uint8_t *bytes, int length, HttpFrameHeader *header)
{
    int from = 0;
    while (const uint8_t *m = FindFrameMagic(bytes + from, length - from)) {
        int at = int(m - bytes);
        if (length - at < kHttpFrameHeaderSize)
            return -1;
        HttpFrameHeader h;
        DecodeHttpFrameHeader(m, &h);
        if (CheckHttpFrameHeader(h) == HttpHeaderFault::None) {
            *header = h;
            return 0;
        }
        from = at + 4;
    }
    return -1;
}

int http_read_frame(const uint8_t *buffer, int held, HttpParseState *s, const HttpParserLog *log)
{
    // integrity 2 with a valid start means a magic was already located, so a call after more bytes
    // arrived skips the search.
    if (s->integrity != 2 || s->start < 0) {
        const uint8_t *m = FindFrameMagic(buffer + s->offset, held - s->offset);
        if (m == nullptr) {
            // The last 3 bytes are searched again: a magic may be split between reads.
            if (held - 3 > s->offset)
                s->offset = held - 3;
            return HTTP_DATA_NO_ENOUGH;
        }
        s->start = int(m - buffer);
        s->offset = s->start;
        s->integrity = 2;
        s->headerChecked = false;
        s->failed = false;
    }
    if (!s->headerChecked) {
        if (held - s->start < kHttpFrameHeaderSize)
            return HTTP_DATA_NO_ENOUGH;
        DecodeHttpFrameHeader(buffer + s->start, &s->header);
        HttpHeaderFault fault = CheckHttpFrameHeader(s->header);
        if (fault != HttpHeaderFault::None) {
            Line(log, "ret =http_read_frame= HTTP_DATA_ERRORret1 == HTTP_DATA_ERROR \n");
            Line(log, "HTTP frame header at %d skipped: %s (type %d, size %d, %dx%d, audio %d at %d Hz)", s->start,
                 HttpHeaderFaultText(fault), s->header.frameType, s->header.size, s->header.width, s->header.height,
                 s->header.audioType, s->header.audioSampleRate);
            // Searching resumes just behind the rejected magic, at 104 for a start of 100, so the
            // same header cannot be found again.
            s->offset = s->start + 4;
            s->start = -1;
            s->integrity = 0;
            return HTTP_DATA_ERROR;
        }
        s->headerChecked = true;
    }
    // The failure sticks: repeated calls give the same answer until the state is replaced, as
    // Clear does.
    if (s->failed)
        return HTTP_FRAME_FAILED;
    // Checked above: no overflow, and the next magic still fits the buffer.
    const int end = s->start + kHttpFrameHeaderSize + s->header.size;
    // The four extra bytes are the next magic: a payload of 1000 needs 1004 bytes behind its
    // header before it can be judged.
    if (held < end + 4)
        return HTTP_DATA_NO_ENOUGH;
    if (MagicAt(buffer + end)) {
        if (log && log->verbose &&
            FindFrameMagic(buffer + s->start + kHttpFrameHeaderSize, s->header.size) != nullptr)
            PayloadMagicLines(log, *s, end, held);
        // start and header stay set for the caller. offset still points at this magic, so calling
        // again without a fresh state would find the same frame.
        s->integrity = 0;
        return HTTP_FRAME_OK;
    }
    // With no magic behind the payload yet, the frame is neither confirmed nor failed, and the
    // caller has to bring more bytes.
    if (FindFrameMagic(buffer + end, held - end) == nullptr)
        return HTTP_DATA_NO_ENOUGH;
    // A header follows, but not where this one's size says.
    s->failed = true;
    Line(log,
         "[http_find_right_endbuffer return HTTP_FRAME_FAILED]sizeof:%d, header.size:%d,allreadsize:%d\xef\xbc\x8c"
         "integrity:%d\xef\xbc\x8cstarbuffer:%d,endbuffer:%d,len:%d,buf:%d \n",
         kHttpFrameHeaderSize, s->header.size, held - s->start, s->integrity, s->start, end, held, 0);
    return HTTP_FRAME_FAILED;
}

HttpFrameBuffer::HttpFrameBuffer(const HttpParserLog &log) : bytes_(size_t(kHttpBufferSize)), log_(log) {}

void HttpFrameBuffer::Commit(int n)
{
    // A count that is not positive or exceeds the free space leaves held_ as it was.
    if (n > 0 && n <= SpaceLeft())
        held_ += n;
}

void HttpFrameBuffer::Clear()
{
    held_ = 0;
    // Must be reset along with held_, or the next call of Next would move a negative number of
    // bytes.
    consumed_ = 0;
    state_ = HttpParseState();
}

int HttpFrameBuffer::Next(HttpFrame *frame)
{
    // Dropping is put off until now because the payload pointer given out last time points into
    // bytes_. With 5000 held and 3000 consumed, 2000 bytes move to the front, and the parse state
    // restarts because its offsets no longer match.
    if (consumed_ > 0) {
        // The frame handed out and anything before its header go; the rest moves down.
        memmove(bytes_.data(), bytes_.data() + consumed_, size_t(held_ - consumed_));
        held_ -= consumed_;
        consumed_ = 0;
        state_ = HttpParseState();
    }
    for (;;) {
        int r = http_read_frame(bytes_.data(), held_, &state_, &log_);
        if (r == HTTP_DATA_ERROR) {
            Line(&log_, "ret == HTTP_DATA_ERRORret == HTTP_DATA_ERROR \n");
            // A rejected header costs only its magic; the loop goes on through the bytes already
            // held, and ends because offset grows each time.
            continue;
        }
        if (r != HTTP_FRAME_OK)
            return r;
        frame->header = state_.header;
        frame->payload = bytes_.data() + state_.start + kHttpFrameHeaderSize;
        frame->size = state_.header.size;
        // Counted from the buffer's beginning, so stray bytes before the magic are dropped with
        // the frame.
        consumed_ = state_.start + kHttpFrameHeaderSize + state_.header.size;
        return HTTP_FRAME_OK;
    }
}
