// JPEG snapshots of decoded frames, written on the decoder thread that
// delivers the frame (camera snapshots, the file player's snapshot).
#pragma once

// Bottom-up BGR frame (bytesPerPixel >= 3; the camera passes 3) to a JPEG file of
// quality 100. The frame is not changed. 0, or -1 when the file cannot be
// opened or written (a partial file is removed).
int SaveJpegFromBgr(const wchar_t *file, unsigned char *frame, int width, int height, int bytesPerPixel);

// I420 frame (Y plane, then U, then V, rows packed; chroma planes of width/2 x
// height/2, also for odd sizes) to a JPEG file of quality 100, encoded from the
// planes without colour conversion. Width and height at least 2.
// The JPEG length in bytes, or -1 when the file cannot be opened or written or
// the encoder fails (a partial file is removed).
int SaveJpegFromI420(unsigned char *frame, const wchar_t *file, int width, int height);
