// The relayed camera's snapshot writer: a bottom-up BGR24 picture as JPEG of
// quality 50. The encoding is mediacore's.
#include "JpegEncoder.h"
#include "Streamrelay.h"

namespace streamrelay {

namespace {
constexpr int kSnapshotQuality = 50;
}

int CStreamrelay::SaveJpegFile(const unsigned char* pPicture, const wchar_t* pPath, int nWidth, int nHeight,
                               int nBytesPerPixel)
{
    return mediacore::SaveJpegFromBgr(pPath, pPicture, nWidth, nHeight, nBytesPerPixel, kSnapshotQuality);
}

} // namespace streamrelay
