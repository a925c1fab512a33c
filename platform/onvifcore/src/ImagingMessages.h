// Requests and answers of the imaging service.
#ifndef ONVIFCORE_IMAGING_MESSAGES_H
#define ONVIFCORE_IMAGING_MESSAGES_H

#include <string>

#include "SoapMessage.h"
#include "onvifcore/OnvifRecords.h"

namespace onvifcore {

// Every imaging request names the video source first.
void BuildVideoSource(SoapRequest &request, const std::string &token);

// false when none of the four ranges is given; a missing one stays 0..0.
bool ParseImagingOptions(const SoapAnswer &answer, ImagingOption *out);
// false when none of the four values is given; a missing one stays 0.
bool ParseImagingSettings(const SoapAnswer &answer, ImagingInfo *out);
bool ParseMoveOptions(const SoapAnswer &answer, FocusOption *out);

void BuildSetImagingSettings(SoapRequest &request, const ImagingInfo &info);
void BuildSetFocusMode(SoapRequest &request, const std::string &token, bool automatic);
void BuildFocusMove(SoapRequest &request, const FocusMoveInfo &move);

} // namespace onvifcore

#endif
