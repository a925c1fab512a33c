// One camera as a program uses it: a main stream session and an optional sub
// stream session, which of them decodes, the frame pipeline (display, motion
// detector, snapshot, the caller's callback), AVI recording by hand, motion and
// schedule into one file at a time, JPEG snapshots, and the schedules. Made
// and deleted by a CIpCameraManager, whose thread runs OnTimer every 50 ms.
//
// Threads that enter: callers' threads (every public operation); the
// manager's timer thread (OnTimer: segment rolls, the motion tail, the
// schedule, follow-up snapshots); each session's decoder thread (DoVideoBuffer,
// DoAudioBuffer, DoDataBuffer, hence every callback); the program's pacing
// timer (SendVideoCond).
//
// Locks, in this order: the manager's list lock; the stream lock (opens and
// closes of the sessions, one at a time); the camera lock (IpcLock: the
// recording state, the name, the receiver table; recursive); the schedule's
// lock. Leaf locks: the detector lock, the snapshot lock, the URL lock, each
// callback slot. The decoder thread takes the camera lock inside StartSaveAvi
// and GetImagePath, and in the later form around the receivers of each frame;
// nothing waits for a decoder thread while holding the camera lock, and a
// caller that holds it must not open or close streams nor call the manager.
//
// Two forms (InterfaceForm): a camera made through the manager's wide-name
// calls serves the client program (the later form: receiver table, network
// rate, codec index, wide names and folders, the log file); one made through
// the narrow calls serves the camera SDK (the earlier form).
#pragma once

#include <stdint.h>
#include <wchar.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>

#include "CallbackSlot.h"
#include "CamlinkExport.h"
#include "MotionDetector.h"
#include "TimeManager.h"
#include "UrlVideoSession.h"
#include "VideoDisplayer.h"
#include "cv_common.h"

class CDisplaySink;

namespace camlink {

class CQmP2PCamera;

// frame: I420 (Y, U, V planes packed) or BGR24 stored bottom row first, by the
// camera's output format; valid only during the call. Results are ignored.
typedef int (*VideoBufCallBack)(void *camera, void *user, unsigned char *frame, int width, int height);
// pcm: sampleCount signed 16-bit mono samples at sampleRate Hz.
typedef int (*AudioBufCallBack)(void *camera, void *user, unsigned short *pcm, int sampleCount, int sampleRate);
// Later form: pcm holds sampleCount signed 16-bit mono samples (no rate: the
// client plays 8000 Hz).
typedef int (*AudioSampleCallBack)(void *camera, void *user, unsigned short *pcm, int sampleCount);
// packet: the payload of a packet of the source's data stream.
typedef int (*DataBufCallBack)(void *camera, void *user, unsigned char *packet);

// Receiver slots of a later-form camera.
enum { kViewerSlots = 16 };

// Recording reasons: the bits of m_nSaveAviType and of the StopSaveAvi masks,
// and the type number in a recording's file name.
enum {
    SAVE_TYPE_MANUAL = 1,
    SAVE_TYPE_MOTION = 2,
    SAVE_TYPE_AUTO = 4,
    SAVE_TYPE_ALL = 7,
};

// The product folder word of the camera folders of each form.
#define CAMLINK_PRODUCT_FOLDER L"ORV"
#define CAMLINK_CLIENT_PRODUCT_FOLDER L"ORV Client"

class CAMLINK_API CIpCamera : public VideoSessionOwner, public ScheduleOwner {
public:
    CIpCamera();
    explicit CIpCamera(InterfaceForm form);
    ~CIpCamera() override;
    CIpCamera(const CIpCamera &) = delete;
    CIpCamera &operator=(const CIpCamera &) = delete;

    // ---- identity and P2P ----------------------------------------------------
    // name: UTF-8; ip at most 255 characters.
    int SetInfo(int id, const char *name, const char *ip, int p2p);
    // A P2P camera gets its CQmP2PCamera (once). 0.
    int InitP2pCam(const char *mac, const char *user, const char *password);
    // New MAC, user or password: closes the main stream, the P2P channel and
    // session, and resets the table entry of the new MAC; the next
    // OpenMainStreamVideo connects again. 0; -1 for a camera that is not P2P.
    int ReOpenP2pSession(const char *mac, const char *user, const char *password);

    // ---- callbacks (NULL removes; once set, the old pair is called no more) --
    int SetVideoBufCallBack(VideoBufCallBack callback, void *user);
    int SetAudioBufCallBack(AudioBufCallBack callback, void *user);
    int SetDataBufCallBack(DataBufCallBack callback, void *user);
    VideoBufCallBack GetVideoBufCallBack() const { return m_VideoCallBack.Get(); }

    // ---- streams --------------------------------------------------------------
    // outputFormat 1 = I420, 0 = bottom-up BGR24. 0 or -1 (within about 10 s; a
    // P2P camera within about 30 s, as its channel start may take 20 s).
    int OpenMainStreamVideo(const char *url, int outputFormat);
    // A separate sub session, or the main session again (single stream). Always 0.
    int OpenSubStreamVideo(const char *url, int outputFormat);
    // Frees the main session and the detector's buffers and removes the video
    // callback. A P2P open in progress on another thread gives up first. 0.
    int CloseMainStreamVideo();
    int CloseSubStreamVideo();
    bool IsMainVideoOpenSuc();
    bool IsSubVideoOpenSuc();
    // The session's reader has ended; false for a session that is not open.
    bool IsMainVideoFinish();
    bool IsSubVideoFinish();
    bool IsSingleStream();
    // The sub stream is a session of its own (not the main one) and open.
    bool IsSubOwnVideoOpen();
    // The owner is going: an open in progress on another thread gives up at
    // once (its reads too) and opens fail until it is cleared. Any thread.
    void SetClosing(bool on);
    // Which session decodes; -1 when the main stream is not open.
    int SetDecodeEnable(bool main, bool enable);
    int ForceDecode(bool force, bool main);
    int StartDisplay(CDisplaySink *dc, int width, int height);
    int StopDisplay();
    int SendVideoCond();
    int SetSmoothStream(int mode);
    int PbPause();
    int PbResume();
    int IpcLock();
    int IpcUnLock();
    int GetMotionState();
    int SetMotionState(int state);
    int GetOutputFormat() const { return m_nOutputFormat.load(); }

    // ---- frames, from the sessions' decoder threads ------------------------
    int DoVideoBuffer(CVideoSession *session, unsigned char *frame, int width, int height) override;
    int DoAudioBuffer(CVideoSession *session, unsigned short *pcm, int sampleCount, int sampleRate) override;
    int DoDataBuffer(CVideoSession *session, unsigned char *packet) override;
    int DoReverseEvent();

    // ---- recording and snapshots -----------------------------------------
    // Camera folder dir/ORV/name+id (dir a '/' folder), made with its parents.
    // 0; -1 when it cannot be made or would be too long (the folder stays as it was).
    int SetSaveDir(const char *dir);
    // out holds 256 characters. 0; -1 (nothing made) for a path that would be
    // longer than 255 characters or a camera folder that is not set.
    int GetAviPath(wchar_t *out, int type);
    int GetImagePath(wchar_t *out, int type);
    // Starts a file for reason type; path NULL or empty: GetAviPath. 0 or -1.
    int StartSaveAvi(int type, const char *path);
    // Ends the reasons in mask and closes the file with its length in its name.
    // 0; -1 when the writer had failed (the file is closed and named all the same).
    int StopSaveAvi(int mask);
    // flag != 0: closes the file (named with its length), then blocks recording
    // and resets the schedule; 0 unblocks. 1.
    int ResetSaveAvi(int flag);
    int SetPreSave(int seconds);
    // count snapshots of reason type: one of the next frame, the rest one a second.
    // path (256 characters), when given, gets the path the first one is written to.
    int SaveImage(int type, int count, wchar_t *path = nullptr);
    int NotifyAutoSave(int on) override;
    int NotifyMotionSave(int on) override;
    // action: 0 nothing, 1 record, 2 snapshots, 3 both.
    int SetMotionSaveType(int action, int snapshotCount, int recordSeconds);
    int SetMotionSpaceTime(int seconds);
    int SetMotionDetectLevel(int level);
    int SetMotionDetectMap(unsigned char *map);
    int AddAutoSaveTime(_record_time_t *slot);
    int ResetAutoSaveTime();
    int AddMotionSaveTime(_record_time_t *slot);
    int ResetMotionSaveTime();
    // The 50 ms recording step, under the camera lock.
    int OnSaveTimer();
    // The manager's 50 ms step: OnSaveTimer under the camera lock, then the schedule.
    int OnTimer();
    // Copies of the recording state, for callers and tests.
    int GetSaveAviPath(wchar_t *out);   // out holds 256 characters; "" without a file
    int GetSaveDir(wchar_t *out);       // out holds 256 characters

    // ---- the later form -------------------------------------------------------
    // Every operation here serves cameras made through the wide-name manager
    // calls; the earlier ones keep the narrow forms above.
    InterfaceForm GetForm() const { return m_Form; }
    // Logs "SetInfo start" and "SetInfo end" lines; name wide, ip at most 255 characters.
    int SetInfo(int id, const wchar_t *name, const char *ip);
    // Renames the camera under the camera lock: log lines use the new name at
    // once, folders and files from the next SetSaveDir and file on. The name is
    // sanitised (no separators, "..", control characters). 0; -1 for NULL.
    int SetName(const wchar_t *name);
    int SetAudioBufCallBack(AudioSampleCallBack callback, void *user);
    // NULL removes the audio callback of either type.
    int SetAudioBufCallBack(std::nullptr_t, void *user);
    // Frame receivers (up to kViewerSlots), called with the camera lock held on
    // the decoder thread, in slot order, while polling is on. Add stores the
    // pair in the first free slot: 0, -1 when all are taken or handler is NULL.
    // Remove empties the first slot of user and closes the gap (whatever the
    // polling switch): once it has returned on another thread, that receiver
    // is called no more; from inside a receiver's own call it takes effect at
    // once, and the gap closes when the walk of that frame ends. 0; -1 when
    // user is not registered.
    int AddCallback(VideoBufCallBack handler, void *user);
    int RemoveCallback(void *user);
    bool IsExistCallback();
    // Polling on: receivers get frames. On at construction and after every
    // successful OpenMainStreamVideo.
    int SetPolling(bool on);
    bool IsPolling() const { return m_bPolling.load(); }
    // Network rate (kbit/s) of the session that decodes (the separate sub
    // session while its decode switch is on, else the main one); -1 when that
    // session is not open.
    float getNetRate();
    // Video codec of the same session: 0 H.264, 1 MPEG-4, 2 MJPEG, 3 H.265; -1
    // for any other codec or when it is not open.
    int GetMainVideoCodec();
    // Camera folder dir/ORV Client/name+id (mode 1) or dir/ORV Client/name
    // (other modes), made with its parents. 0; -1 when it cannot be made or
    // would be too long (the folder stays as it was).
    int SetSaveDir(const wchar_t *dir, int mode);
    // Starts a file for reason type at the path GetAviPath builds; the
    // indicator is left alone. 0 or -1.
    int StartSaveAvi(int type);

    // Field accessors for the client program.
    bool HasVideoBufCallBack() const { return m_VideoCallBack.IsSet(); }
    // 0 stops all frame handling (display, snapshots, every callback), 1 resumes it.
    int SetFrameGate(int on);
    // The motion state: frames with motion not yet flashed by a viewer (stays 0
    // in the later form, which arms no detector).
    int GetMotionCount() const { return m_nMotionState.load(); }
    int DecMotionCount();
    // The recording state the client stores (-1 at construction in the later form).
    int GetRecordState() const { return m_nIndicator.load(); }
    int SetRecordState(int state);
    // The URL of the last successful OpenMainStreamVideo; "" before.
    std::string GetMainUrl();
    int GetCameraId() const { return m_nId; }
    const char *GetIpText() const { return m_szIpAddr; }

    // ---- members callers read (and some write) directly -----------------
    CUrlVideoSession m_MainVideoSession;
    // The separate sub session, or m_MainVideoSession for a single stream.
    std::atomic<CVideoSession *> m_pSubVideoSession;
    CTimeManager m_TimeManager;
    char m_szMainUrl[256];
    char m_szSubUrl[256];
    int m_nId;
    char m_szIpAddr[256];
    std::atomic<int> m_nMotionState;
    // 1 from construction until destruction begins; frames are ignored while 0.
    std::atomic<int> m_nFrameGate;
    std::atomic<int> m_nSaveAviMaxDuration;
    std::atomic<int> m_nSaveAviType;
    std::atomic<int64_t> m_nSaveAviStartTime;
    // Bit 2 while a motion recording runs, bit 4 while a schedule recording
    // runs (earlier form); -1 at construction and the caller's own value in
    // the later form.
    std::atomic<int> m_nIndicator;
    // The receiver table, users first; read and written under the camera lock.
    // Occupied slots stay at the front.
    void *m_pViewerUser[kViewerSlots];
    VideoBufCallBack m_pViewerCallBack[kViewerSlots];
    std::atomic<bool> m_bPolling{true};

private:
    bool Later() const { return m_Form == InterfaceForm::Later; }
    CVideoSession *DecodingSession();
    int DoVideoBufferLater(unsigned char *frame, int width, int height);
    void WritePendingSnapshot(unsigned char *frame, int width, int height, int format);
    void CallReceivers(unsigned char *frame, int width, int height);
    void CompactReceiversLocked();
    int SetSaveDirFolder(const std::wstring &folder, const char *logDir);
    CUrlVideoSession *SubSession();
    bool HasSeparateSub();
    void LogName(char *out, int size) const;
    std::wstring Name() const;
    int StopSaveAviLocked(int mask);
    // Stops the writer and gives the file its closed name; true when the writer
    // reported a failure.
    bool CloseRecordLocked();
    int StartSaveAviLocked(int type, const char *path);
    void OnWriterStoppedLocked();
    bool RetryLogDue();
    void FreeDetector();

    CUrlVideoSession m_SubSession;
    CVideoDisplayer m_Displayer;
    CMotionDetector m_MotionDetector;
    std::mutex m_DetectorLock;            // detector and the last frame size
    int m_nLastFrameWidth = 0;
    int m_nLastFrameHeight = 0;
    std::atomic<int> m_nForcedDecode{0};
    std::recursive_mutex m_StreamLock;   // opens and closes of the sessions
    cv_mutex_t *m_pIpcLock;
    mutable std::mutex m_NameLock;        // m_wszName: SetName writes it under the camera lock too
    wchar_t m_wszName[256];
    wchar_t m_wszSaveDir[256];            // under the camera lock
    std::atomic<int> m_nOutputFormat{1};
    std::atomic<int> m_nMotionAction{0};
    std::atomic<int> m_nMotionRecordSec{5};
    std::atomic<int> m_nMotionSnapCount{1};

    // Snapshot state, shared by the requesters and the decoder thread.
    std::mutex m_SnapLock;
    int64_t m_tLastSnapshot = 0;
    int m_bSnapshotPending = 0;
    int m_nSnapshotsLeft = 0;
    wchar_t m_wszSnapshotPath[256];
    int m_nSnapshotType = 0;
    unsigned m_nSnapshotSerial = 0;       // a new request while one is written is kept

    // Recording state beyond the public members, under the camera lock.
    std::atomic<int> m_bSaveBlocked{0};
    wchar_t m_wszSaveAviPath[256];
    int m_bWriterFailed = 0;              // told by the next StopSaveAvi
    int m_nStartFailures = 0;             // failed starts in a row
    int64_t m_nLastRetryLogMs = 0;        // retried starts log once per 10 s

    const InterfaceForm m_Form;
    int m_nReceiverWalks = 0;             // receiver walks in progress (camera lock)
    bool m_bReceiverGaps = false;         // a removal inside a walk left a gap (camera lock)
    std::mutex m_UrlLock;                 // m_szMainUrl against GetMainUrl

    CallbackSlot<VideoBufCallBack> m_VideoCallBack;
    CallbackSlot<AudioBufCallBack> m_AudioCallBack;
    CallbackSlot<AudioSampleCallBack> m_AudioSampleCallBack;
    CallbackSlot<DataBufCallBack> m_DataCallBack;
    int m_bP2P = 0;
    CQmP2PCamera *m_pP2PCamera = nullptr;
    std::atomic<int> m_nSmooth{0};
};

} // namespace camlink
