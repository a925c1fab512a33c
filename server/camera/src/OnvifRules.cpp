/*
 * Builds the service URL, picks the main profile, converts picture settings between camera units
 * and percentages, and reads and encodes overlay texts. No function keeps state between calls. The
 * picture functions belong together: UsablePictureRange picks a range whose max - 1 lies above
 * min, and PictureToPercent and PercentToPicture both map 0 to 100 onto min to max - 1, so a
 * change to one formula needs the same change in the other.
 */
#include "OnvifRules.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace camera {

std::string OnvifServiceUrl(const char *ip, int port)
{
    // A camera's address is a host name or a dotted address: nothing that
    // could change what the URL names.
    if (!ip || !*ip || port < 1 || port > 65535)
        return "";
    for (const char *p = ip; *p; ++p)
        if (!((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') || *p == '.' ||
              *p == '-'))
            return "";
    char url[256];
    int n = snprintf(url, sizeof url, "http://%s:%d/onvif/device_service", ip ? ip : "", port);
    // snprintf returns the length the whole URL would need, so a value of 256 or more means it was
    // cut, and a cut URL is not handed out.
    return n > 0 && (size_t)n < sizeof url ? url : "";
}

int ProfilesToLoad(int streamType)
{
    return onvifcore::ProfilesToLoad(streamType);
}

int UrlMainProfile(const Media *profiles, int count)
{
    return onvifcore::MainStreamProfile(profiles, count);
}

int InfoMainProfile(const Media *profiles, int count)
{
    // The count is tested first, so profiles[1] is read only when it exists.
    return count >= 2 && profiles[1].nWidth > profiles[0].nWidth ? 1 : 0;
}

namespace {
bool Usable(double min, double max)
{
    // A range of 0 to 1 fails, as 0 is not above 0; 0 to 2 passes with 1 above 0.
    return max - 1 > min;
}
} // namespace

PictureRange UsablePictureRange(bool cameraGave, double cameraMin, double cameraMax, int storedMin, int storedMax)
{
    PictureRange r;
    if (cameraGave && Usable(cameraMin, cameraMax)) {
        r.min = cameraMin;
        r.max = cameraMax;
        return r;
    }
    // Starts as 0 to 100, so a negative stored bound keeps the default on its side: -1 and 255
    // give 0 to 255.
    PictureRange stored;
    if (storedMin >= 0)
        stored.min = storedMin;
    if (storedMax >= 0)
        stored.max = storedMax;
    return Usable(stored.min, stored.max) ? stored : PictureRange();
}

int PictureToPercent(double value, const PictureRange &range)
{
    double span = range.max - 1 - range.min;
    if (span <= 0)
        return 0;
    double percent = (value - range.min) * 100.0 / span;
    // Written as a negation so that NaN ends here too; converting NaN to int would be undefined.
    if (!(percent >= 0))
        return 0;
    // On a range of 0 to 255 the span is 254, so the value 200 gives 78.7 and is cut to 78.
    return percent > 100 ? 100 : (int)percent;
}

double PercentToPicture(int percent, const PictureRange &range)
{
    int p = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    // 100 percent reaches max - 1, not max: on 0 to 255, 50 gives 127 and 100 gives 254.
    return range.min + (range.max - 1 - range.min) * p / 100.0;
}

bool IsMakerSeries(const char *model)
{
    int series = 0;
    // sscanf stops after the number, so a suffix is allowed: "RE-Z20A" belongs to the series,
    // "RE-Z0" does not.
    return model && sscanf(model, "RE-Z%d", &series) == 1 && series > 0;
}

bool UsesOlderOverlayKeys(const char *model)
{
    size_t n = model ? strlen(model) : 0;
    return n > 0 && (model[n - 1] == 'A' || model[n - 1] == 'B');
}

namespace {
bool ReadInt(const std::string &text, int *value)
{
    char *end = nullptr;
    long v = strtol(text.c_str(), &end, 10);
    // No digits at all leaves end at the start. The limits keep the later cast to int exact and
    // also catch strtol's saturated result on overflow.
    if (end == text.c_str() || v < -1000000 || v > 1000000)
        return false;
    while (*end == ' ' || *end == '\t')
        end++;
    if (*end)
        return false;
    *value = (int)v;
    return true;
}
} // namespace

bool ParseOverlayReply(const std::string &reply, OverlayValues *out)
{
    std::string values[6];
    size_t at = 0;
    // The key before each "=" is not looked at; the values are told apart by their order alone.
    for (std::string &value : values) {
        size_t eq = reply.find('=', at);
        if (eq == std::string::npos)
            return false;
        size_t start = reply.find_first_not_of(" \t\r\n", eq + 1);
        if (start == std::string::npos)
            return false;
        size_t end = reply.find('\n', start);
        value = reply.substr(start, end == std::string::npos ? std::string::npos : end - start);
        while (!value.empty() && (value.back() == '\r' || value.back() == ' '))
            value.pop_back();
        // After a last line without a newline this is the reply's size, so the search for a
        // further value finds nothing and the reply is refused.
        at = end == std::string::npos ? reply.size() : end + 1;
    }
    OverlayValues v;
    if (!ReadInt(values[0], &v.titleEnable) || !ReadInt(values[1], &v.titlePos) || !ReadInt(values[2], &v.timeEnable) ||
        !ReadInt(values[3], &v.timeType) || !ReadInt(values[4], &v.timePos))
        return false;
    v.titleText = values[5].substr(0, 255);
    *out = v;
    return true;
}

int UrlEncodeText(const char *text, char *out, size_t outSize)
{
    static const char kKept[] = "!@$*():/;'.";
    static const char kHex[] = "0123456789ABCDEF";
    if (!out || outSize == 0)
        return 0;
    out[0] = 0;
    if (!text)
        return 0;
    std::string encoded;
    for (const unsigned char *p = (const unsigned char *)text; *p; ++p) {
        // strchr would also match a zero byte, the terminator of kKept, but the loop ends before
        // one gets here.
        if (strchr(kKept, *p)) {
            encoded.push_back((char)*p);
        } else {
            encoded.push_back('%');
            encoded.push_back(kHex[*p >> 4]);
            encoded.push_back(kHex[*p & 15]);
        }
    }
    // All or nothing, so no escape is cut in half. "AB" becomes "%41%42", 6 characters, and needs
    // an outSize of at least 7.
    if (encoded.size() >= outSize)
        return 0;
    memcpy(out, encoded.c_str(), encoded.size() + 1);
    return 1;
}

bool ParseResolution(const char *text, int *width, int *height)
{
    int w = 0, h = 0;
    char rest = 0;
    // The %c catches trailing text: "1920*1080" gives 2 conversions, "1920*1080p" gives 3 and is
    // refused.
    if (!text || sscanf(text, "%d*%d%c", &w, &h, &rest) != 2 || w <= 0 || h <= 0)
        return false;
    *width = w;
    *height = h;
    return true;
}

} // namespace camera
