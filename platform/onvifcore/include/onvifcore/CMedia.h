// The camera's media service: profiles, stream addresses and encoder
// settings. Made with the media service address (from
// CDeviceMgr::GetAllCapability), the user and the password. Results and
// threading as for CDeviceMgr.
#ifndef ONVIFCORE_CMEDIA_H
#define ONVIFCORE_CMEDIA_H

#include <memory>
#include <vector>

#include "onvifcore/OnvifRecords.h"

namespace onvifcore {

class SoapSession;

class ONVIFCORE_API CMedia {
public:
    CMedia(const char *szUrl, const char *szUser, const char *szPassword);
    ~CMedia();
    CMedia(const CMedia &) = delete;
    CMedia &operator=(const CMedia &) = delete;

    void SetTimeouts(int nConnectMs, int nTotalMs);

    // An authenticated GetProfiles: 0 when the camera accepted the
    // credentials and listed its profiles (kept for LoadMediaInfo).
    int Init_Media();

    // Points the object at another service address (the device service of a
    // camera whose media address does not answer). The profiles are dropped.
    void SetIP(const char *szUrl);

    // The number of profiles less one (0 with one profile or none).
    int GetStreamType() const;
    int GetProfileCount() const;

    // Copies the first nCount profiles into pMedia (asks the camera when
    // Init_Media has not). 0 when at least one was copied.
    int LoadMediaInfo(Media *pMedia, int nCount);

    // GetStreamUri (RTP over RTSP) of the profile pMedia->szProfileToken into
    // szUri (nSize bytes; a longer address fails).
    int GetStreamUri(const Media *pMedia, char *szUri, int nSize);

    // Changes the encoder configuration pMedia->szToken: encoding, width,
    // height, frame rate and bit rate; the camera keeps it. H.265 has no form
    // in this service (-1).
    int SetVideoEncoder(const Media *pMedia);

private:
    int LoadProfiles();

    std::unique_ptr<SoapSession> m_pSession;
    std::vector<Media> m_Profiles;
    bool m_bLoaded;
};

// How many profiles to read for GetStreamType's answer: one, two, or three at most.
ONVIFCORE_API int ProfilesToLoad(int nStreamType);
// That many profiles (no more than the camera has) into pProfiles; their
// number, 0 when none could be read.
ONVIFCORE_API int LoadStreamProfiles(CMedia *pMedia, Media pProfiles[3]);
// The main stream among the first two profiles: 1 when the second is wider,
// or as wide while the first is JPEG; else 0 (also with one profile).
ONVIFCORE_API int MainStreamProfile(const Media *pProfiles, int nCount);

} // namespace onvifcore

#endif
