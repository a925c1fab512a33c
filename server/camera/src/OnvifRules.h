// The rules of the ONVIF camera information, the picture controls and the
// overlay text, without camera, database or clock: which profile is the main
// stream, the percentages of the picture settings, the overlay reply and its
// encoding. Table tests drive them.
#ifndef SERVERCAMERA_ONVIF_RULES_H
#define SERVERCAMERA_ONVIF_RULES_H

#include <stddef.h>

#include <string>

#include "onvifcore.h"

namespace camera {

// "http://%s:%d/onvif/device_service"; "" when the address is not a host name
// or dotted address, the port not 1 to 65535, or the URL longer than 255.
std::string OnvifServiceUrl(const char *ip, int port);

// GetStreamType's answer (profiles less one) as the number of profiles read:
// one, two, or three at most.
int ProfilesToLoad(int streamType);

// The main stream of the URL resolution among the first two profiles: profile
// 1 when it is wider, or as wide while profile 0 is JPEG; else 0.
int UrlMainProfile(const Media *profiles, int count);
// The main stream of the information rows: profile 1 when it is wider, else 0.
int InfoMainProfile(const Media *profiles, int count);

// A picture setting's range in the camera's units.
struct PictureRange {
    double min = 0;
    double max = 100;
};

// The range a percentage is read and set on: the camera's when it gave one
// the formula can use (max - 1 above min), else the stored bounds where they
// are 0 or more (0 to 100 for the others) when those can be used, else 0 to
// 100. Many cameras report 0 to 1, which the formula cannot use.
PictureRange UsablePictureRange(bool cameraGave, double cameraMin, double cameraMax, int storedMin, int storedMax);

// (value - min) x 100 / (max - 1 - min), cut to an integer, within 0..100.
int PictureToPercent(double value, const PictureRange &range);
// min + (max - 1 - min) x percent / 100, the percentage taken into 0..100.
double PercentToPicture(int percent, const PictureRange &range);

// The maker's camera series: the model reads "RE-Z%d" with a number above 0.
bool IsMakerSeries(const char *model);
// Its models ending in "A" or "B" speak the older overlay keys.
bool UsesOlderOverlayKeys(const char *model);

// The overlay values in the order the camera is asked for them.
struct OverlayValues {
    int titleEnable = 0;
    int titlePos = 0;
    int timeEnable = 0;
    int timeType = 0;
    int timePos = 0;
    std::string titleText;     // at most 255 bytes
};
// Six values, each the text after the next "=" up to its line's end, in the
// order title enable, title position, time enable, time type, time position,
// title text; the numbers must read as numbers. false (out untouched) unless
// all six are there.
bool ParseOverlayReply(const std::string &reply, OverlayValues *out);

// Percent-encodes an overlay text as the camera SDK does: ! @ $ * ( ) : / ; '
// . stay, every other byte (letters too) becomes "%" and two upper-case hex
// digits, so &, #, =, ? and + cannot end the value. 1, or 0 (out empty) when the result
// does not fit outSize - 1 characters.
int UrlEncodeText(const char *text, char *out, size_t outSize);

// "%d*%d" with both above 0.
bool ParseResolution(const char *text, int *width, int *height);

} // namespace camera

#endif
