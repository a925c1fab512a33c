// A byte ring between a producer and a consumer whose clocks drift. A reader
// that runs into its writer, or falls a whole ring behind it, jumps to half a
// ring behind the writer; with zero-after-read on, bytes handed out are
// zeroed, so a reader sent back reads silence instead of old sound.
//
// Any thread may call any method; each call runs whole under the ring's lock.
#ifndef CLIENTAUDIO_CCVSAVEBUFFER_H
#define CLIENTAUDIO_CCVSAVEBUFFER_H

#include <stdint.h>

#include <mutex>

class CCvSaveBuffer {
public:
    CCvSaveBuffer() = default;
    virtual ~CCvSaveBuffer();
    CCvSaveBuffer(const CCvSaveBuffer &) = delete;
    CCvSaveBuffer &operator=(const CCvSaveBuffer &) = delete;

    // A zeroed buffer of size bytes in place of any older one; indices and
    // lap flag stay as they are. 0, or -1 when size < 1 or it cannot be made.
    int Init(int size);
    // Copies n bytes at the write index, wrapping. Of a write longer than the
    // ring only its newest size bytes are kept. Nothing without a buffer. 0.
    int Write(const void *data, int n);
    // Copies n bytes from the read index after resynchronising (see above).
    // Nothing without a buffer. 0; -1 (destination zeroed) when n is more
    // than the ring holds.
    int Read(void *destination, int n);
    // The n bytes that start distance bytes behind the write index, wrapping,
    // without moving the reader. 0; -1 (destination zeroed) without a buffer
    // or when distance is not between n and the size.
    int ReadBehindWriter(int distance, void *destination, int n);
    // Indices, lap flag and bytes back to their start.
    void Clear();

    void SetZeroAfterRead(bool on);
    void SetDebug(bool on);
    int Size() const;
    // For tests: the indices and the lap flag.
    void State(int *readIndex, int *writeIndex, int *lap) const;

private:
    mutable std::mutex m_Mutex;        // guards everything below
    uint8_t *m_pBuffer = nullptr;
    int m_nSize = 0;
    int m_nReadIndex = 0;
    int m_nWriteIndex = 0;
    int m_bLap = 0;                    // the writer wrapped; the reader has not since
    bool m_bDebug = false;
    bool m_bZeroAfterRead = false;
};

#endif
