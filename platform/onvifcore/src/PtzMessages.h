// Requests and answers of the PTZ service.
#ifndef ONVIFCORE_PTZ_MESSAGES_H
#define ONVIFCORE_PTZ_MESSAGES_H

#include <string>
#include <vector>

#include "SoapMessage.h"

namespace onvifcore {

struct PtzPosition {
    bool known = false;
    float pan = 0, tilt = 0, zoom = 0;
};

struct PtzPreset {
    std::string token;
    std::string name;
    PtzPosition position;
};

struct PtzTourSpot {
    std::string presetToken;
    float speed = 0;               // pan/tilt speed, 0 when not given
    int staySeconds = 0;
};

struct PtzTour {
    std::string token;
    std::string name;
    bool running = false;
    std::vector<PtzTourSpot> spots;
};

// Seconds of an xs:duration ("PT10S", "PT1M30S", "P0DT0H0M5.5S"); false for
// anything else or more than a day.
bool ParseDurationSeconds(const std::string &text, int *seconds);
std::string FormatDuration(int seconds);

void BuildProfile(SoapRequest &request, const std::string &profile);
void BuildContinuousMove(SoapRequest &request, const std::string &profile, bool panTilt, float pan, float tilt,
                         bool zoom, float zoomSpeed);
void BuildStop(SoapRequest &request, const std::string &profile);
// GotoPreset and RemovePreset: the profile and the preset's token.
void BuildPresetToken(SoapRequest &request, const std::string &profile, const std::string &token);
// SetPreset; an empty token makes a new preset, an empty name keeps it out.
void BuildSetPreset(SoapRequest &request, const std::string &profile, const std::string &token,
                    const std::string &name);
void BuildAuxiliary(SoapRequest &request, const std::string &profile, const std::string &data);

// At most 1024 presets, in the camera's order.
bool ParsePresets(const SoapAnswer &answer, std::vector<PtzPreset> *presets);
bool ParseSetPreset(const SoapAnswer &answer, std::string *token);
bool ParseStatus(const SoapAnswer &answer, PtzPosition *position);

// At most 256 tours and 256 spots per tour.
bool ParsePresetTours(const SoapAnswer &answer, std::vector<PtzTour> *tours);
bool ParsePresetTour(const SoapAnswer &answer, PtzTour *tour);
bool ParseCreatePresetTour(const SoapAnswer &answer, std::string *token);
void BuildTourToken(SoapRequest &request, const std::string &profile, const std::string &token);
void BuildModifyPresetTour(SoapRequest &request, const std::string &profile, const PtzTour &tour);
void BuildOperatePresetTour(SoapRequest &request, const std::string &profile, const std::string &token,
                            const char *operation);

} // namespace onvifcore

#endif
