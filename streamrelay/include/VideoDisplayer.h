// Optional display of a relayed camera's decoded pictures. The server has no
// windows: what stands for a window's device context is a CDisplaySink that
// the caller provides (a preview widget, a test, a frame grabber).
#ifndef STREAMRELAY_VIDEO_DISPLAYER_H
#define STREAMRELAY_VIDEO_DISPLAYER_H

#include <mutex>

#include "DisplaySink.h"
#include "StreamrelayExport.h"

namespace streamrelay {

class STREAMRELAY_API CVideoDisplayer {
public:
    CVideoDisplayer();
    ~CVideoDisplayer();
    CVideoDisplayer(const CVideoDisplayer&) = delete;
    CVideoDisplayer& operator=(const CVideoDisplayer&) = delete;

    // pDC is the CDisplaySink to draw into (NULL: started, draws nothing);
    // the sink's Begin is called with the source size. Stops a running
    // display first; 0.
    int Start(void* pDC, int nDstWidth, int nDstHeight, int nSrcWidth, int nSrcHeight);
    // Draws a picture of the source size into the sink, scaled to the
    // destination less 4 pixels in width and 3 in height; -1 when not started
    // or when the picture is not of the source size.
    int DisplayVideoBuffer(unsigned char* pBits, int nWidth, int nHeight);
    // Ends the sink's display; -1 when not started. No picture is drawn once
    // it has returned.
    int Stop();

    int m_bStarted;
    int m_nDstWidth, m_nDstHeight;
    int m_nSrcWidth, m_nSrcHeight;
    void* m_pDC;

private:
    int m_bDrawing;       // the sink accepted Begin
    std::mutex m_Mutex;   // Start and Stop against the decoder thread's draws
};

} // namespace streamrelay

#endif
