// The camera library's snapshot writers: JPEG files of decoded frames at
// quality 100, written on the decoder thread that delivers the frame (camera
// snapshots, the file player's snapshot). The encoding is mediacore's.
#pragma once

#include "JpegEncoder.h"

namespace camlink {

constexpr int kSnapshotQuality = 100;

// Bottom-up BGR frame (bytesPerPixel >= 3; the camera passes 3) to a JPEG file.
// The frame is not changed. 0, or -1 when the file cannot be opened or written
// (a partial file is removed).
inline int SaveJpegFromBgr(const wchar_t *file, unsigned char *frame, int width, int height, int bytesPerPixel)
{
    return mediacore::SaveJpegFromBgr(file, frame, width, height, bytesPerPixel, kSnapshotQuality);
}

// I420 frame (Y plane, then U, then V, rows packed; chroma planes of width/2 x
// height/2, also for odd sizes) to a JPEG file, encoded from the planes without
// colour conversion. Width and height at least 2. The JPEG length in bytes, or
// -1 when the file cannot be opened or written or the encoder fails (a partial
// file is removed).
inline int SaveJpegFromI420(unsigned char *frame, const wchar_t *file, int width, int height)
{
    return mediacore::SaveJpegFromI420(frame, file, width, height, kSnapshotQuality);
}

} // namespace camlink
