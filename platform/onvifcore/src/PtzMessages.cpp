/*
 * Builds PTZ requests for moves, stops, presets, auxiliary commands and preset tours, and turns
 * the answers into plain structs. The builders first write the profile token through BuildProfile
 * and then add their own elements in order under the operation. The list parsers clear their
 * output, check the answer's root element, skip entries without a token and stop at a fixed limit.
 * Positions and tours go through the shared readers ReadVector and ReadTour, and stay times
 * through the duration functions.
 */
#include "PtzMessages.h"

#include <cmath>

namespace onvifcore {

namespace {
const size_t kMaxPresets = 1024;
const size_t kMaxTours = 256;
const size_t kMaxSpots = 256;

// A camera may report just one of the two axes; the missing one then keeps the value already in
// position. With neither child, position is left as it was.
void ReadVector(const SoapAnswer &answer, xmlNodePtr vector, PtzPosition *position)
{
    xmlNodePtr panTilt = answer.Find("tt:PanTilt", vector);
    xmlNodePtr zoom = answer.Find("tt:Zoom", vector);
    if (!panTilt && !zoom)
        return;
    bool ok = true;
    if (panTilt)
        ok = ParseFloat(SoapAnswer::Attr(panTilt, "x"), &position->pan) &&
             ParseFloat(SoapAnswer::Attr(panTilt, "y"), &position->tilt);
    if (zoom)
        ok = ok && ParseFloat(SoapAnswer::Attr(zoom, "x"), &position->zoom);
    // A failed number can leave position half filled: x="0.5" with a malformed y stores pan but
    // ends with known false. Read the values only when known is set.
    position->known = ok;
}

// Returns false only for a missing token, because a tour cannot be addressed without one. Other
// missing parts get defaults.
bool ReadTour(const SoapAnswer &answer, xmlNodePtr node, PtzTour *tour)
{
    tour->token = SoapAnswer::Attr(node, "token");
    if (tour->token.empty())
        return false;
    tour->name = answer.Text("tt:Name", node);
    // The comparison is exact, so any other state, or none, counts as not running.
    tour->running = answer.Text("tt:Status/tt:State", node) == "Touring";
    tour->spots.clear();
    for (xmlNodePtr spotNode : answer.FindAll("tt:TourSpot", node)) {
        if (tour->spots.size() >= kMaxSpots)
            break;
        PtzTourSpot spot;
        spot.presetToken = answer.Text("tt:PresetDetail/tt:PresetToken", spotNode);
        xmlNodePtr panTilt = answer.Find("tt:Speed/tt:PanTilt", spotNode);
        // Only x is read, as PtzTourSpot has a single speed. A spot without a Speed element gives
        // a null node, then an empty text that ParseFloat refuses, and the spot is kept with speed
        // 0.
        if (!ParseFloat(SoapAnswer::Attr(panTilt, "x"), &spot.speed))
            spot.speed = 0;
        std::string stay = answer.Text("tt:StayTime", spotNode);
        if (!ParseDurationSeconds(stay, &spot.staySeconds))
            spot.staySeconds = 0;
        tour->spots.push_back(spot);
    }
    return true;
}
} // namespace

// Reads number and unit pairs from left to right and adds them up. "PT1M30S" gives 1 * 60 + 30 * 1
// = 90. *seconds is written only on success, rounded to whole seconds, so 5.5 becomes 6.
bool ParseDurationSeconds(const std::string &text, int *seconds)
{
    size_t i = 0;
    if (i >= text.size() || text[i++] != 'P')
        return false;
    double total = 0;
    // inTime tells the two meanings of M apart: months before the T, minutes after it. any makes
    // "P" and "PT" fail, since they hold no value.
    bool inTime = false, any = false;
    while (i < text.size()) {
        if (text[i] == 'T') {
            if (inTime)
                return false;
            inTime = true;
            i++;
            continue;
        }
        size_t start = i;
        while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.'))
            i++;
        // Refuses a unit without a number, a number without a unit and a number longer than 12
        // characters.
        if (i == start || i >= text.size() || i - start > 12)
            return false;
        float value = 0;
        if (!ParseFloat(text.substr(start, i - start), &value))
            return false;
        char unit = text[i++];
        double factor;
        // Years and months have no fixed length in seconds, so they pass only with the value 0;
        // "P1M" is refused.
        if (!inTime && unit == 'D')
            factor = 86400;
        else if (!inTime && (unit == 'Y' || unit == 'M') && value == 0)
            factor = 0;    // "P0Y0M0DT..." as some cameras write it
        else if (inTime && unit == 'H')
            factor = 3600;
        else if (inTime && unit == 'M')
            factor = 60;
        else if (inTime && unit == 'S')
            factor = 1;
        else
            return false;
        total += value * factor;
        any = true;
    }
    // Exactly one day still passes: "P1D" gives 86400, while "P1DT1S" is refused.
    if (!any || total > 86400)
        return false;
    *seconds = (int)std::lround(total);
    return true;
}

// Writes seconds only, without minutes or hours: 90 becomes "PT90S", which ParseDurationSeconds
// reads back as 90. Negative values become 0.
std::string FormatDuration(int seconds)
{
    return "PT" + std::to_string(seconds < 0 ? 0 : seconds) + "S";
}

void BuildProfile(SoapRequest &request, const std::string &profile)
{
    request.Add(request.Operation(), "tptz", "ProfileToken", profile);
}

// An axis whose flag is false is left out of Velocity altogether, which is not the same as sending
// it with speed 0. AttrNumber rounds the speeds to three decimals.
void BuildContinuousMove(SoapRequest &request, const std::string &profile, bool panTilt, float pan, float tilt,
                         bool zoom, float zoomSpeed)
{
    BuildProfile(request, profile);
    xmlNodePtr velocity = request.Add(request.Operation(), "tptz", "Velocity");
    if (panTilt) {
        xmlNodePtr node = request.Add(velocity, "tt", "PanTilt");
        request.AttrNumber(node, "x", pan);
        request.AttrNumber(node, "y", tilt);
    }
    if (zoom) {
        xmlNodePtr node = request.Add(velocity, "tt", "Zoom");
        request.AttrNumber(node, "x", zoomSpeed);
    }
}

void BuildStop(SoapRequest &request, const std::string &profile)
{
    BuildProfile(request, profile);
    request.AddBool(request.Operation(), "tptz", "PanTilt", true);
    request.AddBool(request.Operation(), "tptz", "Zoom", true);
}

void BuildPresetToken(SoapRequest &request, const std::string &profile, const std::string &token)
{
    BuildProfile(request, profile);
    request.Add(request.Operation(), "tptz", "PresetToken", token);
}

// The optional elements are omitted when empty, because an empty PresetToken element would not
// mean the same as none. The name goes before the token.
void BuildSetPreset(SoapRequest &request, const std::string &profile, const std::string &token,
                    const std::string &name)
{
    BuildProfile(request, profile);
    if (!name.empty())
        request.Add(request.Operation(), "tptz", "PresetName", name);
    if (!token.empty())
        request.Add(request.Operation(), "tptz", "PresetToken", token);
}

void BuildAuxiliary(SoapRequest &request, const std::string &profile, const std::string &data)
{
    BuildProfile(request, profile);
    request.Add(request.Operation(), "tptz", "AuxiliaryData", data);
}

// False means the answer was not a preset list, such as a fault; a camera without presets gives
// true and an empty list.
bool ParsePresets(const SoapAnswer &answer, std::vector<PtzPreset> *presets)
{
    presets->clear();
    if (!answer.Find("self::tptz:GetPresetsResponse"))
        return false;
    for (xmlNodePtr node : answer.FindAll("tptz:Preset")) {
        if (presets->size() >= kMaxPresets)
            break;
        PtzPreset preset;
        preset.token = SoapAnswer::Attr(node, "token");
        if (preset.token.empty())
            continue;
        preset.name = answer.Text("tt:Name", node);
        xmlNodePtr position = answer.Find("tt:PTZPosition", node);
        // Without a PTZPosition the preset is still listed, with position.known false.
        if (position)
            ReadVector(answer, position, &preset.position);
        presets->push_back(preset);
    }
    return true;
}

// The token is the camera's choice for a new preset, and the one to hand to PresetNumbering::Bind.
bool ParseSetPreset(const SoapAnswer &answer, std::string *token)
{
    *token = answer.Text("self::tptz:SetPresetResponse/tptz:PresetToken");
    return !token->empty();
}

bool ParseStatus(const SoapAnswer &answer, PtzPosition *position)
{
    xmlNodePtr node = answer.Find("tptz:PTZStatus/tt:Position");
    if (!node)
        return false;
    ReadVector(answer, node, position);
    return position->known;
}

bool ParsePresetTours(const SoapAnswer &answer, std::vector<PtzTour> *tours)
{
    tours->clear();
    if (!answer.Find("self::tptz:GetPresetToursResponse"))
        return false;
    for (xmlNodePtr node : answer.FindAll("tptz:PresetTour")) {
        if (tours->size() >= kMaxTours)
            break;
        PtzTour tour;
        if (ReadTour(answer, node, &tour))
            tours->push_back(tour);
    }
    return true;
}

// Unlike the list parser it does not clear *tour first, so its content counts only when the result
// is true.
bool ParsePresetTour(const SoapAnswer &answer, PtzTour *tour)
{
    xmlNodePtr node = answer.Find("self::tptz:GetPresetTourResponse/tptz:PresetTour");
    return node && ReadTour(answer, node, tour);
}

bool ParseCreatePresetTour(const SoapAnswer &answer, std::string *token)
{
    *token = answer.Text("self::tptz:CreatePresetTourResponse/tptz:PresetTourToken");
    return !token->empty();
}

void BuildTourToken(SoapRequest &request, const std::string &profile, const std::string &token)
{
    BuildProfile(request, profile);
    request.Add(request.Operation(), "tptz", "PresetTourToken", token);
}

// Writes the tour from the struct, including its full spot list, so a caller changing one spot has
// to pass the others as well.
void BuildModifyPresetTour(SoapRequest &request, const std::string &profile, const PtzTour &tour)
{
    BuildProfile(request, profile);
    xmlNodePtr node = request.Add(request.Operation(), "tptz", "PresetTour");
    request.Attr(node, "token", tour.token.c_str());
    request.Add(node, "tt", "Name", tour.name);
    // State, AutoStart and the empty StartingCondition are fixed here; tour.running has no effect
    // on the request. Starting or stopping goes through BuildOperatePresetTour.
    xmlNodePtr status = request.Add(node, "tt", "Status");
    request.Add(status, "tt", "State", "Idle");
    request.AddBool(node, "tt", "AutoStart", false);
    request.Add(node, "tt", "StartingCondition");
    for (const PtzTourSpot &spot : tour.spots) {
        xmlNodePtr spotNode = request.Add(node, "tt", "TourSpot");
        xmlNodePtr detail = request.Add(spotNode, "tt", "PresetDetail");
        request.Add(detail, "tt", "PresetToken", spot.presetToken);
        xmlNodePtr speed = request.Add(spotNode, "tt", "Speed");
        xmlNodePtr panTilt = request.Add(speed, "tt", "PanTilt");
        request.AttrNumber(panTilt, "x", spot.speed);
        // The single speed is written to both axes; ReadTour takes it back from x.
        request.AttrNumber(panTilt, "y", spot.speed);
        request.Add(spotNode, "tt", "StayTime", FormatDuration(spot.staySeconds));
    }
}

// The operation text goes out as given, after the profile and tour tokens.
void BuildOperatePresetTour(SoapRequest &request, const std::string &profile, const std::string &token,
                            const char *operation)
{
    BuildTourToken(request, profile, token);
    request.Add(request.Operation(), "tptz", "Operation", operation);
}

} // namespace onvifcore
