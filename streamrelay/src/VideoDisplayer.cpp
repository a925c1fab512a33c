#include "VideoDisplayer.h"

CVideoDisplayer::CVideoDisplayer()
    : m_bStarted(0), m_nDstWidth(0), m_nDstHeight(0), m_nSrcWidth(0), m_nSrcHeight(0), m_pDC(nullptr)
{
}

CVideoDisplayer::~CVideoDisplayer()
{
    Stop();
}

int CVideoDisplayer::Start(void* pDC, int nDstWidth, int nDstHeight, int nSrcWidth, int nSrcHeight)
{
    Stop();
    m_pDC = pDC;
    m_nDstWidth = nDstWidth;
    m_nDstHeight = nDstHeight;
    m_nSrcWidth = nSrcWidth;
    m_nSrcHeight = nSrcHeight;
    m_bStarted = 1;
    return 0;
}

int CVideoDisplayer::DisplayVideoBuffer(unsigned char*, int, int)
{
    return m_bStarted ? 0 : -1;
}

int CVideoDisplayer::Stop()
{
    if (!m_bStarted)
        return -1;
    m_bStarted = 0;
    m_pDC = nullptr;
    return 0;
}
