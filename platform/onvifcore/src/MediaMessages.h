// Requests and answers of the media service.
#ifndef ONVIFCORE_MEDIA_MESSAGES_H
#define ONVIFCORE_MEDIA_MESSAGES_H

#include <string>
#include <vector>

#include "SoapMessage.h"
#include "onvifcore/OnvifRecords.h"

namespace onvifcore {

// ONVIF_ENCODING_* of an encoding name; -1 for an unknown one.
int EncodingNumber(const std::string &name);
// "JPEG", "MPEG4", "H264"; NULL for numbers without a form in the media service.
const char *EncodingName(int number);

// Every profile with a token, in the camera's order (at most 64).
bool ParseProfiles(const SoapAnswer &answer, std::vector<Media> *profiles);

void BuildGetStreamUri(SoapRequest &request, const std::string &profileToken);
bool ParseStreamUri(const SoapAnswer &answer, std::string *uri);

void BuildGetVideoEncoderConfiguration(SoapRequest &request, const std::string &token);
// The Configuration element of the answer; NULL when there is none.
xmlNodePtr FindVideoEncoderConfiguration(const SoapAnswer &answer);
// SetVideoEncoderConfiguration: the camera's configuration as read, with the
// encoding, resolution, frame rate and bit rate of settings. false when the
// encoding has no form here.
bool BuildSetVideoEncoderConfiguration(SoapRequest &request, xmlNodePtr current, const Media &settings);

} // namespace onvifcore

#endif
