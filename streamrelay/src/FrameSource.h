// The frame sources of the RTSP server. Every published stream has one video
// and one audio source (one cursor each into the relay's store or one pull
// on a player's queues), however many clients it has; they push what they
// read into the appsrcs of the stream's media, which all its clients share. One feeder thread drives the sources of one server,
// woken by the live stores as they take packets (a 2 ms tick while a player's
// stream has clients), and is the only owner of the cursors. Lock order: the hub's mutex,
// then whatever the get-data callback takes (a relay ring's mutex, a
// player's lock); nobody holds those while waiting on the hub.
#ifndef STREAMRELAY_FRAME_SOURCE_H
#define STREAMRELAY_FRAME_SOURCE_H

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gst/app/gstappsrc.h>
#include <gst/rtsp-server/rtsp-server.h>

#include "TransmitSession.h"

namespace streamrelay {

// One source of a published stream (the VideoOpenFileSource or the
// AudioOpenFileSource): the cursor and whether it has been positioned.
struct FrameSourceState {
    uint32_t cursor = RELAY_CURSOR_UNSET;
    uint32_t lastDelivered = RELAY_CURSOR_UNSET;
    bool firstCall = true;
};

// What one media of the stream (shared by its clients) takes from the sources.
struct MediaSink {
    GstRTSPMedia *media = nullptr;     // a reference of ours
    GstAppSrc *video = nullptr;        // references of ours
    GstAppSrc *audio = nullptr;
    bool keySeen = false;              // nothing is pushed before a key frame
    bool audioCapsSet = false;         // AAC: caps follow the first packet
    uint64_t videoPushed = 0;
    uint64_t audioPushed = 0;
    GstClockTime lastVideoPts = GST_CLOCK_TIME_NONE;
    GstClockTime lastAudioPts = GST_CLOCK_TIME_NONE;   // where the last audio packet ended
    GstClockTime arrivals[33] = {};                    // the last video frames' arrival times
    size_t arrivalCount = 0;
    guint64 videoFps = 25;                             // the whole frame rate the timestamps step at
    GstClockTime lastVideoArrival = GST_CLOCK_TIME_NONE;   // a player's stream: its last frame's arrival
    GstClockTime videoSpacing = 40 * GST_MSECOND;          // and the running mean of its frames' spacing
    int64_t createdUs = 0;
    bool windowOver = false;
    bool setsSent = false;
};

class FrameSourceHub {
public:
    FrameSourceHub();
    ~FrameSourceHub();

    void Start();
    void Stop();

    // A published stream. The descriptor is read until RemoveInput returns.
    int AddInput(CTransmitSession *session, const std::string &name);
    // After this returns no source calls the descriptor's callback again.
    void RemoveInput(int inputId);

    // Called on a client's thread when a media of the input has been built.
    void AttachMedia(int inputId, GstRTSPMedia *media);
    // Called when that media is unprepared or goes away.
    void DetachMedia(GstRTSPMedia *media);

    // Called on a client's thread before a DESCRIBE or SETUP of the name: waits
    // (bounded) while the name's media is being torn down after its last
    // client, so the request gets a fresh media instead of an error.
    void WaitWhileLeaving(const std::string &name, int limitMs);

    // One pass over every source. True when a source must be polled on the
    // tick (a player's); live sources wake the feeder when their store fills.
    bool FeedAll();

    int SinkCount();

    // Seconds a new media waits for its first packets before it fails, so a
    // DESCRIBE of a stream without data is answered with an error.
    static const int kFirstDataSeconds = 5;

private:
    struct Input {
        int id = 0;
        std::string name;
        CTransmitSession *session = nullptr;
        int videoCodec = 0;
        int audioCodec = 0;
        bool pacedBySource = false;           // a player: its delivery times are the play speed
        std::vector<uint8_t> parameterSets;   // Annex B, put before a client's first key frame
        int parameterSetCount = 0;
        FrameSourceState video;
        FrameSourceState audio;
        std::vector<MediaSink> sinks;
        bool loggedJpeg = false;
        bool loggedBig = false;
    };

    void Run();
    Input *FindInput(int id);
    void FeedVideo(Input &in);
    void FeedAudio(Input &in);
    void PushVideo(Input &in, const _av_data &rec);
    void PushAudio(Input &in, const _av_data &rec);
    static GstClockTime AudioDuration(const Input &in, const _av_data &rec);
    static GstClockTime NextVideoPts(MediaSink &sink, GstClockTime now, bool followArrival);
    void SendParameterSets(Input &in);
    void CheckFirstData(const std::string &name, MediaSink &sink);
    static void ReleaseSink(MediaSink &sink, bool endOfStream);

    std::recursive_mutex m_mutex;
    std::vector<std::unique_ptr<Input>> m_inputs;
    std::vector<MediaSink> m_orphans;          // medias built while their stream was deleted
    int m_nextId = 1;
    std::atomic<bool> m_run{false};
    std::thread m_thread;
};

} // namespace streamrelay

#endif
