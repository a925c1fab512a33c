// The records the ONVIF client fills and takes. Texts are zero-terminated
// UTF-8, cut to their field; numbers are plain values. Every record may be
// zero-filled by the caller before a call: the calls set every field they own.
#ifndef ONVIFCORE_ONVIF_RECORDS_H
#define ONVIFCORE_ONVIF_RECORDS_H

#define ONVIFCORE_API __attribute__((visibility("default")))

namespace onvifcore {

const int kUrlSize = 256;
const int kTokenSize = 128;        // the camera's tokens hold at most 64 characters

// The service addresses of a camera (CDeviceMgr::GetAllCapability). An empty
// text: the camera offers no such service.
struct Qm_Namespace {
    char szMediaUrl[kUrlSize];
    char szImagingUrl[kUrlSize];
    char szPtzUrl[kUrlSize];
    char szDeviceUrl[kUrlSize];    // as the camera states it
    char szEventsUrl[kUrlSize];
};

// CDeviceMgr::GetDeviceInfo; the model comes first.
struct Qm_DeviceInfo {
    char szModel[256];
    char szManufacturer[256];
    char szFirmwareVersion[256];
    char szSerialNumber[256];
    char szHardwareId[256];
};

// CDeviceMgr::GetNetwork / SetNetwork. Dotted IPv4 texts.
struct Network {
    char szAddress[64];
    char szMask[64];               // "255.255.255.0"; the camera speaks prefix lengths
    char szGateway[64];
    char szDns[64];                // read by GetNetwork; SetNetwork leaves the camera's DNS alone
    int nHttpPort;                 // the camera's HTTP port (GetNetworkProtocols), 0 when unknown
};

// Video encodings as they cross records and tables.
enum {
    ONVIF_ENCODING_JPEG = 0,
    ONVIF_ENCODING_MPEG4 = 1,
    ONVIF_ENCODING_H264 = 2,
    ONVIF_ENCODING_H265 = 3,
};

// One media profile (CMedia::LoadMediaInfo), or the encoder settings to set
// (CMedia::SetVideoEncoder reads szToken and the five numbers).
struct Media {
    int nEncoding;                 // ONVIF_ENCODING_*
    int nWidth;
    int nHeight;
    int nBitrate;                  // kbit/s
    int nFrameRate;                // frames per second
    char szToken[kTokenSize];      // the profile's video encoder configuration
    char szProfileToken[kTokenSize];
    char szSourceToken[kTokenSize]; // the profile's video source
    char szName[kTokenSize];       // the profile's name
};

// CImage::GetImageOption: szToken (the video source) goes in, the ranges come out.
struct ImagingOption {
    char szToken[kTokenSize];
    float fBrightnessMin, fBrightnessMax;
    float fSaturationMin, fSaturationMax;
    float fContrastMin, fContrastMax;
    float fSharpnessMin, fSharpnessMax;
};

// CImage::GetImageInfo / SetImageInfo, in the camera's own units.
struct ImagingInfo {
    char szToken[kTokenSize];
    float fBrightness;
    float fSaturation;
    float fContrast;
    float fSharpness;
};

// CImage::GetFocusOption: the range of a continuous focus move's speed.
struct FocusOption {
    char szToken[kTokenSize];
    float fSpeedMin;
    float fSpeedMax;
};

// CImage::FocusMove: a continuous focus move; a negative speed focuses near.
struct FocusMoveInfo {
    char szToken[kTokenSize];
    float fSpeed;
};

// One preset (CPtzMgr::GetPtzPresets). nToken is the preset's number: the
// camera's token read as a decimal number, or a number given to it here.
struct PresetInfo {
    int nToken;                    // -1 unused
    char szName[256];
};

// One preset tour (CPtzMgr::GetPresetTours). nToken is the tour's number N
// when its name is "Tour_N", else its token read as decimal, else -1.
struct PresetTourInfo {
    char szName[128];
    int nToken;
    unsigned char bUsable;         // 1: the tour exists on the camera
    unsigned char bRunning;        // 1: the camera is touring it now
};

// One point of a tour: preset number, speed (the camera gets a tenth of it,
// at most 1.0, the top of its speed range), time at the preset in seconds.
struct TourInfo {
    int nPreset;
    int nSpeed;
    int nTime;
};

} // namespace onvifcore

#endif
