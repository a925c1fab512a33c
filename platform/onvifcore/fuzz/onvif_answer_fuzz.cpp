// libFuzzer target over what a camera's answer can reach: the envelope and
// fault reading, every answer parser, and the encoder change built from a
// configuration the camera gave.
#include <stddef.h>
#include <stdint.h>

#include <string.h>

#include "DeviceMessages.h"
#include "ImagingMessages.h"
#include "MediaMessages.h"
#include "PtzMessages.h"
#include "SoapMessage.h"

using namespace onvifcore;

// Feeds arbitrary bytes to the answer reader and, when they parse, runs the one resulting answer
// through the device, media, imaging and PTZ parsers in turn. Input the reader turns down ends the
// run at once, since the later calls need a parsed answer. The parsers' results are ignored and
// none waits for another to succeed, so one input exercises them all. Nothing is sent to a camera.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SoapAnswer answer;
    if (!answer.Parse(reinterpret_cast<const char *>(data), size))
        return 0;
    answer.FaultText();
    answer.IsAuthFault();

    time_t t;
    ParseSystemDateAndTime(answer, &t);
    Qm_Namespace ns;
    ParseCapabilities(answer, &ns);
    Qm_DeviceInfo info;
    ParseDeviceInformation(answer, &info);
    InterfaceAddress iface;
    ParseNetworkInterfaces(answer, &iface);
    std::string text;
    ParseDefaultGateway(answer, &text);
    ParseDns(answer, &text);
    int port;
    ParseHttpPort(answer, &port);

    std::vector<Media> profiles;
    ParseProfiles(answer, &profiles);
    ParseStreamUri(answer, &text);
    if (xmlNodePtr config = FindVideoEncoderConfiguration(answer)) {
        SoapRequest request("trt", "SetVideoEncoderConfiguration");
        Media m;
        // Zeroed first so the token texts are empty and the numbers not set below are 0: the
        // builder gets H.264 at 1280 by 0.
        memset(&m, 0, sizeof m);
        m.nEncoding = ONVIF_ENCODING_H264;
        m.nWidth = 1280;
        BuildSetVideoEncoderConfiguration(request, config, m);
        request.Serialize();
    }

    ImagingOption option;
    ParseImagingOptions(answer, &option);
    ImagingInfo settings;
    ParseImagingSettings(answer, &settings);
    FocusOption focus;
    ParseMoveOptions(answer, &focus);

    std::vector<PtzPreset> presets;
    ParsePresets(answer, &presets);
    ParseSetPreset(answer, &text);
    PtzPosition position;
    ParseStatus(answer, &position);
    std::vector<PtzTour> tours;
    ParsePresetTours(answer, &tours);
    PtzTour tour;
    ParsePresetTour(answer, &tour);
    ParseCreatePresetTour(answer, &text);
    return 0;
}
