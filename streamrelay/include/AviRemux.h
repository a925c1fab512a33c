// Finishing a recording that was never closed (the server was killed while the
// recorder wrote it): every packet that can still be read is copied into a new,
// finished AVI file, without decoding.
#ifndef STREAMRELAY_AVI_REMUX_H
#define STREAMRELAY_AVI_REMUX_H

#include "StreamrelayExport.h"

namespace streamrelay {

// Copies the video and audio packets of pIn into the AVI file pOut. The length
// in seconds of the video stream (or the first stream copied), rounded; -1 when
// nothing could be read or written (pOut may then be left partly written).
// Called from the server's camera module at start-up, on its own thread.
STREAMRELAY_API int RemuxUnfinishedAvi(const char* pIn, const char* pOut);

} // namespace streamrelay

#endif
