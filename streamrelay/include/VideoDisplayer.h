// Optional window display of a relayed camera. The server runs headless, so
// it keeps the sizes only; drawing is the client's business.
#ifndef STREAMRELAY_VIDEO_DISPLAYER_H
#define STREAMRELAY_VIDEO_DISPLAYER_H

class CVideoDisplayer {
public:
    CVideoDisplayer();
    ~CVideoDisplayer();
    int Start(void* pDC, int nDstWidth, int nDstHeight, int nSrcWidth, int nSrcHeight);
    // -1 when not started.
    int DisplayVideoBuffer(unsigned char* pBits, int nWidth, int nHeight);
    int Stop();

    int m_bStarted;
    int m_nDstWidth, m_nDstHeight;
    int m_nSrcWidth, m_nSrcHeight;
    void* m_pDC;
};

#endif
