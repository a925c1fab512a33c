// libFuzzer target: the HTTP frame parser over any byte stream, read in pieces
// of a size the first byte picks. Every frame it hands out must pass the header
// checks, lie inside the buffer and be followed by the next header's magic.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "HttpFrameParser.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t chunk = data[0] == 0 ? size_t(kHttpReadSize) : data[0];
    const uint8_t *stream = data + 1;
    const size_t length = size - 1;

    static HttpFrameBuffer buffer;   // one for every input: its 2 MB are not cleared each time
    buffer.Clear();
    size_t fed = 0;
    for (int steps = 0; steps < 100000; steps++) {
        HttpFrame f;
        int r = buffer.Next(&f);
        if (r == HTTP_FRAME_OK) {
            Check(CheckHttpFrameHeader(f.header) == HttpHeaderFault::None);
            Check(f.size == f.header.size);
            Check(f.payload >= buffer.Data() + kHttpFrameHeaderSize);
            Check(f.payload + f.size + 4 <= buffer.Data() + buffer.Held());
            Check(FindFrameMagic(f.payload + f.size, 4) == f.payload + f.size);
            continue;
        }
        Check(r == HTTP_DATA_NO_ENOUGH || r == HTTP_FRAME_FAILED);
        if (fed == length || buffer.Full())
            break;
        size_t n = chunk;
        if (n > length - fed)
            n = length - fed;
        memcpy(buffer.Space(), stream + fed, n);
        buffer.Commit(int(n));
        fed += n;
    }

    HttpFrameHeader h;
    if (ReadFirstFrameHeader(stream, int(length), &h) == 0)
        Check(CheckHttpFrameHeader(h) == HttpHeaderFault::None);
    const uint8_t *m = FindFrameMagic(stream, int(length));
    Check(m == nullptr || (m >= stream && m + 4 <= stream + length));
    return 0;
}
