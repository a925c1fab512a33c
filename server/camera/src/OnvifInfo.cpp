// ONVIF cameras' stream addresses, their stream and picture information in
// qmipcinfo, and the encoder, network and overlay settings written back.
#include <stdio.h>
#include <string.h>

#include <string>

#include "CIPCControlModule.h"
#include "CMySQLConfig.h"
#include "DebugLog.h"
#include "OnvifLink.h"
#include "OnvifRules.h"
#include "Streamrelay.h"
#include "StreamrelayNames.h"
#include "UrlRedact.h"
#include "camkit.h"

using namespace camera;

namespace {

// Minimum and maximum alternate, in the order brightness, contrast, saturation, sharpness.
// LoadIpcInfoByOnvif pairs this array by index with its own arrays of ranges, so value i has its
// limits at 2*i and 2*i+1 in all of them; a change of order must be made in each.
const char *const kRangeColumns[8] = {"MBrightnessMin", "MBrightnessMax", "MContrastMin",   "MContrastMax",
                                      "MSaturationMin", "MSaturationMax", "MSharpnessMin", "MSharpnessMax"};
// The size limit handed to CameraCgiGet for an overlay reply, both when reading and when setting.
const int kOverlayReplyBytes = 4096;

// Type 0 is the one kind of camera the ONVIF functions here turn away.
bool IsOnvifType(int type)
{
    return type != 0;
}

// size must be the full size of the field, not the length of the text.
void CopyText(char *field, size_t size, const std::string &text)
{
    cv_strncpy(field, text.c_str(), (int)size);
}

// One, two or three profiles as GetStreamType tells (no more than the camera
// has) into profiles; their number, 0 when none could be read.
int LoadProfiles(CMedia *media, Media profiles[3])
{
    return onvifcore::LoadStreamProfiles(media, profiles);
}

// The camera SDK's three stream records of a maker's camera; false when its
// login or read failed (a camera without the maker's CGI).
bool ReadSdkStreams(const IpcDevInfo &row, VideoStreamConfig records[3], int *handle)
{
    // The records are zeroed and numbered 0 to 2 before the read, so each one names the stream it
    // stands for.
    memset(records, 0, 3 * sizeof(VideoStreamConfig));
    for (int i = 0; i < 3; i++)
        records[i].streamIndex = (uint8_t)i;
    // The server never logs out: a later login to this address and port
    // reuses the camera's SDK login.
    *handle = Qm_Ipc_Login(row.MIPCIP, row.MIPCIP, row.MHttpPort, row.MUserName, row.MPassword, 0);
    if (*handle < 0) {
        WriteDebugLog("camera %d: SDK login to %s:%d failed (code %d)", row.MIPCID, row.MIPCIP, row.MHttpPort,
                      Qm_Sdk_GetLastError());
        return false;
    }
    if (Qm_Ipc_GetVideoConfig(*handle, records, 3) != 0) {
        WriteDebugLog("camera %d: SDK stream read from %s:%d failed", row.MIPCID, row.MIPCIP, row.MHttpPort);
        return false;
    }
    return true;
}

// Codec, size and rates come from the SDK record, but the token comes from the ONVIF profile,
// since SetVideoEncoder later addresses the encoder by the stored MToken. The numbers are stored
// as text, in the same form as FillStreamInfoFromEncoder gives.
void FillFromSdk(IpcStreamInfo *info, const VideoStreamConfig &r, const Media &profile)
{
    snprintf(info->MCodec, sizeof info->MCodec, "%d", (int)r.codec);
    snprintf(info->MResolution, sizeof info->MResolution, "%d*%d", r.width, r.height);
    snprintf(info->MFrameRate, sizeof info->MFrameRate, "%d", r.frameRate);
    snprintf(info->MBitrate, sizeof info->MBitrate, "%d", r.bitRate);
    CopyText(info->MToken, sizeof info->MToken, profile.szToken);
}

// The camera's qmipc row of an information row, when it is one of the maker's
// series.
bool SeriesCamera(int ipcId, IpcDevInfo *row)
{
    // The row is zeroed first, so it holds no leftovers when the lookup fails. False also covers a
    // camera that exists but is of another make.
    memset(row, 0, sizeof *row);
    return g_DBConfig.DBGetIpcByID(ipcId, row) == 0 && IsMakerSeries(row->MModel);
}

// The result ends in "?", so callers append their parameters directly.
std::string CgiBase(const IpcDevInfo &row)
{
    char base[300];
    snprintf(base, sizeof base, "http://%s:%d/vb.htm?", row.MIPCIP, row.MHttpPort);
    return base;
}

// Reads the overlay of one stream into info, which needs only its MIPCID on entry. -1 means the
// camera is not of the maker's series or the request failed; 1 means the request went through,
// even if its reply was of no use and info stayed as it was.
int GetOsdFromCamera(IpcStreamInfo *info, int stream)
{
    IpcDevInfo row;
    if (!info || !SeriesCamera(info->MIPCID, &row))
        return -1;
    std::string url = CgiBase(row);
    if (UsesOlderOverlayKeys(row.MModel)) {
        // Older models take the stream as a suffix of the key: stream 1 asks for textenable1.1,
        // any other stream for textenable1.0. The newer keys name no stream.
        const char *s = stream == 1 ? "1" : "0";
        url += std::string("language=ie&paratest=textenable1.") + s + "&paratest=textposition1." + s +
               "&paratest=datestampenable1." + s + "&paratest=dateformat." + s + "&paratest=dateposition." + s +
               "&paratest=overlaytext1." + s + "&user=" + QueryValue(row.MUserName) +
               "&pwd=" + QueryValue(row.MPassword) + "&";
    } else {
        url += "paratest=textenable1&paratest=textposition1&paratest=datestampenable1&paratest=dateformat"
               "&paratest=dateposition&paratest=overlaytext1";
    }
    std::string reply;
    bool ok = false;
    if (CameraCgiGet(url, row.MUserName, row.MPassword, kOverlayReplyBytes, &reply, &ok) < 0)
        return -1;
    OverlayValues v;
    // All six values are parsed into v before info is touched, so a partial reply cannot leave a
    // mix of old and new overlay values.
    if (!ok || !ParseOverlayReply(reply, &v)) {
        if (ok)
            WriteDebugLog("camera %d: the overlay reply does not hold its six values", row.MIPCID);
        return 1;
    }
    info->MOSDTitleEnable = v.titleEnable;
    info->MOSDTitlePos = v.titlePos;
    info->MOSDTimeEnable = v.timeEnable;
    info->MOSDTimeType = v.timeType;
    info->MOSDTimePos = v.timePos;
    CopyText(info->MOSDTitleText, sizeof info->MOSDTitleText, v.titleText);
    return 1;
}

} // namespace

namespace camera {

int GetMainOsdFromCamera(IpcStreamInfo *info)
{
    return GetOsdFromCamera(info, 0);
}

int GetSubOsdFromCamera(IpcStreamInfo *info)
{
    return GetOsdFromCamera(info, 1);
}

// Sends the overlay of an encoder request and, once the camera accepts it, copies the sent values
// into info so that the caller can store them. As with the read, 1 says only that the request went
// through; a refusal shows in info being unchanged.
int SetOsdToCamera(const VideoEncoderRecord *request, IpcStreamInfo *info)
{
    IpcDevInfo row;
    if (!request || !info || !SeriesCamera(info->MIPCID, &row))
        return -1;
    // The text is UTF-8 already (the system's code page here).
    char title[256];
    cv_strncpy(title, request->szOverlayText, sizeof title);
    char encoded[256];
    // Encoding can triple the length: a title of 90 bytes that all need a percent code takes 270
    // and does not fit. It is refused whole, as a cut could fall inside a code.
    if (!UrlEncodeText(title, encoded, sizeof encoded)) {
        WriteDebugLog("camera %d: the overlay text is too long once encoded; overlay not sent", row.MIPCID);
        return -1;
    }
    char query[1024];
    if (!UsesOlderOverlayKeys(row.MModel)) {
        snprintf(query, sizeof query,
                 "textenable1=%d&overlaytext1=%s&textposition1=%d&datestampenable1=%d&dateformat=%d&dateposition=%d"
                 "&user=%s&pwd=%s",
                 request->nOverlayOn, encoded, request->nOverlayPos, request->nDateOn, request->nDateFormat,
                 request->nDatePos, QueryValue(row.MUserName).c_str(), QueryValue(row.MPassword).c_str());
    } else {
        // The older keys carry the stream as a prefix, giving subtextenable or maintextenable. The
        // newer form above has no such part and does not look at nStream.
        const char *p = request->nStream == 1 ? "sub" : "main";
        snprintf(query, sizeof query,
                 "language=ie&%stextenable=%d&%stextposition=%d&%soverlaytext=%s&%sdateposition=%d&%sdateformat=%d"
                 "&%sdatestampenable=%d",
                 p, request->nOverlayOn, p, request->nOverlayPos, p, encoded, p, request->nDatePos, p,
                 request->nDateFormat, p, request->nDateOn);
    }
    std::string reply;
    bool ok = false;
    if (CameraCgiGet(CgiBase(row) + query, row.MUserName, row.MPassword, kOverlayReplyBytes, &reply, &ok) < 0)
        return -1;
    if (ok) {
        info->MOSDTitleEnable = request->nOverlayOn;
        // The copy that was cut to the buffer is stored, not the request's text, so the row
        // matches what was sent.
        CopyText(info->MOSDTitleText, sizeof info->MOSDTitleText, title);
        info->MOSDTitlePos = request->nOverlayPos;
        info->MOSDTimeEnable = request->nDateOn;
        info->MOSDTimeType = request->nDateFormat;
        info->MOSDTimePos = request->nDatePos;
    }
    return 1;
}

// Resolution is written as WIDTH*HEIGHT, for example 1920*1080, the form SetVideoEncoder expects
// of a request.
void FillStreamInfoFromEncoder(IpcStreamInfo *info, const Media &profile)
{
    snprintf(info->MCodec, sizeof info->MCodec, "%d", profile.nEncoding);
    snprintf(info->MResolution, sizeof info->MResolution, "%d*%d", profile.nWidth, profile.nHeight);
    snprintf(info->MFrameRate, sizeof info->MFrameRate, "%d", profile.nFrameRate);
    snprintf(info->MBitrate, sizeof info->MBitrate, "%d", profile.nBitrate);
    CopyText(info->MToken, sizeof info->MToken, profile.szToken);
}

} // namespace camera

// ---- stream addresses -----------------------------------------------------------

int CIPCControlModule::GetIPCURLByOnvif(IpcDevInfo *pRow)
{
    // Fills the two stream addresses of pRow from the camera, trying the ONVIF port first and the
    // HTTP port second, then refreshes the information rows. The addresses are only put into pRow;
    // the network mask and HTTP port are also stored in the database here.
    if (!pRow)
        return -1;
    std::string service = OnvifServiceUrl(pRow->MOnvifIP, pRow->MOnvifPort);
    OnvifLink link;
    LinkResult connected = ConnectDevice(&link, service, pRow->MUserName, pRow->MPassword);
    if (connected != LinkResult::Silent) {
        Network net;
        // Zeroed because the result of GetNetwork is not looked at: an empty mask or a port of 0
        // is how a value that was not reported is told.
        memset(&net, 0, sizeof net);
        link.device->GetNetwork(&net);
        // What the camera did not tell keeps its stored value.
        if (net.szMask[0])
            g_DBConfig.DBModifyIpcNetMask(pRow->MIPCID, net.szMask);
        if (net.nHttpPort > 0) {
            // pRow takes the new port too, as the second attempt below uses it.
            pRow->MHttpPort = net.nHttpPort;
            g_DBConfig.DBModifyIpcHttpPort(pRow->MIPCID, net.nHttpPort);
        }
    }
    bool opened = connected != LinkResult::Silent && OpenMedia(&link) == 0;
    if (!opened) {
        WriteDebugLog("CIPCControlModule GetIPCURLByOnvif Init_Media fail, url:%s... ", service.c_str());
        WriteDebugLog("CIPCControlModule GetIPCURLByOnvif Init_Media test 222 , url:%s... ", service.c_str());
        // A second try makes sense only at a different port. With ONVIF port 8000 and HTTP port 80
        // the media service is tried at 80; with 80 for both, or no HTTP port known, the search
        // ends here.
        if (pRow->MHttpPort == 0 || pRow->MHttpPort == pRow->MOnvifPort) {
            WriteDebugLog("CIPCControlModule GetIPCURLByOnvif Init_Media fail 222 , url:%s... ", service.c_str());
            return -1;
        }
        std::string other = OnvifServiceUrl(pRow->MOnvifIP, pRow->MHttpPort);
        WriteDebugLog("CIPCControlModule GetIPCURLByOnvif Init_Media test 3333, url:%s... ", other.c_str());
        // The media object is built directly on the service address, without ConnectDevice, so
        // this way also works for a camera that was silent at its ONVIF port.
        link.media.reset(new CMedia(other.c_str(), pRow->MUserName, pRow->MPassword));
        if (link.media->Init_Media() != 0) {
            WriteDebugLog("CIPCControlModule GetIPCURLByOnvif Init_Media fail 3333, url:%s... ", other.c_str());
            return -1;
        }
    }
    Media profiles[3];
    int count = LoadProfiles(link.media.get(), profiles);
    if (count < 1)
        return -1;
    int main = UrlMainProfile(profiles, count);
    char uri[256] = {0};
    // The main address is required. Nothing has been written to the URLs of pRow yet, so a failure
    // leaves them as they were.
    if (link.media->GetStreamUri(&profiles[main], uri, sizeof uri) != 0) {
        WriteDebugLog("camera %d: no stream address of profile %s", pRow->MIPCID, profiles[main].szProfileToken);
        return -1;
    }
    cv_strncpy(pRow->MRTSPURL1, uri, sizeof pRow->MRTSPURL1);
    if (count >= 2) {
        char sub[256] = {0};
        // 1 - main is the other of the first two profiles: a main of 1 gives 0 and a main of 0
        // gives 1. The second address is optional, and without it MRTSPURL2 keeps its value.
        if (link.media->GetStreamUri(&profiles[1 - main], sub, sizeof sub) == 0)
            cv_strncpy(pRow->MRTSPURL2, sub, sizeof pRow->MRTSPURL2);
    }
    WriteDebugLog("camera %d: stream addresses by ONVIF %s %s", pRow->MIPCID, RedactUrl(pRow->MRTSPURL1).c_str(),
                  RedactUrl(pRow->MRTSPURL2).c_str());
    // The result is ignored, so the addresses stand even if the information cannot be read. The
    // call reads the camera's row from the database again, which is why the HTTP port had to be
    // stored before this point.
    LoadIpcInfoByOnvif(pRow->MIPCID);
    return 0;
}

// ---- information rows -----------------------------------------------------------

int CIPCControlModule::LoadIpcInfoByOnvif(CStreamrelay *pCamera)
{
    // A null camera becomes ID -1, which leaves the refusal to the row lookup.
    return LoadIpcInfoByOnvif(pCamera ? pCamera->m_nIpcID : -1);
}

// Rebuilds the information rows of a camera, one per stream, in three stages: read the stored
// ranges, ask the camera for everything, then replace the rows under infoLock. Every return of -1
// lies before the replacement.
int CIPCControlModule::LoadIpcInfoByOnvif(int nIPCID)
{
    IpcDevInfo row;
    memset(&row, 0, sizeof row);
    if (g_DBConfig.DBGetIpcByID(nIPCID, &row) != 0 || !IsOnvifType(row.MIPCType))
        return -1;
    // Everything is read before the former rows are replaced: a camera that
    // fails a step keeps what it had.
    int stored[8];
    // The ranges must be read now, because deleting the rows below takes them away. -1 marks a
    // limit that was not stored.
    for (int i = 0; i < 8; i++)
        if (g_DBConfig.DBGetIpcInfoValue(nIPCID, kRangeColumns[i], &stored[i]) != 0)
            stored[i] = -1;

    // The maker's own cameras report H.265 only through the camera SDK; any
    // other camera fails here, which only drops that override.
    VideoStreamConfig sdk[3];
    int handle = -1;
    bool sdkRead = ReadSdkStreams(row, sdk, &handle);

    std::string service = OnvifServiceUrl(row.MOnvifIP, row.MOnvifPort);
    OnvifLink link;
    if (ConnectDevice(&link, service, row.MUserName, row.MPassword) == LinkResult::Silent || OpenMedia(&link) != 0) {
        WriteDebugLog("LoadIpcInfoByOnvif(id:%d): media service of %s not reached; information kept", nIPCID,
                      service.c_str());
        return -1;
    }
    Media profiles[3];
    int count = LoadProfiles(link.media.get(), profiles);
    if (count < 1) {
        WriteDebugLog("LoadIpcInfoByOnvif(id:%d): no media profile; information kept", nIPCID);
        return -1;
    }
    CImage image;
    if (image.Init_Image(link.caps.szImagingUrl, row.MUserName, row.MPassword) != 0) {
        WriteDebugLog("LoadIpcInfoByOnvif(id:%d): no imaging service; information kept", nIPCID);
        return -1;
    }
    int main = InfoMainProfile(profiles, count);
    // Both imaging calls name the video source by its token; a fixed one stands in when the
    // profile gives none.
    const char *source = profiles[main].szSourceToken[0] ? profiles[main].szSourceToken : "VideoSource_1";
    ImagingOption option;
    memset(&option, 0, sizeof option);
    cv_strncpy(option.szToken, source, sizeof option.szToken);
    // Missing options are not fatal, as the stored ranges can take their place. The current values
    // read below have no such substitute, so their failure ends the load.
    bool ranged = image.GetImageOption(&option) == 0;
    ImagingInfo now;
    memset(&now, 0, sizeof now);
    cv_strncpy(now.szToken, source, sizeof now.szToken);
    if (image.GetImageInfo(&now) != 0) {
        WriteDebugLog("LoadIpcInfoByOnvif(id:%d): picture settings not read; information kept", nIPCID);
        return -1;
    }
    // Same order as kRangeColumns. For saturation, i = 2, the loop takes given[4] and given[5]
    // with stored[4] and stored[5].
    const float given[8] = {option.fBrightnessMin, option.fBrightnessMax, option.fContrastMin,
                            option.fContrastMax,   option.fSaturationMin, option.fSaturationMax,
                            option.fSharpnessMin,  option.fSharpnessMax};
    const float current[4] = {now.fBrightness, now.fContrast, now.fSaturation, now.fSharpness};
    int percent[4];
    for (int i = 0; i < 4; i++) {
        PictureRange r = UsablePictureRange(ranged, given[2 * i], given[2 * i + 1], stored[2 * i], stored[2 * i + 1]);
        percent[i] = PictureToPercent(current[i], r);
    }

    IpcStreamInfo rows[2];
    // Overlay fields stay zero or empty when the camera's overlay cannot be read, since the
    // results of the two overlay reads are not checked.
    memset(rows, 0, sizeof rows);
    IpcStreamInfo &m = rows[0];
    m.MIPCID = nIPCID;
    m.MStreamType = 0;
    m.MBrightness = percent[0];
    m.MContrast = percent[1];
    m.MColorSaturation = percent[2];
    m.MSharpness = percent[3];
    // Codec 3 is H.265. For other codecs the ONVIF profile is used even if the SDK read worked.
    if (sdkRead && sdk[0].codec == 3)
        FillFromSdk(&m, sdk[0], profiles[main]);
    else
        FillStreamInfoFromEncoder(&m, profiles[main]);
    GetMainOsdFromCamera(&m);
    int rowCount = 1;
    if (count >= 2) {
        // The sub stream's row carries no picture settings: brightness and the other three are
        // filled in the main row only.
        IpcStreamInfo &s = rows[1];
        s.MIPCID = nIPCID;
        s.MStreamType = 1;
        if (sdkRead && sdk[1].codec == 3)
            FillFromSdk(&s, sdk[1], profiles[1 - main]);
        else
            FillStreamInfoFromEncoder(&s, profiles[1 - main]);
        GetSubOsdFromCamera(&s);
        rowCount = 2;
    }

    // Taken only after the camera has answered everything, so a slow one does not hold up other
    // users of the lock. It covers delete, add and ranges together, so they do not see the camera
    // without its rows.
    std::lock_guard<std::mutex> lock(m_pOnvif->infoLock);
    g_DBConfig.DBDeleteIpcInfoByIpcID(nIPCID);
    for (int i = 0; i < rowCount; i++)
        if (g_DBConfig.DBAddIpcInfo(&rows[i]) < 0)
            WriteDebugLog("LoadIpcInfoByOnvif(id:%d): stream row %d not stored", nIPCID, i);
    // The ranges in force: the camera's, or those stored before, so that a
    // later load without options still finds them.
    for (int i = 0; i < 8; i++) {
        // The range columns belong to the rows just added, so this must follow the adds. The cast
        // cuts fractions: a camera limit of 0.5 is stored as 0. A stored -1 is skipped as unknown,
        // while a camera's own negative limit is written.
        int value = ranged ? (int)given[i] : stored[i];
        if (value >= 0 || ranged)
            g_DBConfig.DBModifyIpcInfoValue(nIPCID, kRangeColumns[i], value);
    }
    WriteDebugLog("LoadIpcInfoByOnvif(id:%d): %d stream rows, codec %s%s", nIPCID, rowCount, m.MCodec,
                  sdkRead ? " (camera SDK read)" : "");
    return 0;
}

// ---- settings written back ------------------------------------------------------

int CIPCControlModule::SetVideoEncoder(int nIPCID, const VideoEncoderRecord *rec)
{
    // Sends new encoder settings, over the SDK for H.265 and over ONVIF otherwise, then updates
    // the stored row. The row is written only after the camera took the settings, so a failure
    // leaves it unchanged.
    IpcDevInfo row;
    memset(&row, 0, sizeof row);
    if (!rec || g_DBConfig.DBGetIpcByID(nIPCID, &row) != 0 || !IsOnvifType(row.MIPCType))
        return -1;
    int width = 0, height = 0;
    // Parsed before the camera is contacted, so a malformed text costs no connection.
    if (!ParseResolution(rec->szResolution, &width, &height)) {
        WriteDebugLog("SetVideoEncoder(id:%d): resolution text is not WIDTH*HEIGHT; nothing sent", nIPCID);
        return -1;
    }
    // Any stream number other than 1 means the main stream.
    int stream = rec->nStream == 1 ? 1 : 0;
    IpcStreamInfo info;
    memset(&info, 0, sizeof info);
    if (rec->nCodec == 3) {
        VideoStreamConfig records[3];
        int handle = -1;
        if (g_DBConfig.DBGetIpcByID(nIPCID, &row) != 0 || !ReadSdkStreams(row, records, &handle))
            return -1;
        // Only the chosen record is changed. The other one goes back as it was read, so its stream
        // keeps its settings.
        VideoStreamConfig &r = records[stream];
        r.codec = (uint8_t)rec->nCodec;
        r.frameRate = rec->nFrameRate;
        r.bitRate = rec->nBitRate;
        r.width = width;
        r.height = height;
        // The stored row is fetched before the camera is changed: if it is missing, the || stops
        // and nothing is sent.
        if (g_DBConfig.DBGetIpcInfoByIpcIDandStreamType(nIPCID, stream, &info) != 0 ||
            Qm_Ipc_SetVideoConfig(handle, records, 2) != 0) {
            WriteDebugLog("SetVideoEncoder(id:%d): H.265 stream %d not set through the camera SDK", nIPCID, stream);
            return -1;
        }
    } else {
        OnvifLink link;
        std::string service = OnvifServiceUrl(row.MOnvifIP, row.MOnvifPort);
        // The order matters: a silent camera is not asked to open its media service, and the
        // stored row, whose token names the encoder, is needed before the request is built.
        if (ConnectDevice(&link, service, row.MUserName, row.MPassword) == LinkResult::Silent ||
            OpenMedia(&link) != 0 || g_DBConfig.DBGetIpcInfoByIpcIDandStreamType(nIPCID, stream, &info) != 0)
            return -1;
        Media media;
        memset(&media, 0, sizeof media);
        cv_strncpy(media.szToken, info.MToken, sizeof media.szToken);
        cv_strncpy(media.szProfileToken, info.MToken, sizeof media.szProfileToken);
        media.nEncoding = rec->nCodec;
        media.nWidth = width;
        media.nHeight = height;
        media.nFrameRate = rec->nFrameRate;
        media.nBitrate = rec->nBitRate;
        if (link.media->SetVideoEncoder(&media) != 0) {
            WriteDebugLog("SetVideoEncoder(id:%d): encoder %s not set by ONVIF", nIPCID, info.MToken);
            return -1;
        }
    }
    // info came from the database, so columns not set here, such as the picture values and the
    // token, go back unchanged.
    cv_strncpy(info.MResolution, rec->szResolution, sizeof info.MResolution);
    snprintf(info.MCodec, sizeof info.MCodec, "%d", rec->nCodec);
    snprintf(info.MFrameRate, sizeof info.MFrameRate, "%d", rec->nFrameRate);
    snprintf(info.MBitrate, sizeof info.MBitrate, "%d", rec->nBitRate);
    // Runs before the row is written because it puts the accepted overlay values into info. If it
    // fails, the stored overlay values stay and the encoder change still counts.
    SetOsdToCamera(rec, &info);
    g_DBConfig.DBModifyIpcInfo(nIPCID, stream, &info);
    return 0;
}

// Gives a camera a new address, mask and gateway, and records address and mask once the camera has
// accepted them.
int CIPCControlModule::SetIpcNetwork(int nIPCID, const char *szAddress, const char *szMask, const char *szGateway)
{
    IpcDevInfo row;
    memset(&row, 0, sizeof row);
    if (!szAddress || !szMask || !szGateway || g_DBConfig.DBGetIpcByID(nIPCID, &row) != 0 ||
        !IsOnvifType(row.MIPCType))
        return -1;
    std::string service = OnvifServiceUrl(row.MOnvifIP, row.MOnvifPort);
    // The device service is addressed directly; no capabilities or media service are needed for
    // this.
    CDeviceMgr device(service.c_str(), row.MUserName, row.MPassword);
    Network net;
    memset(&net, 0, sizeof net);
    cv_strncpy(net.szAddress, szAddress, sizeof net.szAddress);
    cv_strncpy(net.szMask, szMask, sizeof net.szMask);
    cv_strncpy(net.szGateway, szGateway, sizeof net.szGateway);
    // The function takes no DNS server, so the gateway is entered as one.
    cv_strncpy(net.szDns, szGateway, sizeof net.szDns);
    // SetNetwork refuses anything but dotted IPv4 texts and a valid mask
    // before it sends a thing.
    if (device.SetNetwork(&net) != 0) {
        WriteDebugLog("SetIpcNetwork(id:%d): %s/%s via %s not set", nIPCID, net.szAddress, net.szMask, net.szGateway);
        return -1;
    }
    // Stored after the camera accepted, so a refused change leaves the old address in the row.
    g_DBConfig.DBModifyIpcNetwork(nIPCID, net.szAddress, net.szMask);
    return 0;
}
