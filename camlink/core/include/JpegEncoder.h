// JPEG snapshots of decoded pictures, written on the decoder thread that
// delivers the picture. The camera library writes at quality 100, the relay at
// 50; the layouts are the engines' own.
#pragma once

namespace mediacore {

// Bottom-up BGR picture (bytesPerPixel >= 3) to a JPEG file, the rows written
// from the top of the picture down. The picture is not changed. 0, or -1 when
// the file cannot be opened or written (a partial file is removed).
int SaveJpegFromBgr(const wchar_t *file, const unsigned char *frame, int width, int height, int bytesPerPixel,
                    int quality);

// I420 picture (Y plane, then U, then V, rows packed; chroma planes of width/2 x
// height/2, also for odd sizes) to a JPEG file, encoded from the planes without
// colour conversion. Width and height at least 2. The JPEG length in bytes, or
// -1 when the file cannot be opened or written or the encoder fails (a partial
// file is removed).
int SaveJpegFromI420(const unsigned char *frame, const wchar_t *file, int width, int height, int quality);

} // namespace mediacore
