/*
 * Builds the imaging service's requests and reads its answers into plain records. The parsers run
 * a small table that pairs element names with pointers into the record, so supporting another
 * setting there means adding a row. The request builders all start with BuildVideoSource, as the
 * token has to precede the other elements. Nothing is sent from here, and no state is kept.
 */
#include "ImagingMessages.h"

#include <string.h>

namespace onvifcore {

void BuildVideoSource(SoapRequest &request, const std::string &token)
{
    request.Add(request.Operation(), "timg", "VideoSourceToken", token);
}

// If the answer has no options element, out is left unchanged; otherwise all eight limits are
// overwritten.
bool ParseImagingOptions(const SoapAnswer &answer, ImagingOption *out)
{
    xmlNodePtr options = answer.Find("timg:ImagingOptions");
    if (!options)
        return false;
    struct Range {
        const char *name;
        float *min, *max;
    } ranges[] = {
        {"tt:Brightness", &out->fBrightnessMin, &out->fBrightnessMax},
        {"tt:ColorSaturation", &out->fSaturationMin, &out->fSaturationMax},
        {"tt:Contrast", &out->fContrastMin, &out->fContrastMax},
        {"tt:Sharpness", &out->fSharpnessMin, &out->fSharpnessMax},
    };
    bool any = false;
    for (Range &r : ranges) {
        *r.min = *r.max = 0;
        xmlNodePtr node = answer.Find(r.name, options);
        float lo = 0, hi = 0;
        // A range counts only when both ends are present and in order. Min 0 without a Max, or Min
        // 10 with Max 5, leaves 0..0.
        if (node && answer.Float("tt:Min", &lo, node) && answer.Float("tt:Max", &hi, node) && lo <= hi) {
            *r.min = lo;
            *r.max = hi;
            any = true;
        }
    }
    return any;
}

// A setting the camera omits reads as 0 and cannot be told from a real 0; the result only says
// that at least one was found.
bool ParseImagingSettings(const SoapAnswer &answer, ImagingInfo *out)
{
    xmlNodePtr settings = answer.Find("timg:ImagingSettings");
    if (!settings)
        return false;
    struct Value {
        const char *name;
        float *value;
    } values[] = {
        {"tt:Brightness", &out->fBrightness},
        {"tt:ColorSaturation", &out->fSaturation},
        {"tt:Contrast", &out->fContrast},
        {"tt:Sharpness", &out->fSharpness},
    };
    bool any = false;
    for (Value &v : values) {
        *v.value = 0;
        if (answer.Float(v.name, v.value, settings))
            any = true;
    }
    return any;
}

// Reads the speed limits for continuous focus moves; out is written only when both are present and
// in order.
bool ParseMoveOptions(const SoapAnswer &answer, FocusOption *out)
{
    xmlNodePtr speed = answer.Find("timg:MoveOptions/tt:Continuous/tt:Speed");
    float lo = 0, hi = 0;
    if (!speed || !answer.Float("tt:Min", &lo, speed) || !answer.Float("tt:Max", &hi, speed) || lo > hi)
        return false;
    out->fSpeedMin = lo;
    out->fSpeedMax = hi;
    return true;
}

// All four values are sent whatever they hold, so to change one, info must carry the camera's
// current values for the others.
void BuildSetImagingSettings(SoapRequest &request, const ImagingInfo &info)
{
    // strnlen stops at the array's end if the token fills it without a terminating zero.
    BuildVideoSource(request, std::string(info.szToken, strnlen(info.szToken, sizeof info.szToken)));
    xmlNodePtr settings = request.Add(request.Operation(), "timg", "ImagingSettings");
    // The schema's order: brightness, saturation, contrast, ..., sharpness.
    request.AddNumber(settings, "tt", "Brightness", info.fBrightness);
    request.AddNumber(settings, "tt", "ColorSaturation", info.fSaturation);
    request.AddNumber(settings, "tt", "Contrast", info.fContrast);
    request.AddNumber(settings, "tt", "Sharpness", info.fSharpness);
    // Asks the camera to keep the settings across a restart.
    request.AddBool(request.Operation(), "timg", "ForcePersistence", true);
}

// Sends only the focus mode inside the settings, so brightness and the other values are not part
// of the request.
void BuildSetFocusMode(SoapRequest &request, const std::string &token, bool automatic)
{
    BuildVideoSource(request, token);
    xmlNodePtr settings = request.Add(request.Operation(), "timg", "ImagingSettings");
    xmlNodePtr focus = request.Add(settings, "tt", "Focus");
    request.Add(focus, "tt", "AutoFocusMode", automatic ? "AUTO" : "MANUAL");
    request.AddBool(request.Operation(), "timg", "ForcePersistence", true);
}

// Starts a continuous move, whose sign gives the direction. The speed is sent unclamped, so the
// caller keeps it within the limits from ParseMoveOptions.
void BuildFocusMove(SoapRequest &request, const FocusMoveInfo &move)
{
    BuildVideoSource(request, std::string(move.szToken, strnlen(move.szToken, sizeof move.szToken)));
    xmlNodePtr focus = request.Add(request.Operation(), "timg", "Focus");
    xmlNodePtr continuous = request.Add(focus, "tt", "Continuous");
    request.AddNumber(continuous, "tt", "Speed", move.fSpeed);
}

} // namespace onvifcore
