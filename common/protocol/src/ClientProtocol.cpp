// Encoding and decoding of the client protocol's datagrams. Field by field:
// no received buffer is ever cast onto a record.
#include "ClientProtocol.h"

#include <string.h>
#include <strings.h>

#include <algorithm>

#include "cv_common.h"

namespace {

// Stores value low byte first whatever the host's own byte order, so both ends read the same
// number. Port 33606 is 0x8346 and goes out as 46 83 00 00. Nothing checks offset here: the four
// bytes from it on must lie inside d.
void PutInt(Datagram &d, int offset, int value)
{
    // Shifting an unsigned copy keeps negative values well defined: -1 becomes 0xffffffff and is
    // stored as four ff bytes, which ReadInt turns back into -1.
    uint32_t v = (uint32_t)value;
    d[offset] = (uint8_t)(v & 0xff);
    d[offset + 1] = (uint8_t)((v >> 8) & 0xff);
    d[offset + 2] = (uint8_t)((v >> 16) & 0xff);
    d[offset + 3] = (uint8_t)((v >> 24) & 0xff);
}

// At most size - 1 bytes of text; the rest of the field stays zero.
void PutText(Datagram &d, int offset, int size, const char *text)
{
    // Null counts as empty text: the field keeps the zeros that Make filled in.
    if (!text)
        return;
    // Holding back one byte guarantees a zero at the end of the field, so a 300-byte name in a
    // 256-byte field goes out as 255 bytes and a zero. The cut is silent. size must be at least 1,
    // since 0 would wrap to a huge limit.
    size_t n = strnlen(text, (size_t)size - 1);
    memcpy(&d[offset], text, n);
}

// Inverse of PutInt. The caller must have made sure that four bytes are readable at p; p needs no
// alignment, because the bytes are fetched one at a time. Each is widened to unsigned before the
// shift, as a top byte of 0x80 or more would not fit a signed int.
int ReadInt(const uint8_t *p)
{
    return (int)((uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24));
}

// Copies the field's text (up to its first zero, at most size - 1 bytes) and
// terminates it; out holds size bytes.
void ReadText(const uint8_t *p, int size, char *out)
{
    // The sender may have filled the field without a zero, so the search is bounded by the field
    // and not by the text. Up to size - 1 bytes are read from p, which is why the decoders compare
    // len with the full record size before coming here.
    size_t n = strnlen((const char *)p, (size_t)size - 1);
    memcpy(out, p, n);
    out[n] = '\0';
}

// Starts a datagram of its final size with the code in bytes 0 to 3. The zero fill is part of the
// format: fields left out and the tails of texts go out as zeros. size must be at least 4 for the
// code to fit.
Datagram Make(int code, int size)
{
    Datagram d((size_t)size, 0);
    PutInt(d, 0, code);
    return d;
}

} // namespace

// Brings a count into 0..max so that it can bound a loop or an array index. With max 48, -3 gives
// 0, 49 gives 48 and 48 stays. The decoders of the server's answers use it on counts that came
// from the network.
int ClampCount(int count, int max)
{
    if (count < 0)
        return 0;
    return count > max ? max : count;
}

// Bounded counterpart of ReadText: it accepts fields that lie partly or wholly outside the data
// and yields the part that is there, or an empty text. out must have room for size bytes, and for
// one byte even if size is 0 or less, as the terminator is written before the checks.
void GetTextField(const uint8_t *data, int len, int offset, int size, char *out)
{
    out[0] = '\0';
    if (!data || offset < 0 || offset >= len || size <= 0)
        return;
    // The tighter of two limits wins: room in out, less its terminator, and bytes left in the
    // data. For a 256-byte field with only 2 bytes left, min(255, 2) copies at most 2.
    size_t n = strnlen((const char *)data + offset, (size_t)std::min(size - 1, len - offset));
    memcpy(out, data + offset, n);
    out[n] = '\0';
}

// Returns 0 when there are too few bytes for a code, which looks the same as a datagram that
// carries code 0. Callers that must tell the two apart have to check the length themselves, as
// CheckCode does.
int DatagramCode(const uint8_t *data, int len)
{
    if (!data || len < 4)
        return 0;
    return ReadInt(data);
}

// A field that does not fit completely reads as 0, just like a 0 that was sent. With len 6 and
// offset 4 the result is 0 although two bytes of the field are present. The last offset that can
// be read is len - 4.
int GetInt(const uint8_t *data, int len, int offset)
{
    if (!data || offset < 0 || offset + 4 > len)
        return 0;
    return ReadInt(data + offset);
}

// Takes up to size bytes rather than size - 1, since a std::string needs no room for a terminator:
// a 256-byte field without a zero gives 256 characters here and 255 from GetTextField. size must
// not be negative, because the limit is converted to an unsigned type.
std::string GetText(const uint8_t *data, int len, int offset, int size)
{
    if (!data || offset < 0 || offset >= len)
        return std::string();
    int avail = std::min(size, len - offset);
    size_t n = strnlen((const char *)data + offset, (size_t)avail);
    return std::string((const char *)data + offset, n);
}

// ---- decoding ------------------------------------------------------------------

int DecodeLogin(const uint8_t *data, int len, LoginRequest *out)
{
    // One length check covers all the fixed offsets read below, and bytes beyond the record are
    // ignored. On DECODE_SHORT out is left as it was. The code itself is not compared in these
    // request decoders, so the caller has to choose the right one by DatagramCode first.
    if (!data || len < SIZE_USER_LOGIN)
        return DECODE_SHORT;
    ReadText(data + off::LOGIN_USER, 256, out->szUser);
    ReadText(data + off::LOGIN_PASSWORD, 256, out->szPassword);
    return DECODE_OK;
}

// The 256 in the parameter is not enforced by the language, which passes a plain pointer; the
// caller must supply that many bytes.
int DecodeLogout(const uint8_t *data, int len, char szUser[256])
{
    if (!data || len < SIZE_USER_LOGOUT)
        return DECODE_SHORT;
    ReadText(data + off::LOGOUT_USER, 256, szUser);
    return DECODE_OK;
}

// Hands over the number as sent, without a range check, so negative values or values above 65535
// reach the caller. *port is unchanged on DECODE_SHORT.
int DecodeServerPort(const uint8_t *data, int len, int *port)
{
    if (!data || len < SIZE_SET_SERVER_PORT)
        return DECODE_SHORT;
    *port = ReadInt(data + off::SP_PORT);
    return DECODE_OK;
}

int DecodeNasMap(const uint8_t *data, int len, NasMapPayload *out)
{
    if (!data || len < SIZE_NAS_MAP)
        return DECODE_SHORT;
    // ReadText writes nothing after its terminator. Clearing first keeps the tails of the text
    // arrays free of leftovers from an earlier use of the same record.
    memset(out, 0, sizeof(*out));
    out->nOperation = ReadInt(data + off::NAS_OPERATION);
    out->nNasID = ReadInt(data + off::NAS_ID);
    ReadText(data + off::NAS_UNIT, 256, out->szUnit);
    out->nMapped = ReadInt(data + off::NAS_MAPPED);
    ReadText(data + off::NAS_PATH, 256, out->szMapPath);
    ReadText(data + off::NAS_USER, 256, out->szMapUserName);
    ReadText(data + off::NAS_PASSWORD, 256, out->szMapPassword);
    // The flag takes a single byte in the datagram, unlike the four-byte numbers above, so ReadInt
    // would pull in neighbouring bytes.
    out->bFlag = data[off::NAS_FLAG];
    return DECODE_OK;
}

// A probe has no code, just five letters compared without regard to case. They must end at a zero
// or at the end of the datagram: exactly 5 bytes pass, 20 bytes with a zero at index 5 pass, and a
// sixth nonzero byte makes n at least 6 and fails.
bool IsProbe(const uint8_t *data, int len)
{
    if (!data || len < 5)
        return false;
    size_t n = strnlen((const char *)data, (size_t)len);
    return n == 5 && strncasecmp((const char *)data, DISCOVERY_PROBE, 5) == 0;
}

// ---- encoding of requests ------------------------------------------------------

Datagram EncodeLogin(const char *user, const char *password)
{
    // The encoders share one pattern: Make fixes size and code, then PutInt and PutText fill in
    // the fields. They report no errors; text that is too long is shortened and null text is sent
    // empty.
    Datagram d = Make(CLT_USER_LOGIN, SIZE_USER_LOGIN);
    PutText(d, off::LOGIN_USER, 256, user);
    PutText(d, off::LOGIN_PASSWORD, 256, password);
    return d;
}

Datagram EncodeLogout(const char *user)
{
    Datagram d = Make(CLT_USER_LOGOUT, SIZE_USER_LOGOUT);
    PutText(d, off::LOGOUT_USER, 256, user);
    return d;
}

// Serves requests and answers alike. It does not check that the code really goes without fields.
Datagram EncodeCodeOnly(int code)
{
    return Make(code, SIZE_CODE_ONLY);
}

Datagram EncodeIpcControl(int ipcId, int action, int value, const char *param)
{
    Datagram d = Make(CLT_IPC_CONTROL, SIZE_IPC_CONTROL);
    PutInt(d, off::CTRL_IPCID, ipcId);
    PutInt(d, off::CTRL_ACTION, action);
    PutInt(d, off::CTRL_VALUE, value);
    PutText(d, off::CTRL_PARAM, 256, param);
    return d;
}

Datagram EncodeIntRequest(int code, int value)
{
    // Eight bytes: the code in 0 to 3 and the value in 4 to 7. The caller must pick a code whose
    // record has this layout.
    Datagram d = Make(code, 8);
    PutInt(d, 4, value);
    return d;
}

Datagram EncodeVideoEncoder(int ipcId, const VideoEncoderRecord &e)
{
    Datagram d = Make(CLT_SET_VIDEO_ENCODER, SIZE_SET_VIDEO_ENCODER);
    // The REC_ offsets count from the start of the encoder record, which sits inside the datagram
    // behind the camera's id. Leaving out r would write over the head of the datagram.
    const int r = off::ENC_RECORD;
    PutInt(d, off::ENC_IPCID, ipcId);
    PutInt(d, r + off::REC_UNUSED, e.nUnused);
    PutInt(d, r + off::REC_STREAM, e.nStream);
    PutInt(d, r + off::REC_CODEC, e.nCodec);
    PutText(d, r + off::REC_RESOLUTION, 256, e.szResolution);
    PutInt(d, r + off::REC_FRAME_RATE, e.nFrameRate);
    PutInt(d, r + off::REC_BIT_RATE, e.nBitRate);
    PutInt(d, r + off::REC_OVERLAY_ON, e.nOverlayOn);
    PutText(d, r + off::REC_OVERLAY_TEXT, 256, e.szOverlayText);
    PutInt(d, r + off::REC_OVERLAY_POS, e.nOverlayPos);
    PutInt(d, r + off::REC_DATE_ON, e.nDateOn);
    PutInt(d, r + off::REC_DATE_FORMAT, e.nDateFormat);
    PutInt(d, r + off::REC_DATE_POS, e.nDatePos);
    return d;
}

Datagram EncodeIpcNetwork(int ipcId, const char *addr, const char *mask, const char *gateway)
{
    Datagram d = Make(CLT_SET_IPC_NETWORK, SIZE_SET_IPC_NETWORK);
    PutInt(d, off::NET_IPCID, ipcId);
    // The three addresses travel as text of up to 63 characters and are not parsed or checked
    // here.
    PutText(d, off::NET_ADDRESS, 64, addr);
    PutText(d, off::NET_MASK, 64, mask);
    PutText(d, off::NET_GATEWAY, 64, gateway);
    return d;
}

Datagram EncodePtzList(int ipcId, int kind, int extra)
{
    Datagram d = Make(CLT_GET_PTZ_LIST, SIZE_GET_PTZ_LIST);
    PutInt(d, off::PTZ_IPCID, ipcId);
    PutInt(d, off::PTZ_KIND, kind);
    PutInt(d, off::PTZ_EXTRA, extra);
    return d;
}

Datagram EncodeTourPointsRequest(int ipcId, int tour)
{
    Datagram d = Make(CLT_GET_TOUR_POINTS, SIZE_GET_TOUR_POINTS);
    PutInt(d, off::TP_IPCID, ipcId);
    PutInt(d, off::TP_TOUR, tour);
    return d;
}

Datagram EncodePresetTour(int code, int ipcId, int tour, int count, const TourPoint *points)
{
    Datagram d = Make(code, SIZE_PRESET_TOUR);
    // The count word carries the caller's number as given; the clamp below only limits how many
    // points are copied. A receiver has to bound the count itself before using it as an index.
    PutInt(d, off::PT_COUNT, count);
    PutInt(d, off::PT_IPCID, ipcId);
    PutInt(d, off::PT_TOUR, tour);
    int n = ClampCount(count, MAX_TOUR_POINTS);
    // Goes through all slots, not just the used ones, because an empty slot is marked by -1 in its
    // three numbers and the zero fill alone would look like real zeros. With count 2, slots 0 and
    // 1 are copied and the rest get -1. Null points make every slot empty.
    for (int i = 0; i < MAX_TOUR_POINTS; i++) {
        int o = off::PT_POINTS + i * off::PT_POINT_SIZE;
        TourPoint p = (points && i < n) ? points[i] : TourPoint{-1, -1, -1};
        PutInt(d, o, p.nPreset);
        PutInt(d, o + 4, p.nSpeed);
        PutInt(d, o + 8, p.nTime);
    }
    return d;
}

Datagram EncodeOpenPlayback(const char *startTime, int ipcId, int view)
{
    Datagram d = Make(CLT_OPEN_PLAYBACK, SIZE_OPEN_PLAYBACK);
    PutText(d, off::OP_TIME, 256, startTime);
    PutInt(d, off::OP_IPCID, ipcId);
    PutInt(d, off::OP_VIEW, view);
    return d;
}

Datagram EncodeSyncPlayback(int count, const PlaybackEntry *entries, const char *startTime)
{
    Datagram d = Make(CLT_OPEN_SYNC_PLAYBACK, SIZE_OPEN_SYNC_PLAYBACK);
    PutInt(d, off::SP_COUNT, count);
    int n = ClampCount(count, MAX_SYNC_CAMERAS);
    // Unused slots stay zero here, with no -1 marker as in the tour points. Null entries leave all
    // slots zero while the count is still sent as given.
    for (int i = 0; entries && i < n; i++) {
        PutInt(d, off::SP_ENTRIES + i * off::SP_ENTRY_SIZE, entries[i].nFirst);
        PutInt(d, off::SP_ENTRIES + i * off::SP_ENTRY_SIZE + 4, entries[i].nView);
    }
    PutText(d, off::SP_TIME, 256, startTime);
    return d;
}

Datagram EncodePlaybackCtrl(int sync, int view, int action)
{
    Datagram d = Make(CLT_PLAYBACK_CTRL, SIZE_PLAYBACK_CTRL);
    PutInt(d, off::PC_SYNC, sync);
    PutInt(d, off::PC_VIEW, view);
    PutInt(d, off::PC_ACTION, action);
    return d;
}

// Mirror of DecodeNasMap. A field added or moved in one has to change in the other as well.
Datagram EncodeNasMap(const NasMapPayload &r)
{
    Datagram d = Make(CLT_NAS_MAP, SIZE_NAS_MAP);
    PutInt(d, off::NAS_OPERATION, r.nOperation);
    PutInt(d, off::NAS_ID, r.nNasID);
    PutText(d, off::NAS_UNIT, 256, r.szUnit);
    PutInt(d, off::NAS_MAPPED, r.nMapped);
    PutText(d, off::NAS_PATH, 256, r.szMapPath);
    PutText(d, off::NAS_USER, 256, r.szMapUserName);
    PutText(d, off::NAS_PASSWORD, 256, r.szMapPassword);
    // Written directly as one byte, since PutInt would also touch the three bytes after it.
    d[off::NAS_FLAG] = r.bFlag;
    return d;
}

Datagram EncodeSetServerPort(int port)
{
    Datagram d = Make(CLT_SET_SERVER_PORT, SIZE_SET_SERVER_PORT);
    PutInt(d, off::SP_PORT, port);
    return d;
}

Datagram EncodeSetAutoLogin(int enable, const char *user, const char *password)
{
    Datagram d = Make(CLT_SET_AUTOLOGIN, SIZE_SET_AUTOLOGIN);
    // The user and password are written whatever enable says, so turning the login off does not
    // blank them by itself.
    PutInt(d, off::AL_ENABLE, enable);
    PutText(d, off::AL_USER, 256, user);
    PutText(d, off::AL_PASSWORD, 256, password);
    return d;
}

// ---- encoding of answers and notices --------------------------------------------

Datagram EncodeServerInfo(const char *name, const char *ip, const char *port)
{
    // The port is text in this answer, while EncodeServerPortChanged sends it as a number.
    Datagram d = Make(SRV_SERVER_INFO, SIZE_SERVER_INFO);
    PutText(d, off::SI_NAME, 256, name);
    PutText(d, off::SI_IP, 256, ip);
    PutText(d, off::SI_PORT, 256, port);
    return d;
}

Datagram EncodeServerPortChanged(int result, int port)
{
    Datagram d = Make(SRV_SERVER_PORT_CHANGED, SIZE_SERVER_PORT_CHANGED);
    PutInt(d, off::PCH_RESULT, result);
    PutInt(d, off::PCH_PORT, port);
    return d;
}

// One layout, code and number, for a whole group of answers. DecodeResultAnswer accepts only the
// codes listed in IsResultCode, so a new code sent this way has to be added there too.
Datagram EncodeResult(int code, int result)
{
    Datagram d = Make(code, SIZE_RESULT);
    PutInt(d, off::RESULT, result);
    return d;
}

Datagram EncodeRecordState(int state, int ipcId)
{
    Datagram d = Make(SRV_IPC_RECORD_STATE, SIZE_RECORD_STATE);
    PutInt(d, off::RS_STATE, state);
    PutInt(d, off::RS_IPCID, ipcId);
    return d;
}

Datagram EncodePlaybackOpened(int slot, int view)
{
    Datagram d = Make(SRV_PLAYBACK_OPENED, SIZE_PLAYBACK_OPENED);
    PutInt(d, off::PO_SLOT, slot);
    PutInt(d, off::PO_VIEW, view);
    return d;
}

Datagram EncodeSyncPlaybackOpened(int count, const PlaybackEntry *entries)
{
    Datagram d = Make(SRV_SYNC_PLAYBACK_OPENED, SIZE_SYNC_PLAYBACK_OPENED);
    // Clamped before it is stored, so the count sent never exceeds the slots. It may still exceed
    // what was filled: with null entries the slots stay zero.
    int n = ClampCount(count, MAX_SYNC_CAMERAS);
    PutInt(d, off::SO_COUNT, n);
    for (int i = 0; entries && i < n; i++) {
        // Eight bytes per entry, two numbers of four. DecodeSyncPlaybackOpened uses the same
        // stride and must change along with it.
        PutInt(d, off::SO_ENTRIES + i * 8, entries[i].nFirst);
        PutInt(d, off::SO_ENTRIES + i * 8 + 4, entries[i].nView);
    }
    return d;
}

Datagram EncodePlaybackTime(int sync, int view, const char *time, int speed)
{
    Datagram d = Make(SRV_SYNC_PLAYBACK_TIME, SIZE_SYNC_PLAYBACK_TIME);
    PutInt(d, off::ST_SYNC, sync);
    PutInt(d, off::ST_VIEW, view);
    PutText(d, off::ST_TIME, 256, time);
    PutInt(d, off::ST_SPEED, speed);
    return d;
}

Datagram EncodePartitionScanDone(const char *name)
{
    Datagram d = Make(SRV_PARTITION_SCAN_DONE, SIZE_PARTITION_SCAN_DONE);
    PutText(d, off::SD_NAME, 256, name);
    return d;
}

Datagram EncodePresetList(int result, int count, int total, int part, const PresetEntry *entries)
{
    Datagram d = Make(SRV_PRESET_LIST, SIZE_PRESET_LIST);
    // count covers this datagram alone, total the whole series. The datagram has its full size
    // however few entries are filled, and the unused ones stay zero.
    int n = ClampCount(count, PRESETS_PER_DATAGRAM);
    PutInt(d, off::PL_RESULT, result);
    PutInt(d, off::PL_COUNT, n);
    PutInt(d, off::PL_TOTAL, total);
    PutInt(d, off::PL_PART, part);
    for (int i = 0; entries && i < n; i++) {
        int o = off::PL_ENTRIES + i * off::PL_ENTRY_SIZE;
        // An entry is a four-byte token followed by a 256-byte name, 260 bytes in all.
        PutInt(d, o, entries[i].nToken);
        PutText(d, o + 4, 256, entries[i].szName);
    }
    return d;
}

// Spreads the presets over datagrams of up to 128: 300 of them go out as 128 with part 0, 128 with
// part 1 and 44 with part 2, each stating the total of 300. The result is never empty, so even a
// failure yields one datagram that carries the result code.
std::vector<Datagram> SplitPresetList(int result, const PresetEntry *entries, int total)
{
    std::vector<Datagram> out;
    // Either case becomes a total of 0, which ends up as one datagram with count 0 and part 2.
    if (total < 0 || !entries)
        total = 0;
    // Rounds up: 255 gives (255 + 127) / 128 = 2. The case of 128 or fewer is separate because
    // rounding up 0 would give no datagram at all.
    int datagrams = total <= PRESETS_PER_DATAGRAM ? 1 : (total + PRESETS_PER_DATAGRAM - 1) / PRESETS_PER_DATAGRAM;
    int sent = 0;
    for (int i = 0; i < datagrams; i++) {
        int remaining = total - sent;
        // Strictly less, so a full datagram gets part 0 or 1 even when it is the last: 128 presets
        // go out as one datagram with part 0. A receiver has to compare the entries it has with
        // the total to know that the series is complete.
        if (remaining < PRESETS_PER_DATAGRAM) {
            out.push_back(EncodePresetList(result, remaining, total, 2, entries ? entries + sent : NULL));
            sent += remaining;
        } else {
            // entries needs no null check here: null forces total to 0, and that takes the branch
            // above.
            out.push_back(EncodePresetList(result, PRESETS_PER_DATAGRAM, total, i == 0 ? 0 : 1, entries + sent));
            sent += PRESETS_PER_DATAGRAM;
        }
    }
    return out;
}

Datagram EncodeTourList(int result, const TourEntry *entries, int count)
{
    Datagram d = Make(SRV_TOUR_LIST, SIZE_TOUR_LIST);
    int n = ClampCount(count, MAX_TOURS);
    PutInt(d, off::TL_RESULT, result);
    PutInt(d, off::TL_COUNT, n);
    for (int i = 0; i < MAX_TOURS; i++) {
        int o = off::TL_ENTRIES + i * off::TL_ENTRY_SIZE;
        // An empty slot is marked by token -1; its name and flags keep the zero fill.
        if (entries && i < n) {
            PutText(d, o, 128, entries[i].szName);
            PutInt(d, o + 128, entries[i].nToken);
            // The two flags are single bytes right behind the 128-byte name and the four-byte
            // token, hence 132 and 133.
            d[o + 132] = entries[i].flags[0];
            d[o + 133] = entries[i].flags[1];
        } else {
            PutInt(d, o + 128, -1);
        }
    }
    return d;
}

Datagram EncodeTourPoints(int result, const TourPoint *points, int count)
{
    Datagram d = Make(SRV_TOUR_POINTS, SIZE_TOUR_POINTS);
    int n = ClampCount(count, MAX_TOUR_POINTS);
    PutInt(d, off::TPA_RESULT, result);
    // Here the clamped count is sent, unlike in EncodePresetTour: for 60 points the answer says
    // 48. Empty slots are again filled with -1.
    PutInt(d, off::TPA_COUNT, n);
    for (int i = 0; i < MAX_TOUR_POINTS; i++) {
        int o = off::TPA_POINTS + i * 12;
        TourPoint p = (points && i < n) ? points[i] : TourPoint{-1, -1, -1};
        PutInt(d, o, p.nPreset);
        PutInt(d, o + 4, p.nSpeed);
        PutInt(d, o + 8, p.nTime);
    }
    return d;
}

Datagram EncodeAutoLoginInfo(int enable, const char *user, const char *password)
{
    Datagram d = Make(SRV_AUTOLOGIN_INFO, SIZE_AUTOLOGIN_INFO);
    PutInt(d, off::ALI_ENABLE, enable);
    PutText(d, off::ALI_USER, 256, user);
    PutText(d, off::ALI_PASSWORD, 256, password);
    return d;
}

Datagram EncodeLogicalDrives(const char16_t *list, int lengthChars)
{
    Datagram d = Make(SRV_LOGICAL_DRIVES, SIZE_LOGICAL_DRIVES);
    // The list is a run of names that each end in a zero, with one more zero closing the list, and
    // lengthChars includes both final zeros. They are not copied because the zero fill supplies
    // them: a length of 9 copies 7 characters. A length of 2 or less copies nothing.
    int n = lengthChars - 2;
    // Keeps the last two characters of the field zero even for a list that is too long, so a
    // reader still finds the double zero that ends it.
    if (n > DRIVE_LIST_CHARS - 2)
        n = DRIVE_LIST_CHARS - 2;
    for (int i = 0; list && i < n; i++) {
        // Each UTF-16 unit goes out low byte first, as the numbers do: 'C' becomes 43 00.
        d[off::DRV_LIST + 2 * i] = (uint8_t)(list[i] & 0xff);
        d[off::DRV_LIST + 2 * i + 1] = (uint8_t)(list[i] >> 8);
    }
    return d;
}
