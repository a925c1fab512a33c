/*
 * Hands pictures of one fixed source size to the CDisplaySink passed as pDC. Start opens the sink
 * with Begin, DisplayVideoBuffer draws and Stop closes it with End, all under one mutex so that
 * End cannot overtake a Draw. The sink is not owned here and must live until Stop has returned.
 */
#include "VideoDisplayer.h"

namespace streamrelay {

CVideoDisplayer::CVideoDisplayer()
    : m_bStarted(0), m_nDstWidth(0), m_nDstHeight(0), m_nSrcWidth(0), m_nSrcHeight(0), m_pDC(nullptr), m_bDrawing(0)
{
}

CVideoDisplayer::~CVideoDisplayer()
{
    Stop();
}

int CVideoDisplayer::Start(void* pDC, int nDstWidth, int nDstHeight, int nSrcWidth, int nSrcHeight)
{
    // Ends any earlier sink. It locks m_Mutex itself, so it has to run before the lock below.
    Stop();
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_pDC = pDC;
    m_nDstWidth = nDstWidth;
    m_nDstHeight = nDstHeight;
    m_nSrcWidth = nSrcWidth;
    m_nSrcHeight = nSrcHeight;
    CDisplaySink* sink = static_cast<CDisplaySink*>(pDC);
    // With a null sink or a refused Begin the displayer still counts as started: pictures are
    // accepted but not drawn, and Stop skips End.
    m_bDrawing = sink && sink->Begin(nSrcWidth, nSrcHeight) ? 1 : 0;
    m_bStarted = 1;
    return 0;
}

int CVideoDisplayer::DisplayVideoBuffer(unsigned char* pBits, int nWidth, int nHeight)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_bStarted)
        return -1;
    // The sink reads a picture of the source size: a picture of another size
    // (the camera changed resolution) would be read past its end.
    if (pBits == nullptr || nWidth != m_nSrcWidth || nHeight != m_nSrcHeight)
        return -1;
    CDisplaySink* sink = static_cast<CDisplaySink*>(m_pDC);
    // A 640x480 target is drawn as 636x477. A target at most 4 wide or 3 high draws nothing and
    // still returns 0.
    int drawWidth = m_nDstWidth - 4, drawHeight = m_nDstHeight - 3;
    if (m_bDrawing && drawWidth > 0 && drawHeight > 0)
        sink->Draw(pBits, m_nSrcWidth, m_nSrcHeight, 0, 0, drawWidth, drawHeight);
    return 0;
}

int CVideoDisplayer::Stop()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_bStarted)
        return -1;
    if (m_bDrawing)
        static_cast<CDisplaySink*>(m_pDC)->End();
    m_bDrawing = 0;
    m_bStarted = 0;
    m_pDC = nullptr;
    return 0;
}

} // namespace streamrelay
