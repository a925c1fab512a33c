/*
 * Keeps the camera's profile list next to the session and answers counts and copies from it.
 * m_bLoaded says whether that list is current: a successful load sets it, and a new address or an
 * encoder change clears it, so the next LoadMediaInfo asks the camera again. The free functions at
 * the end work out how many profiles to read and which of them is the main stream.
 */
#include "onvifcore/CMedia.h"

#include <string.h>

#include "MediaMessages.h"
#include "SoapSession.h"
#include "cv_common.h"

namespace onvifcore {

CMedia::CMedia(const char *szUrl, const char *szUser, const char *szPassword)
    : m_pSession(new SoapSession(szUrl, szUser, szPassword)), m_bLoaded(false)
{
}

CMedia::~CMedia() = default;

void CMedia::SetTimeouts(int nConnectMs, int nTotalMs)
{
    m_pSession->SetTimeouts(nConnectMs, nTotalMs);
}

int CMedia::LoadProfiles()
{
    m_Profiles.clear();
    m_bLoaded = false;
    SoapRequest request("trt", "GetProfiles");
    SoapAnswer answer;
    if (m_pSession->Call(request, &answer) != 0 || !ParseProfiles(answer, &m_Profiles))
        return -1;
    m_bLoaded = true;
    return 0;
}

int CMedia::Init_Media()
{
    return LoadProfiles();
}

void CMedia::SetIP(const char *szUrl)
{
    m_pSession->SetUrl(szUrl);
    m_Profiles.clear();
    m_bLoaded = false;
}

int CMedia::GetProfileCount() const
{
    return (int)m_Profiles.size();
}

int CMedia::GetStreamType() const
{
    return m_Profiles.empty() ? 0 : (int)m_Profiles.size() - 1;
}

int CMedia::LoadMediaInfo(Media *pMedia, int nCount)
{
    if (!pMedia || nCount <= 0)
        return -1;
    if (!m_bLoaded && LoadProfiles() != 0)
        return -1;
    // Asking for 3 with 2 profiles held copies 2 and still returns 0; the third record is left
    // untouched, so the number copied has to be taken from GetProfileCount.
    int n = nCount < (int)m_Profiles.size() ? nCount : (int)m_Profiles.size();
    for (int i = 0; i < n; i++)
        pMedia[i] = m_Profiles[i];
    return n > 0 ? 0 : -1;
}

int CMedia::GetStreamUri(const Media *pMedia, char *szUri, int nSize)
{
    if (!pMedia || !szUri || nSize <= 0)
        return -1;
    std::string profile(pMedia->szProfileToken, strnlen(pMedia->szProfileToken, sizeof pMedia->szProfileToken));
    if (profile.empty())
        return -1;
    SoapRequest request("trt", "GetStreamUri");
    BuildGetStreamUri(request, profile);
    SoapAnswer answer;
    std::string uri;
    if (m_pSession->Call(request, &answer) != 0 || !ParseStreamUri(answer, &uri))
        return -1;
    // Equal is already too long because of the closing zero: 256 bytes hold an address of at most
    // 255 characters.
    if (uri.size() >= (size_t)nSize) {
        cv_debug_print("onvif GetStreamUri: the address of profile %s is longer than %d", profile.c_str(), nSize - 1);
        return -1;
    }
    memcpy(szUri, uri.c_str(), uri.size() + 1);
    return 0;
}

int CMedia::SetVideoEncoder(const Media *pMedia)
{
    if (!pMedia)
        return -1;
    std::string token(pMedia->szToken, strnlen(pMedia->szToken, sizeof pMedia->szToken));
    if (token.empty() || !EncodingName(pMedia->nEncoding)) {
        cv_debug_print("onvif SetVideoEncoder: no configuration token or encoding %d has no form here",
                       pMedia->nEncoding);
        return -1;
    }
    SoapRequest get("trt", "GetVideoEncoderConfiguration");
    BuildGetVideoEncoderConfiguration(get, token);
    SoapAnswer current;
    if (m_pSession->Call(get, &current) != 0)
        return -1;
    SoapRequest set("trt", "SetVideoEncoderConfiguration");
    // The change is built on the configuration just read from the camera, which is why the get
    // request has to succeed first.
    if (!BuildSetVideoEncoderConfiguration(set, FindVideoEncoderConfiguration(current), *pMedia))
        return -1;
    if (m_pSession->Call(set) != 0)
        return -1;
    // The old list stays in place, so GetProfileCount and GetStreamType keep answering from it
    // until LoadMediaInfo reloads.
    m_bLoaded = false;   // the profiles changed
    return 0;
}

int ProfilesToLoad(int nStreamType)
{
    return nStreamType <= 0 ? 1 : nStreamType == 1 ? 2 : 3;
}

int LoadStreamProfiles(CMedia *pMedia, Media pProfiles[3])
{
    memset(pProfiles, 0, 3 * sizeof(Media));
    int count = ProfilesToLoad(pMedia->GetStreamType());
    // With no profiles the stream type is 0 and one profile is asked for; this cuts it to 0, and
    // so does the result. GetProfileCount does not ask the camera, so the list must have been
    // loaded before.
    if (count > pMedia->GetProfileCount())
        count = pMedia->GetProfileCount();
    return count >= 1 && pMedia->LoadMediaInfo(pProfiles, count) == 0 ? count : 0;
}

int MainStreamProfile(const Media *pProfiles, int nCount)
{
    if (nCount < 2)
        return 0;
    if (pProfiles[1].nWidth > pProfiles[0].nWidth)
        return 1;
    // At equal width the second wins only over JPEG: 1280 H.264 after 1280 JPEG gives 1, while two
    // H.264 streams of 1280 give 0.
    if (pProfiles[1].nWidth == pProfiles[0].nWidth && pProfiles[0].nEncoding == ONVIF_ENCODING_JPEG)
        return 1;
    return 0;
}

} // namespace onvifcore
