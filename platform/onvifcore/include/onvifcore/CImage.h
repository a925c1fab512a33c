// The camera's imaging service: picture settings and their ranges, focus.
// Made with the imaging service address (from CDeviceMgr::GetAllCapability),
// the user and the password, or empty and given them by Init_Image. Every call
// names the video source by its token. Results and threading as for
// CDeviceMgr.
#ifndef ONVIFCORE_CIMAGE_H
#define ONVIFCORE_CIMAGE_H

#include <memory>

#include "onvifcore/OnvifRecords.h"

namespace onvifcore {

class SoapSession;

class ONVIFCORE_API CImage {
public:
    CImage();
    CImage(const char *szUrl, const char *szUser, const char *szPassword);
    ~CImage();
    CImage(const CImage &) = delete;
    CImage &operator=(const CImage &) = delete;

    void SetTimeouts(int nConnectMs, int nTotalMs);

    // Nothing is sent: 0 when the object has a service address, -1 when it
    // has none (a camera without imaging service).
    int Init_Image();
    int Init_Image(const char *szUrl, const char *szUser, const char *szPassword);

    // GetOptions: the ranges of brightness, saturation, contrast, sharpness.
    // -1 when the camera gives none of them.
    int GetImageOption(ImagingOption *pOption);
    // GetImagingSettings: the current four values.
    int GetImageInfo(ImagingInfo *pInfo);
    // SetImagingSettings with the four values; the camera keeps them.
    int SetImageInfo(const ImagingInfo *pInfo);

    // GetMoveOptions: the speed range of a continuous focus move.
    int GetFocusOption(FocusOption *pOption);
    // Move: a continuous focus move at pMove->fSpeed.
    int FocusMove(const FocusMoveInfo *pMove);
    // Stop: ends a focus move.
    int Stop(const char *szToken);
    // SetImagingSettings with the focus mode only: 1 automatic, 0 manual.
    int SetFocusMode(const char *szToken, int bAuto);

private:
    std::unique_ptr<SoapSession> m_pSession;
};

} // namespace onvifcore

#endif
