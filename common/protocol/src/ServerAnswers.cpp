// The client's decoders of the server's answers. Each works on a zero-filled
// copy of its record's size, so a short datagram reads as the zero-filled
// record a receiver keeps and nothing past the received bytes is touched.
#include "ClientProtocol.h"

#include <string.h>

#include <algorithm>
#include <vector>

namespace {

// Lets the decoders use fixed offsets without comparing each one with the received length: missing
// bytes read as zero and surplus bytes are dropped. It owns its copy, so data is not needed once
// the constructor has returned.
class Record {
public:
    // The first min(len, size) bytes of data in a zeroed buffer of size bytes.
    Record(const uint8_t *data, int len, int size) : bytes_((size_t)size, 0)
    {
        // len must be positive before it is converted to size_t, where a negative one would become
        // huge. Null data or a len of 0 or less leaves the record all zero.
        if (data && len > 0)
            memcpy(bytes_.data(), data, (size_t)std::min(len, size));
    }
    // A number cut off in transit keeps the low bytes that arrived, because the padding stands in
    // for the high ones. GetInt on the raw data would give 0 instead.
    int Int(int offset) const { return GetInt(bytes_.data(), (int)bytes_.size(), offset); }
    void Text(int offset, int size, char *out) const
    {
        GetTextField(bytes_.data(), (int)bytes_.size(), offset, size, out);
    }
    // No bounds check, unlike Int and Text, which return 0 or an empty text outside the record.
    // Offsets must come from the layout of the size given to the constructor.
    uint8_t Byte(int offset) const { return bytes_[(size_t)offset]; }

private:
    std::vector<uint8_t> bytes_;
};

// DECODE_OK when the datagram carries code, else why not.
int CheckCode(const uint8_t *data, int len, int code)
{
    // Checked separately because DatagramCode returns 0 for short data, which would then be
    // reported as DECODE_UNKNOWN instead of DECODE_SHORT.
    if (!data || len < 4)
        return DECODE_SHORT;
    return DatagramCode(data, len) == code ? DECODE_OK : DECODE_UNKNOWN;
}

// The codes whose answer is just one number after the code, as EncodeResult builds it. A code
// missing here makes DecodeResultAnswer return DECODE_UNKNOWN.
bool IsResultCode(int code)
{
    switch (code) {
    case SRV_SET_IPC_NETWORK_DONE:
    case SRV_SET_VIDEO_ENCODER_DONE:
    case SRV_IPC_ALARM_START:
    case SRV_IPC_ALARM_STOP:
    case SRV_PLAYBACK_STOP:
    case SRV_ADD_NAS_DONE:
    case SRV_MODIFY_NAS_DONE:
    case SRV_DELETE_NAS_DONE:
    case SRV_MAPPED_NAS_DONE:
    case SRV_UNMAPPED_NAS_DONE:
    case SRV_SET_AUTOLOGIN_DONE:
    case SRV_SET_TOUR_DONE:
        return true;
    default:
        return false;
    }
}

// Whether one datagram of a preset answer fits a series the server sends: a
// total of 0 or more, at most what it asks the camera for, and parts of 128
// entries before the last.
bool PresetSeriesFits(int count, int total, int part)
{
    // count arrives already clamped to 0..128. A total below it contradicts itself: 10 entries of
    // 5.
    if (total < 0 || total > PRESETS_ASKED || total < count)
        return false;
    // Part 2 closes a series, so everything before it must be full datagrams. 127 of 255 leaves
    // 128 and fits; 100 of 255 leaves 155 and does not. A series of one has count equal to total
    // and leaves 0.
    if (part == 2)
        return (total - count) % PRESETS_PER_DATAGRAM == 0;
    // Applies to any part number other than 2, not just 0 and 1.
    return count == PRESETS_PER_DATAGRAM;
}

} // namespace

int DecodeServerPortChanged(const uint8_t *data, int len, ServerPortChangedAnswer *out)
{
    // The decoders here clear the answer before the first check, so after a failure the caller
    // finds zeros and not values from an earlier datagram.
    memset(out, 0, sizeof *out);
    int rc = CheckCode(data, len, SRV_SERVER_PORT_CHANGED);
    if (rc != DECODE_OK)
        return rc;
    Record r(data, len, SIZE_SERVER_PORT_CHANGED);
    out->nResult = r.Int(off::PCH_RESULT);
    out->nPort = r.Int(off::PCH_PORT);
    return DECODE_OK;
}

int DecodeServerInfo(const uint8_t *data, int len, ServerInfoAnswer *out)
{
    memset(out, 0, sizeof *out);
    int rc = CheckCode(data, len, SRV_SERVER_INFO);
    if (rc != DECODE_OK)
        return rc;
    Record r(data, len, SIZE_SERVER_INFO);
    r.Text(off::SI_NAME, 256, out->szName);
    r.Text(off::SI_IP, 256, out->szIP);
    r.Text(off::SI_PORT, 256, out->szPort);
    return DECODE_OK;
}

int DecodeResultAnswer(const uint8_t *data, int len, ResultAnswer *out)
{
    memset(out, 0, sizeof *out);
    // CheckCode compares with a single code, while this decoder takes a group of them, so the
    // length test is repeated here.
    if (!data || len < 4)
        return DECODE_SHORT;
    int code = DatagramCode(data, len);
    if (!IsResultCode(code))
        return DECODE_UNKNOWN;
    Record r(data, len, SIZE_RESULT);
    // Kept in the answer because the caller needs it to tell which operation the number belongs
    // to.
    out->nCode = code;
    out->nValue = r.Int(off::RESULT);
    return DECODE_OK;
}

int DecodeRecordState(const uint8_t *data, int len, RecordStateAnswer *out)
{
    memset(out, 0, sizeof *out);
    int rc = CheckCode(data, len, SRV_IPC_RECORD_STATE);
    if (rc != DECODE_OK)
        return rc;
    Record r(data, len, SIZE_RECORD_STATE);
    out->nState = r.Int(off::RS_STATE);
    out->nIPCID = r.Int(off::RS_IPCID);
    return DECODE_OK;
}

int DecodePlaybackOpened(const uint8_t *data, int len, PlaybackOpenedAnswer *out)
{
    memset(out, 0, sizeof *out);
    int rc = CheckCode(data, len, SRV_PLAYBACK_OPENED);
    if (rc != DECODE_OK)
        return rc;
    Record r(data, len, SIZE_PLAYBACK_OPENED);
    out->nSlot = r.Int(off::PO_SLOT);
    out->nView = r.Int(off::PO_VIEW);
    return DECODE_OK;
}

int DecodeSyncPlaybackOpened(const uint8_t *data, int len, SyncPlaybackOpenedAnswer *out)
{
    memset(out, 0, sizeof *out);
    int rc = CheckCode(data, len, SRV_SYNC_PLAYBACK_OPENED);
    if (rc != DECODE_OK)
        return rc;
    Record r(data, len, SIZE_SYNC_PLAYBACK_OPENED);
    // Limits the count to the array, so callers may use it as a loop bound over entries.
    out->nCount = ClampCount(r.Int(off::SO_COUNT), MAX_SYNC_CAMERAS);
    // Fills all slots whatever the count says. Those past the count hold what the sender put
    // there, zeros in the case of EncodeSyncPlaybackOpened.
    for (int i = 0; i < MAX_SYNC_CAMERAS; i++) {
        out->entries[i].nFirst = r.Int(off::SO_ENTRIES + i * 8);
        out->entries[i].nView = r.Int(off::SO_ENTRIES + i * 8 + 4);
    }
    return DECODE_OK;
}

int DecodePlaybackTime(const uint8_t *data, int len, PlaybackTimeAnswer *out)
{
    memset(out, 0, sizeof *out);
    int rc = CheckCode(data, len, SRV_SYNC_PLAYBACK_TIME);
    if (rc != DECODE_OK)
        return rc;
    Record r(data, len, SIZE_SYNC_PLAYBACK_TIME);
    out->nSync = r.Int(off::ST_SYNC);
    out->nView = r.Int(off::ST_VIEW);
    r.Text(off::ST_TIME, 256, out->szTime);
    out->nSpeed = r.Int(off::ST_SPEED);
    return DECODE_OK;
}

int DecodePartitionScanDone(const uint8_t *data, int len, PartitionScanDoneAnswer *out)
{
    memset(out, 0, sizeof *out);
    int rc = CheckCode(data, len, SRV_PARTITION_SCAN_DONE);
    if (rc != DECODE_OK)
        return rc;
    Record r(data, len, SIZE_PARTITION_SCAN_DONE);
    r.Text(off::SD_NAME, 256, out->szName);
    return DECODE_OK;
}

int DecodePresetList(const uint8_t *data, int len, PresetListAnswer *out)
{
    memset(out, 0, sizeof *out);
    int rc = CheckCode(data, len, SRV_PRESET_LIST);
    if (rc != DECODE_OK)
        return rc;
    Record r(data, len, SIZE_PRESET_LIST);
    out->nResult = r.Int(off::PL_RESULT);
    // Clamped before the series is judged: a count of 100000 with total 255 and part 0 turns into
    // 128 and passes.
    out->nCount = ClampCount(r.Int(off::PL_COUNT), PRESETS_PER_DATAGRAM);
    out->nTotal = r.Int(off::PL_TOTAL);
    out->nPart = r.Int(off::PL_PART);
    if (!PresetSeriesFits(out->nCount, out->nTotal, out->nPart)) {
        // The header fields are already stored at this point. Clearing again keeps a refused
        // answer from showing a count or total.
        memset(out, 0, sizeof *out);
        return DECODE_REFUSED;
    }
    // Only the counted entries are read; the others stay zero from the first clearing. In a short
    // datagram, counted entries beyond the received bytes are zero or empty as well, with no error
    // reported.
    for (int i = 0; i < out->nCount; i++) {
        int o = off::PL_ENTRIES + i * off::PL_ENTRY_SIZE;
        out->entries[i].nToken = r.Int(o);
        r.Text(o + 4, 256, out->entries[i].szName);
    }
    return DECODE_OK;
}

int DecodeTourList(const uint8_t *data, int len, TourListAnswer *out)
{
    memset(out, 0, sizeof *out);
    int rc = CheckCode(data, len, SRV_TOUR_LIST);
    if (rc != DECODE_OK)
        return rc;
    Record r(data, len, SIZE_TOUR_LIST);
    out->nResult = r.Int(off::TL_RESULT);
    out->nCount = ClampCount(r.Int(off::TL_COUNT), MAX_TOURS);
    // Reads the empty slots too, so their token of -1 reaches the caller. In a short datagram the
    // missing slots have token 0 instead, so nCount is the surer guide to which are used.
    for (int i = 0; i < MAX_TOURS; i++) {
        int o = off::TL_ENTRIES + i * off::TL_ENTRY_SIZE;
        r.Text(o, 128, out->entries[i].szName);
        out->entries[i].nToken = r.Int(o + 128);
        out->entries[i].flags[0] = r.Byte(o + 132);
        out->entries[i].flags[1] = r.Byte(o + 133);
    }
    return DECODE_OK;
}

int DecodeTourPoints(const uint8_t *data, int len, TourPointsAnswer *out)
{
    memset(out, 0, sizeof *out);
    int rc = CheckCode(data, len, SRV_TOUR_POINTS);
    if (rc != DECODE_OK)
        return rc;
    Record r(data, len, SIZE_TOUR_POINTS);
    out->nResult = r.Int(off::TPA_RESULT);
    out->nCount = ClampCount(r.Int(off::TPA_COUNT), MAX_TOUR_POINTS);
    for (int i = 0; i < MAX_TOUR_POINTS; i++) {
        // Twelve bytes per point, three numbers of four, as EncodeTourPoints writes them.
        int o = off::TPA_POINTS + i * 12;
        out->points[i].nPreset = r.Int(o);
        out->points[i].nSpeed = r.Int(o + 4);
        out->points[i].nTime = r.Int(o + 8);
    }
    return DECODE_OK;
}

int DecodeAutoLoginInfo(const uint8_t *data, int len, AutoLoginInfoAnswer *out)
{
    memset(out, 0, sizeof *out);
    int rc = CheckCode(data, len, SRV_AUTOLOGIN_INFO);
    if (rc != DECODE_OK)
        return rc;
    Record r(data, len, SIZE_AUTOLOGIN_INFO);
    out->nEnable = r.Int(off::ALI_ENABLE);
    r.Text(off::ALI_USER, 256, out->szUser);
    r.Text(off::ALI_PASSWORD, 256, out->szPassword);
    return DECODE_OK;
}

int DecodeLogicalDrives(const uint8_t *data, int len, LogicalDrivesAnswer *out)
{
    // Also provides the closing zero: the loop below stops one character early and leaves the last
    // one as set here.
    memset(out, 0, sizeof *out);
    int rc = CheckCode(data, len, SRV_LOGICAL_DRIVES);
    if (rc != DECODE_OK)
        return rc;
    // Below, each character is put together from two bytes, low one first: 43 00 gives 'C'.
    Record r(data, len, SIZE_LOGICAL_DRIVES);
    // The last character stays zero: the list always ends.
    for (int i = 0; i < DRIVE_LIST_CHARS - 1; i++)
        out->drives[i] = (char16_t)(r.Byte(off::DRV_LIST + 2 * i) | (r.Byte(off::DRV_LIST + 2 * i + 1) << 8));
    return DECODE_OK;
}
