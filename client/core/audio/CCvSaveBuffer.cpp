/*
 * Moves bytes through a fixed ring in which writer and reader each advance their own index. Write
 * does not look at the reader and overwrites what is there; Read first checks its distance to the
 * writer and jumps if it is out of bounds. m_bLap makes the two indices comparable after the
 * writer has wrapped. Init keeps the indices, so a fresh start takes a Clear.
 */
#include "CCvSaveBuffer.h"

#include <stdlib.h>
#include <string.h>

#include "cv_common.h"

CCvSaveBuffer::~CCvSaveBuffer() { free(m_pBuffer); }

int CCvSaveBuffer::Init(int size)
{
    if (size < 1)
        return -1;
    // Allocated before the old buffer is freed, so a failure leaves the ring as it was.
    uint8_t *b = static_cast<uint8_t *>(calloc((size_t)size, 1));
    if (!b)
        return -1;
    std::lock_guard<std::mutex> lock(m_Mutex);
    free(m_pBuffer);
    m_pBuffer = b;
    m_nSize = size;
    // The indices belong to the owner, but they must point into this buffer.
    if (m_nReadIndex >= size)
        m_nReadIndex = 0;
    if (m_nWriteIndex >= size)
        m_nWriteIndex = 0;
    return 0;
}

int CCvSaveBuffer::Write(const void *data, int n)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_pBuffer || !data || n <= 0)
        return 0;
    const uint8_t *src = static_cast<const uint8_t *>(data);
    // With a ring of 5120, 6000 bytes written at index 0 skip the first 880: the index moves to
    // 880 and the last 5120 bytes go in from there, ending at 880 again.
    if (n > m_nSize) {
        // The older bytes would be overwritten in this same write anyway.
        m_nWriteIndex = (int)(((long long)m_nWriteIndex + (n - m_nSize)) % m_nSize);
        m_bLap = 1;
        src += n - m_nSize;
        n = m_nSize;
    }
    // A write that ends exactly at the end also takes this branch, so the index becomes 0 and
    // stays below m_nSize.
    if (m_nWriteIndex + n >= m_nSize) {
        int first = m_nSize - m_nWriteIndex;
        memcpy(m_pBuffer + m_nWriteIndex, src, (size_t)first);
        memcpy(m_pBuffer, src + first, (size_t)(n - first));
        m_nWriteIndex = n - first;
        m_bLap = 1;
    } else {
        memcpy(m_pBuffer + m_nWriteIndex, src, (size_t)n);
        m_nWriteIndex += n;
    }
    return 0;
}

int CCvSaveBuffer::Read(void *destination, int n)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_pBuffer || !destination || n <= 0)
        return 0;
    uint8_t *dst = static_cast<uint8_t *>(destination);
    if (n > m_nSize) {
        memset(dst, 0, (size_t)n);
        return -1;
    }
    // The writer's position on the reader's scale: one ring length is added while the writer is a
    // lap ahead.
    int w = m_nWriteIndex + m_nSize * m_bLap;
    if (m_nReadIndex + n > w) {
        if (m_bDebug)
            cv_debug_print("read Index:%d    write index:%d  loop:%d\n", m_nReadIndex, m_nWriteIndex, m_bLap);
        // The reader wants more than was written. In a ring of 5120 with the writer at 3200, the
        // reader at 2880 and n 640, 3520 is past 3200, so it goes back to 3200 - 2560 = 640.
        m_nReadIndex = w - m_nSize / 2;
        if (m_nReadIndex < 0) {
            m_nReadIndex += m_nSize;
            m_bLap = 0;
        }
    } else if (m_nReadIndex + m_nSize < w) {
        if (m_bDebug)
            cv_debug_print("read Index:%d    write index:%d  loop:%d \n", m_nReadIndex, m_nWriteIndex, m_bLap);
        // The writer has overtaken the reader. Writer at 3840 with the lap set is 8960; a reader
        // at 640 is more than 5120 behind, so it moves to 6400, which wraps to 1280 in the
        // writer's own lap, and the flag is cleared.
        m_nReadIndex = w - m_nSize / 2;
        if (m_nReadIndex >= m_nSize) {
            m_nReadIndex -= m_nSize;
            m_bLap = 0;
        }
    }
    // A reader sent back past the end would index outside the buffer.
    if (m_nReadIndex >= m_nSize) {
        m_nReadIndex -= m_nSize;
        m_bLap = 0;
    }
    if (m_nReadIndex + n < m_nSize) {
        memcpy(dst, m_pBuffer + m_nReadIndex, (size_t)n);
        if (m_bZeroAfterRead)
            memset(m_pBuffer + m_nReadIndex, 0, (size_t)n);
        m_nReadIndex += n;
    } else {
        int first = m_nSize - m_nReadIndex;
        memcpy(dst, m_pBuffer + m_nReadIndex, (size_t)first);
        memcpy(dst + first, m_pBuffer, (size_t)(n - first));
        if (m_bZeroAfterRead) {
            memset(m_pBuffer + m_nReadIndex, 0, (size_t)first);
            memset(m_pBuffer, 0, (size_t)(n - first));
        }
        m_nReadIndex = n - first;
        m_bLap = 0;
    }
    return 0;
}

int CCvSaveBuffer::ReadBehindWriter(int distance, void *destination, int n)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!destination || n <= 0)
        return 0;
    uint8_t *dst = static_cast<uint8_t *>(destination);
    // A distance of at least n keeps the span from running past the write index into the oldest
    // bytes.
    if (!m_pBuffer || distance < n || distance > m_nSize) {
        memset(dst, 0, (size_t)n);
        return -1;
    }
    // In a ring of 5120 with the writer at 320, distance 640 gives start 4800: 320 bytes come from
    // the end and, for n 640, 320 from the beginning.
    int start = (m_nWriteIndex - distance + m_nSize) % m_nSize;
    int first = n < m_nSize - start ? n : m_nSize - start;
    memcpy(dst, m_pBuffer + start, (size_t)first);
    memcpy(dst + first, m_pBuffer, (size_t)(n - first));
    return 0;
}

void CCvSaveBuffer::Clear()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_nReadIndex = 0;
    m_nWriteIndex = 0;
    m_bLap = 0;
    if (m_pBuffer)
        memset(m_pBuffer, 0, (size_t)m_nSize);
}

void CCvSaveBuffer::SetZeroAfterRead(bool on)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_bZeroAfterRead = on;
}

void CCvSaveBuffer::SetDebug(bool on)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_bDebug = on;
}

int CCvSaveBuffer::Size() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_nSize;
}

void CCvSaveBuffer::State(int *readIndex, int *writeIndex, int *lap) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    *readIndex = m_nReadIndex;
    *writeIndex = m_nWriteIndex;
    *lap = m_bLap;
}
