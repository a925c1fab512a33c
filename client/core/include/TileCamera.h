// What a video tile asks of a camera: the camera library's camera object in
// the form the client calls it (exclusive callbacks, up to 16 extra viewers,
// decoding choice, the frame gate, the motion count, recording and
// snapshots). CamlinkTileCamera adapts the library's CIpCamera to it; tests
// put a fake camera behind it.
//
// Callbacks run on the camera's decoder thread, one at a time per camera:
// extra viewers under the camera's lock, then the exclusive viewer without
// it. Setting or clearing a callback (SetVideoBufCallBack(NULL),
// RemoveCallback) returns only once a call of it in progress on another
// thread has finished, so a tile may free what its callback uses right after.
#ifndef CLIENTCORE_TILECAMERA_H
#define CLIENTCORE_TILECAMERA_H

#include <stdint.h>
#include <wchar.h>

#include <string>

namespace clientcore {

// frame: I420 or bottom-up BGR24 by the output format the stream was opened
// with; valid only during the call.
typedef int (*TileVideoCallBack)(void *camera, void *user, unsigned char *frame, int width, int height);
// samples: count 16-bit mono samples at 8000 Hz.
typedef int (*TileAudioCallBack)(void *camera, void *user, unsigned short *samples, int count);

class ITileCamera {
public:
    enum { MAX_EXTRA_VIEWERS = 16 };

    virtual ~ITileCamera() = default;

    virtual int SetVideoBufCallBack(TileVideoCallBack callback, void *user) = 0;
    virtual int SetAudioBufCallBack(TileAudioCallBack callback, void *user) = 0;
    virtual bool HasVideoBufCallBack() = 0;
    // The first free of 16 slots; nothing is stored when all are taken.
    virtual int AddCallback(TileVideoCallBack callback, void *user) = 0;
    virtual int RemoveCallback(void *user) = 0;
    virtual bool IsExistCallback() = 0;

    // -1 while the main stream is not open, or when asked to disable while
    // extra viewers are registered.
    virtual int SetDecodeEnable(bool main, bool enable) = 0;
    virtual bool IsSingleStream() = 0;
    virtual int SetFrameGate(bool on) = 0;
    virtual bool IsMainVideoFinish() = 0;

    // Frames with motion not yet flashed; decremented only above 0, in one
    // step: true when this call took one.
    virtual int GetMotionCount() = 0;
    virtual bool DecMotionCount() = 0;
    // -1 not recording, 2 alarm recording, 4 scheduled recording.
    virtual int GetRecordState() = 0;

    virtual int GetCameraId() = 0;
    virtual std::string GetIpText() = 0;
    virtual std::string GetMainUrl() = 0;
    // kbit/s of the decoding session; -1 while it is not open.
    virtual float getNetRate() = 0;
    // 0 H.264, 1 MPEG-4, 2 MJPEG, 3 H.265, -1 other.
    virtual int GetMainVideoCodec() = 0;

    virtual int SetSmoothStream(int mode) = 0;
    virtual int OpenMainStreamVideo(const char *url, int outputFormat) = 0;
    // folder: a local folder ('/'); mode 1 names the camera folder with its id.
    virtual int SetSaveDir(const std::string &folder, int mode) = 0;
    virtual int StartSaveAvi(int type) = 0;
    virtual int StopSaveAvi(int mask) = 0;
    virtual int SaveImage(int type, int count) = 0;
};

} // namespace clientcore

#endif
