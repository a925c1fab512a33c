/*
 * Turns imaging calls into single requests: a getter sends the video source token from the
 * caller's record and has the parser write the answer into the same record, a setter builds its
 * request from its arguments and returns the session's result as it is. The constructors always
 * make a session, so the methods use it without a null check. A default-made object has an empty
 * address until the three-argument Init_Image.
 */
#include "onvifcore/CImage.h"

#include <string.h>

#include "ImagingMessages.h"
#include "SoapSession.h"

namespace onvifcore {

namespace {
// A null pointer gives an empty token. Otherwise the copy ends at the first zero or after size
// bytes: a 128-byte field without a zero gives 128 characters.
std::string Token(const char *field, size_t size)
{
    return field ? std::string(field, strnlen(field, size)) : std::string();
}
} // namespace

CImage::CImage() : m_pSession(new SoapSession("", "", ""))
{
}

CImage::CImage(const char *szUrl, const char *szUser, const char *szPassword)
    : m_pSession(new SoapSession(szUrl, szUser, szPassword))
{
}

CImage::~CImage() = default;

void CImage::SetTimeouts(int nConnectMs, int nTotalMs)
{
    m_pSession->SetTimeouts(nConnectMs, nTotalMs);
}

int CImage::Init_Image()
{
    return m_pSession->HasUrl() ? 0 : -1;
}

int CImage::Init_Image(const char *szUrl, const char *szUser, const char *szPassword)
{
    // The new session replaces the old one along with its time-outs, so SetTimeouts has to be
    // called after this, not before.
    m_pSession.reset(new SoapSession(szUrl, szUser, szPassword));
    return Init_Image();
}

int CImage::GetImageOption(ImagingOption *pOption)
{
    if (!pOption)
        return -1;
    SoapRequest request("timg", "GetOptions");
    // The token is input, so the record is not cleared first as in CDeviceMgr; when the call
    // fails, the ranges are still what the caller left there.
    BuildVideoSource(request, Token(pOption->szToken, sizeof pOption->szToken));
    SoapAnswer answer;
    if (m_pSession->Call(request, &answer) != 0)
        return -1;
    return ParseImagingOptions(answer, pOption) ? 0 : -1;
}

int CImage::GetImageInfo(ImagingInfo *pInfo)
{
    if (!pInfo)
        return -1;
    SoapRequest request("timg", "GetImagingSettings");
    BuildVideoSource(request, Token(pInfo->szToken, sizeof pInfo->szToken));
    SoapAnswer answer;
    if (m_pSession->Call(request, &answer) != 0)
        return -1;
    return ParseImagingSettings(answer, pInfo) ? 0 : -1;
}

int CImage::SetImageInfo(const ImagingInfo *pInfo)
{
    if (!pInfo)
        return -1;
    SoapRequest request("timg", "SetImagingSettings");
    BuildSetImagingSettings(request, *pInfo);
    return m_pSession->Call(request);
}

int CImage::GetFocusOption(FocusOption *pOption)
{
    if (!pOption)
        return -1;
    SoapRequest request("timg", "GetMoveOptions");
    BuildVideoSource(request, Token(pOption->szToken, sizeof pOption->szToken));
    SoapAnswer answer;
    if (m_pSession->Call(request, &answer) != 0)
        return -1;
    return ParseMoveOptions(answer, pOption) ? 0 : -1;
}

int CImage::FocusMove(const FocusMoveInfo *pMove)
{
    if (!pMove)
        return -1;
    SoapRequest request("timg", "Move");
    BuildFocusMove(request, *pMove);
    return m_pSession->Call(request);
}

int CImage::Stop(const char *szToken)
{
    SoapRequest request("timg", "Stop");
    BuildVideoSource(request, Token(szToken, 4096));
    return m_pSession->Call(request);
}

int CImage::SetFocusMode(const char *szToken, int bAuto)
{
    SoapRequest request("timg", "SetImagingSettings");
    BuildSetFocusMode(request, Token(szToken, 4096), bAuto != 0);
    return m_pSession->Call(request);
}

} // namespace onvifcore
