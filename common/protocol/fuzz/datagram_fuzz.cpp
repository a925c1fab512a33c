// libFuzzer target: every decoder of the datagram codec, requests and answers,
// over one datagram as a receiver holds it (a heap copy of exactly the
// received length, so a read past it is caught).
#include <stdint.h>
#include <string.h>

#include "ClientProtocol.h"
#include "cv_common.h"

// Feeds the same bytes to each decoder in turn, whatever command code they carry, so the decoders'
// own length and code checks are what get exercised. Most results are ignored, as a bad memory
// access is the failure sought there. Answers holding arrays are also checked for counts within
// their bounds, and a trap makes the fuzzer report the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > MAX_ANSWER_DATAGRAM)
        return 0;
    // An empty input still gets a one-byte block, but len stays 0.
    uint8_t *copy = (uint8_t *)cv_malloc(size ? size : 1);
    if (size)
        memcpy(copy, data, size);
    int len = (int)size;

    LoginRequest login;
    DecodeLogin(copy, len, &login);
    NasMapPayload nas;
    DecodeNasMap(copy, len, &nas);
    char user[256];
    DecodeLogout(copy, len, user);
    int port = 0;
    DecodeServerPort(copy, len, &port);
    IsProbe(copy, len);
    // A 100-byte input holds only 96 bytes of this field, so the read must stop at len.
    GetText(copy, len, 4, 256);

    ServerPortChangedAnswer portChanged;
    DecodeServerPortChanged(copy, len, &portChanged);
    ServerInfoAnswer info;
    DecodeServerInfo(copy, len, &info);
    ResultAnswer result;
    DecodeResultAnswer(copy, len, &result);
    RecordStateAnswer record;
    DecodeRecordState(copy, len, &record);
    PlaybackOpenedAnswer opened;
    DecodePlaybackOpened(copy, len, &opened);
    SyncPlaybackOpenedAnswer sync;
    // A received count of 9 must come out clamped to 4, since readers index entries by it.
    if (DecodeSyncPlaybackOpened(copy, len, &sync) == DECODE_OK && (sync.nCount < 0 || sync.nCount > MAX_SYNC_CAMERAS))
        __builtin_trap();
    PlaybackTimeAnswer time;
    DecodePlaybackTime(copy, len, &time);
    PartitionScanDoneAnswer scan;
    DecodePartitionScanDone(copy, len, &scan);
    // Static because the record takes about 33 KB of stack otherwise.
    static PresetListAnswer presets;
    // A total of 300 must be refused, not clamped to 255.
    if (DecodePresetList(copy, len, &presets) == DECODE_OK &&
        (presets.nCount < 0 || presets.nCount > PRESETS_PER_DATAGRAM || presets.nTotal < presets.nCount ||
         presets.nTotal > PRESETS_ASKED))
        __builtin_trap();
    TourListAnswer tours;
    if (DecodeTourList(copy, len, &tours) == DECODE_OK && (tours.nCount < 0 || tours.nCount > MAX_TOURS))
        __builtin_trap();
    TourPointsAnswer points;
    if (DecodeTourPoints(copy, len, &points) == DECODE_OK && (points.nCount < 0 || points.nCount > MAX_TOUR_POINTS))
        __builtin_trap();
    AutoLoginInfoAnswer autoLogin;
    DecodeAutoLoginInfo(copy, len, &autoLogin);
    LogicalDrivesAnswer drives;
    DecodeLogicalDrives(copy, len, &drives);
    cv_free(copy);
    return 0;
}
