/*
 * Pulls encoded packets out of sessions through their data callback and pushes them into the
 * GStreamer app sources of the RTSP medias attached to them. A single thread repeats FeedAll,
 * sleeping on the store signal, or ticking every 2 ms while a file session has a client. The sinks
 * of one input share its read cursors, but each keeps its own timestamps, key-frame gate and
 * counters. An input has to be added before its media attaches, otherwise the media is parked as
 * an orphan until it is detached. The recursive m_mutex guards inputs, sinks and orphans against
 * the feeding thread.
 */
#include "FrameSource.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>

#include <algorithm>

#include "FrameSourceParse.h"
#include "MediaSubsession.h"
#include "RelayLog.h"
#include "StoreSignal.h"

namespace streamrelay {

namespace {

const int kTickMicros = 2000;
const int64_t kIdleWaitMicros = 20000;
// Limits per input and round, so one input with a backlog cannot keep the others waiting.
const int kMaxVideoPerTick = 32;
const int kMaxAudioPerTick = 64;
// Sizes in bytes. An H.264 or H.265 frame of exactly 2000000 is already dropped, while an audio
// packet of exactly 65536 still passes.
const int kMaxVideoFrame = 2000000;
const int kMaxAudioFrame = 65536;

int64_t MonotonicMicros()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// The record's data belongs to the hub after the callback and was allocated with malloc. Freeing
// null is harmless, so this is also called after a read that gave nothing.
void FreeRecord(_av_data *rec)
{
    free(rec->pData);
    rec->pData = nullptr;
}

// Timestamps count from the media's creation on the monotonic clock, the
// same origin for video and audio. They never repeat or go back: video
// steps at the stream's frame rate, audio runs on from where its last
// packet ended.
GstClockTime NowPts(int64_t originUs) { return GstClockTime(MonotonicMicros() - originUs) * 1000; }

// Writes the timestamps into the buffer, so a buffer meant for several sinks has to be copied for
// each before it comes here.
void PushAt(GstAppSrc *src, GstBuffer *buffer, GstClockTime pts, GstClockTime duration)
{
    GST_BUFFER_PTS(buffer) = pts;
    GST_BUFFER_DTS(buffer) = pts;
    GST_BUFFER_DURATION(buffer) = duration;
    gst_app_src_push_buffer(src, buffer);   // takes the buffer; flushing is harmless
}

} // namespace

FrameSourceHub::FrameSourceHub() {}

FrameSourceHub::~FrameSourceHub()
{
    // Before the lock: the thread needs m_mutex to finish its round, and joining it with the mutex
    // held would never return.
    Stop();
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (auto &in : m_inputs)
        for (MediaSink &sink : in->sinks)
            ReleaseSink(sink, false);
    for (MediaSink &sink : m_orphans)
        ReleaseSink(sink, false);
    m_inputs.clear();
    m_orphans.clear();
}

// Gives back the references taken in AttachMedia and clears the pointers, so a second call does
// nothing. End of stream is for a media that still runs while its input goes away.
void FrameSourceHub::ReleaseSink(MediaSink &sink, bool endOfStream)
{
    if (sink.media != nullptr) {
        g_object_unref(sink.media);
        sink.media = nullptr;
    }
    for (GstAppSrc **src : {&sink.video, &sink.audio}) {
        if (*src == nullptr)
            continue;
        if (endOfStream)
            gst_app_src_end_of_stream(*src);
        gst_object_unref(*src);
        *src = nullptr;
    }
}

void FrameSourceHub::Start()
{
    if (m_run.exchange(true))
        return;
    m_thread = std::thread([this] { Run(); });
}

void FrameSourceHub::Stop()
{
    // The exchange lets one caller do the join; later calls return at once. The notify cuts short
    // an idle wait.
    if (!m_run.exchange(false))
        return;
    StoreSignal::Notify();
    if (m_thread.joinable())
        m_thread.join();
}

void FrameSourceHub::Run()
{
    struct timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (m_run.load()) {
        // The count is taken before feeding, so a packet stored during FeedAll is noticed by the
        // wait instead of being slept through.
        uint64_t seen = StoreSignal::Count();
        if (!FeedAll()) {
            // Live stores wake us when they take a packet; the timeout keeps
            // the first-data checks going.
            StoreSignal::Wait(seen, kIdleWaitMicros);
            // The tick schedule restarts from now, or the idle time would count as missed ticks.
            clock_gettime(CLOCK_MONOTONIC, &next);
            continue;
        }
        // A player's queues are filled by its pacing thread without a
        // signal: they are polled on the tick.
        next.tv_nsec += kTickMicros * 1000;
        // clock_nanosleep needs a nanosecond part below one second: 999000000 + 2000000 becomes
        // one second more and 1000000 ns.
        while (next.tv_nsec >= 1000000000) {
            next.tv_nsec -= 1000000000;
            next.tv_sec += 1;
        }
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // Missed ticks are skipped, not burst.
        if (now.tv_sec > next.tv_sec || (now.tv_sec == next.tv_sec && now.tv_nsec > next.tv_nsec))
            next = now;
        // Sleeping until an absolute time keeps the 2 ms period whatever the feeding took.
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
}

// The session pointer is kept as it is, so the session must live until RemoveInput has returned.
// Codecs and parameter sets are taken once, here; a later change in the session is not followed.
int FrameSourceHub::AddInput(CTransmitSession *session, const std::string &name)
{
    auto in = std::make_unique<Input>();
    in->name = name;
    in->session = session;
    in->videoCodec = session->m_nVideoCodec;
    in->audioCodec = session->m_nAudioCodec;
    in->pacedBySource = session->m_nStreamType == TRANSMIT_STREAM_FILE;
    if (!framesource::ExtradataToAnnexB(in->videoCodec, session->m_ExtraData,
                                        size_t(std::max(0, session->m_nExtraDataLen)), &in->parameterSets)) {
        RelayLog("rtsp %s: video extradata not understood, parameter sets only from the stream\n", name.c_str());
        in->parameterSets.clear();
    }
    // FeedVideo moves the first cursor forward by this number.
    in->parameterSetCount =
        framesource::CountParameterSets(in->videoCodec, in->parameterSets.data(), in->parameterSets.size());
    // The extradata is parsed before the lock, so the feeding thread is not held up by it.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    in->id = m_nextId++;
    int id = in->id;
    m_inputs.push_back(std::move(in));
    return id;
}

// FeedAll holds the same mutex for its whole round, so after the return the hub no longer touches
// the session. An unknown id is ignored.
void FrameSourceHub::RemoveInput(int inputId)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (auto it = m_inputs.begin(); it != m_inputs.end(); ++it) {
        if ((*it)->id == inputId) {
            for (MediaSink &sink : (*it)->sinks)
                ReleaseSink(sink, true);
            m_inputs.erase(it);
            return;
        }
    }
}

// The pointer is good only while the caller holds m_mutex, since RemoveInput deletes the input.
FrameSourceHub::Input *FrameSourceHub::FindInput(int id)
{
    for (auto &in : m_inputs)
        if (in->id == id)
            return in.get();
    return nullptr;
}

// Takes references of its own to the media and its sources, which keeps them valid until
// ReleaseSink. Audio may be missing, but a media without a video source is not fed at all.
void FrameSourceHub::AttachMedia(int inputId, GstRTSPMedia *media)
{
    GstElement *bin = gst_rtsp_media_get_element(media);
    if (bin == nullptr)
        return;
    MediaSink sink;
    sink.media = GST_RTSP_MEDIA(g_object_ref(media));
    sink.createdUs = MonotonicMicros();
    GstElement *v = gst_bin_get_by_name(GST_BIN(bin), mediasubsession::kVideoSourceName);
    GstElement *a = gst_bin_get_by_name(GST_BIN(bin), mediasubsession::kAudioSourceName);
    gst_object_unref(bin);
    sink.video = v ? GST_APP_SRC(v) : nullptr;
    sink.audio = a ? GST_APP_SRC(a) : nullptr;
    if (sink.video == nullptr) {
        ReleaseSink(sink, false);
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Input *in = FindInput(inputId);
    if (in == nullptr) {
        // Built while its stream was being deleted: it gets no data and
        // fails after the first-data wait.
        m_orphans.push_back(sink);
        return;
    }
    // The stored copy now owns the references, so the local sink must not be released.
    in->sinks.push_back(sink);
    StoreSignal::Notify();   // its parameter sets go out at once
}

// Looks through the inputs and the orphans, because a media may have lost its input since it was
// attached. A media that is in neither is ignored.
void FrameSourceHub::DetachMedia(GstRTSPMedia *media)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto drop = [&](std::vector<MediaSink> &sinks) {
        for (auto it = sinks.begin(); it != sinks.end();) {
            if (it->media == media) {
                ReleaseSink(*it, false);
                it = sinks.erase(it);
            } else {
                ++it;
            }
        }
    };
    for (auto &in : m_inputs) {
        drop(in->sinks);
        if (in->sinks.empty()) {
            // The next client gets a fresh source with a fresh cursor.
            in->video = FrameSourceState();
            in->audio = FrameSourceState();
        }
    }
    drop(m_orphans);
}

// Polls every 10 ms until no media of that name, compared without regard to case, is being
// unprepared. When limitMs runs out it returns just the same, so the caller cannot take the return
// as proof that they are gone.
void FrameSourceHub::WaitWhileLeaving(const std::string &name, int limitMs)
{
    for (int waited = 0; waited < limitMs; waited += 10) {
        // The status is asked outside the hub's mutex: asking waits while a
        // media prepares, which needs the sources to run.
        std::vector<GstRTSPMedia *> medias;
        {
            // Each media gets a reference under the lock, so it survives a DetachMedia that comes
            // between here and the status call.
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            for (auto &in : m_inputs)
                if (strcasecmp(in->name.c_str(), name.c_str()) == 0)
                    for (MediaSink &sink : in->sinks)
                        medias.push_back(GST_RTSP_MEDIA(g_object_ref(sink.media)));
        }
        bool leaving = false;
        for (GstRTSPMedia *media : medias) {
            if (gst_rtsp_media_get_status(media) == GST_RTSP_MEDIA_STATUS_UNPREPARING)
                leaving = true;
            g_object_unref(media);
        }
        if (!leaving)
            return;
        struct timespec d = {0, 10 * 1000 * 1000};
        nanosleep(&d, nullptr);
    }
}

int FrameSourceHub::SinkCount()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    size_t n = m_orphans.size();
    for (auto &in : m_inputs)
        n += in->sinks.size();
    return int(n);
}

// One round over all inputs that have sinks; true when one of them is a file session, which tells
// Run to tick instead of waiting. The data callbacks run under m_mutex, so they must not wait for
// a thread that is calling into the hub.
bool FrameSourceHub::FeedAll()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    bool polled = false;
    for (auto &in : m_inputs) {
        if (in->sinks.empty())
            continue;
        polled = polled || in->pacedBySource;
        // Ahead of the frames, so a new sink gets its decoder setup first. An input without a
        // callback still gets the sets and the first-data check.
        SendParameterSets(*in);
        if (in->session->m_GetDataCallBack != nullptr) {
            FeedVideo(*in);
            if (in->audioCodec > 0)
                FeedAudio(*in);
        }
        for (MediaSink &sink : in->sinks)
            CheckFirstData(in->name, sink);
    }
    for (MediaSink &sink : m_orphans)
        CheckFirstData("(deleted)", sink);
    return polled;
}

// The parameter sets go out as soon as a media runs, so it prepares (and
// DESCRIBE answers) without waiting for the stream's next key frame.
void FrameSourceHub::SendParameterSets(Input &in)
{
    if (in.parameterSets.empty() || (in.videoCodec != RELAY_CODEC_H264 && in.videoCodec != RELAY_CODEC_H265))
        return;
    for (MediaSink &sink : in.sinks) {
        if (sink.setsSent)
            continue;
        GstClockTime now = NowPts(sink.createdUs);
        sink.setsSent = true;
        // The sets count as video data, so the video side of CheckFirstData is satisfied from here
        // on.
        sink.videoPushed++;
        PushAt(sink.video, gst_buffer_new_memdup(in.parameterSets.data(), in.parameterSets.size()),
               NextVideoPts(sink, now, in.pacedBySource), GST_CLOCK_TIME_NONE);
    }
}

// Judges a sink once: windowOver is set when all its sources have had data or when the time is up,
// so at most one error is posted. If both kinds are missing, video is the one reported.
void FrameSourceHub::CheckFirstData(const std::string &name, MediaSink &sink)
{
    if (sink.windowOver)
        return;
    bool videoOk = sink.videoPushed > 0;
    bool audioOk = sink.audio == nullptr || sink.audioPushed > 0;
    if (videoOk && audioOk) {
        sink.windowOver = true;
        return;
    }
    if (MonotonicMicros() - sink.createdUs < int64_t(kFirstDataSeconds) * 1000000)
        return;
    sink.windowOver = true;
    GstAppSrc *src = !videoOk ? sink.video : sink.audio;
    RelayLog("rtsp %s: no %s data within %d s, the media fails\n", name.c_str(), !videoOk ? "video" : "audio",
             kFirstDataSeconds);
    GError *err = g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ, "no data from the stream");
    // The message keeps its own copy of the error, which is why err is freed afterwards.
    gst_element_post_message(GST_ELEMENT(src), gst_message_new_error(GST_OBJECT(src), err, name.c_str()));
    g_error_free(err);
}

// Hands out up to 32 records per round and stops at the first read that yields nothing. The cursor
// is shared by the input's sinks, so a client that joins later continues at the current position.
void FrameSourceHub::FeedVideo(Input &in)
{
    CTransmitSession *ts = in.session;
    FrameSourceState &s = in.video;
    for (int n = 0; n < kMaxVideoPerTick; ++n) {
        _av_data rec;
        memset(&rec, 0, sizeof(rec));
        if (s.firstCall) {
            // The first call only positions the cursor (a player hands out its
            // first packet already: that one is kept).
            s.firstCall = false;
            s.cursor = RELAY_CURSOR_UNSET;
            int r = ts->m_GetDataCallBack(ts->m_pOwner, ts->m_nStreamType, &rec, RELAY_MEDIA_VIDEO, &s.cursor);
            // Parameter sets count as deliveries, as they always have.
            s.cursor += uint32_t(in.parameterSetCount);
            // The cursor was moved just above: with 3 parameter sets, a callback that leaves it at
            // 100 makes the next read ask for 103.
            if (r == 0 && rec.pData != nullptr && rec.nLength > 0)
                PushVideo(in, rec);
            FreeRecord(&rec);
            continue;
        }
        int r = ts->m_GetDataCallBack(ts->m_pOwner, ts->m_nStreamType, &rec, RELAY_MEDIA_VIDEO, &s.cursor);
        // The cursor stays where it is, so the next round asks for the same position again.
        if (r != 0 || rec.pData == nullptr || rec.nLength <= 0) {
            FreeRecord(&rec);
            return;
        }
        s.lastDelivered = s.cursor;
        // Moved on before the push, so a frame that PushVideo drops is not read a second time.
        s.cursor++;
        PushVideo(in, rec);
        FreeRecord(&rec);
    }
}

// Sends one frame to all sinks of the input that are ready for it. The record stays the caller's;
// its bytes are copied into a buffer here.
void FrameSourceHub::PushVideo(Input &in, const _av_data &rec)
{
    const uint8_t *data = rec.pData;
    size_t length = size_t(rec.nLength);
    bool isH26x = in.videoCodec == RELAY_CODEC_H264 || in.videoCodec == RELAY_CODEC_H265;
    bool key = (rec.bKeyFrame & 1) != 0;
    // Too large a frame is dropped, with one log line per input. MJPEG and MPEG-4 frames are not
    // held to this limit.
    if (isH26x && rec.nLength >= kMaxVideoFrame) {
        if (!in.loggedBig) {
            RelayLog("The Frame is too big\n");
            in.loggedBig = true;
        }
        return;
    }
    if (in.videoCodec == RELAY_CODEC_MJPEG) {
        framesource::JpegInfo info = framesource::InspectJpeg(data, length);
        if (!info.isJpeg)
            return;
        // Each JPEG picture decodes on its own, so a client can start at any of them.
        key = true;
        if (!info.rtpFit && !in.loggedJpeg) {
            in.loggedJpeg = true;
            RelayLog("rtsp %s: JPEG %dx%d %s: served as it is, RTP/JPEG cannot carry it faithfully\n",
                     in.name.c_str(), info.width, info.height,
                     info.standardHuffman ? "larger than 2040 pixels or not baseline" : "with its own Huffman tables");
        }
    }
    // A client's first frame is a key frame, with the parameter sets in front
    // when the frame does not carry them.
    bool prepend = false;
    // An MPEG-4 frame that opens with start code 00 00 01 B0 or 00 00 01 00 brings its headers
    // along, so nothing is put in front of it.
    if (!in.parameterSets.empty()) {
        if (isH26x)
            prepend = !framesource::StartsWithParameterSet(in.videoCodec, data, length);
        else if (in.videoCodec == RELAY_CODEC_MPEG4)
            prepend = !(length >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 1 && (data[3] == 0xB0 || data[3] == 0x00));
    }
    GstBuffer *plain = gst_buffer_new_memdup(data, length);
    GstBuffer *withSets = nullptr;
    for (MediaSink &sink : in.sinks) {
        GstClockTime now = NowPts(sink.createdUs);
        // The gate is kept per sink: a new client waits for the next key frame while the others go
        // on receiving.
        if (!sink.keySeen) {
            if (!key)
                continue;   // a decoder cannot start before a key frame
            sink.keySeen = true;
            if (prepend) {
                // Built for the first sink that needs it and then shared, so several clients
                // starting on one key frame cost one assembly.
                if (withSets == nullptr) {
                    size_t ps = in.parameterSets.size();
                    withSets = gst_buffer_new_allocate(nullptr, ps + length, nullptr);
                    gst_buffer_fill(withSets, 0, in.parameterSets.data(), ps);
                    gst_buffer_fill(withSets, ps, data, length);
                }
                sink.videoPushed++;
                PushAt(sink.video, gst_buffer_copy(withSets), NextVideoPts(sink, now, in.pacedBySource), GST_CLOCK_TIME_NONE);
                // The frame has already gone out behind the sets in one buffer; falling through
                // would send it twice.
                continue;
            }
        }
        sink.videoPushed++;
        // The copy has its own timestamps but shares the frame's memory, so another client costs
        // little.
        PushAt(sink.video, gst_buffer_copy(plain), NextVideoPts(sink, now, in.pacedBySource), GST_CLOCK_TIME_NONE);
    }
    gst_buffer_unref(plain);
    if (withSets)
        gst_buffer_unref(withSets);
}

// Playing time of one packet, used by PushAudio to place the next one. An ADTS header's sample
// rate goes before the session's, and missing session values count as 8000 Hz mono.
GstClockTime FrameSourceHub::AudioDuration(const Input &in, const _av_data &rec)
{
    const CTransmitSession *ts = in.session;
    int rate = ts->m_nAudioSampleRate > 0 ? ts->m_nAudioSampleRate : 8000;
    int channels = ts->m_nAudioChannels > 0 ? ts->m_nAudioChannels : 1;
    if (in.audioCodec == RELAY_CODEC_AAC) {
        int adtsRate = 0;
        if (framesource::ParseAdts(rec.pData, size_t(rec.nLength), &adtsRate, nullptr, nullptr))
            rate = adtsRate;
        // An AAC frame is taken as 1024 samples: 128 ms at 8000 Hz, about 21.3 ms at 48000 Hz.
        return gst_util_uint64_scale(1024, GST_SECOND, uint64_t(rate));
    }
    // Other codecs are counted as one byte per sample and channel: 160 bytes at 8000 Hz mono last
    // 20 ms.
    return gst_util_uint64_scale(uint64_t(rec.nLength), GST_SECOND, uint64_t(rate) * uint64_t(channels));
}

// Gives the timestamp for the next video buffer of one sink. It advances the sink's state, so it
// must be called exactly once per buffer pushed. Both ways of counting keep timestamps rising:
// file sessions follow the arrival, live ones move in steps of the measured frame rate.
GstClockTime FrameSourceHub::NextVideoPts(MediaSink &sink, GstClockTime now, bool followArrival)
{
    if (followArrival) {
        // A player releases each frame when it is due at the chosen speed, so
        // the arrival time is the timestamp: a pause is a gap (nothing queued
        // to burst out on resume) and any speed plays as it is paced. Frames
        // that arrive together (the first ones, a file switch) are spread at
        // the recent spacing, never more than kMaxLead ahead of their arrival.
        const GstClockTime kMaxLead = 200 * GST_MSECOND;
        if (sink.lastVideoArrival != GST_CLOCK_TIME_NONE && now > sink.lastVideoArrival) {
            GstClockTime gap = now - sink.lastVideoArrival;
            // Gaps outside 5 to 500 ms are bursts or pauses and do not touch the average. Within
            // it a new gap weighs a quarter: spacing 40 ms and gap 80 ms give (120 + 80) / 4 = 50
            // ms.
            if (gap >= 5 * GST_MSECOND && gap <= 500 * GST_MSECOND)
                sink.videoSpacing = (sink.videoSpacing * 3 + gap) / 4;
        }
        sink.lastVideoArrival = now;
        GstClockTime pts = now;
        // With the last timestamp at 1000 ms and a spacing of 40 ms, a frame arriving at 1010 gets
        // 1040. One arriving at 830 would be 210 ms ahead, over the limit, so it gets 1001: still
        // rising, but no longer running away.
        if (sink.lastVideoPts != GST_CLOCK_TIME_NONE) {
            GstClockTime least = sink.lastVideoPts + sink.videoSpacing;
            if (least > now)
                pts = least <= now + kMaxLead ? least : std::max(now, sink.lastVideoPts + GST_MSECOND);
        }
        sink.lastVideoPts = pts;
        return pts;
    }
    // The frame rate: the mean spacing of the last frames' arrivals, as a
    // whole number of frames per second that changes only when the stream's
    // clearly does (jitter would move a 25 fps stream to 24 or 26).
    const size_t window = sizeof(sink.arrivals) / sizeof(sink.arrivals[0]);
    sink.arrivals[sink.arrivalCount % window] = now;
    sink.arrivalCount++;
    if (sink.arrivalCount > window) {
        // After the increment this slot is the next to be overwritten and so the oldest, window -
        // 1 intervals back. By the time the condition holds, the very first arrival has been
        // overwritten and never enters the mean.
        GstClockTime oldest = sink.arrivals[sink.arrivalCount % window];
        GstClockTime spacing = (now - oldest) / (window - 1);
        if (spacing > 0) {
            // Rounded to the nearest whole rate: 41 ms gives 24, 40 ms gives 25. The limits of 1
            // and 120 also keep the step below from dividing by zero.
            guint64 fps = (GST_SECOND + spacing / 2) / spacing;
            fps = fps < 1 ? 1 : (fps > 120 ? 120 : fps);
            // A change has to exceed a fifth: at 25, measured rates from 20 to 30 leave it alone,
            // while 19 or 31 replace it.
            if (fps * 10 > sink.videoFps * 12 || fps * 10 < sink.videoFps * 8)
                sink.videoFps = fps;
        }
    }
    if (sink.lastVideoPts == GST_CLOCK_TIME_NONE) {
        sink.lastVideoPts = now;
        return now;
    }
    // Timestamps move in whole steps, at least one per frame, so a client
    // that counts frames at that rate never sees two on one tick.
    GstClockTime step = GST_SECOND / sink.videoFps;
    // The distance is rounded to whole steps. At 25 fps the step is 40 ms: after 1000 ms, a frame
    // arriving at 1050 gets 1040 and one arriving at 1090 gets 1080. A frame that arrives before
    // the last timestamp still moves one step on.
    guint64 steps = 1;
    if (now > sink.lastVideoPts)
        steps = std::max<guint64>(1, (now - sink.lastVideoPts + step / 2) / step);
    sink.lastVideoPts += steps * step;
    return sink.lastVideoPts;
}

// Works like FeedVideo with a cursor of its own, but up to 64 records a round and without the
// parameter-set offset.
void FrameSourceHub::FeedAudio(Input &in)
{
    CTransmitSession *ts = in.session;
    FrameSourceState &s = in.audio;
    for (int n = 0; n < kMaxAudioPerTick; ++n) {
        _av_data rec;
        memset(&rec, 0, sizeof(rec));
        if (s.firstCall) {
            s.firstCall = false;
            s.cursor = RELAY_CURSOR_UNSET;
            int r = ts->m_GetDataCallBack(ts->m_pOwner, ts->m_nStreamType, &rec, RELAY_MEDIA_AUDIO, &s.cursor);
            if (r == 0 && rec.pData != nullptr && rec.nLength > 0)
                PushAudio(in, rec);
            FreeRecord(&rec);
            continue;
        }
        int r = ts->m_GetDataCallBack(ts->m_pOwner, ts->m_nStreamType, &rec, RELAY_MEDIA_AUDIO, &s.cursor);
        if (r == 0 && rec.pData != nullptr && rec.nLength > 0) {
            s.lastDelivered = s.cursor;
            s.cursor++;
            // The cursor has moved on already, so an oversized packet is skipped for good.
            if (rec.nLength > kMaxAudioFrame)
                RelayLog("========Audio=frame==too=big=============\n");
            else
                PushAudio(in, rec);
            FreeRecord(&rec);
            continue;
        }
        FreeRecord(&rec);
        // A result other than 0 or -1 sends the cursor back to 0; with -1 or an empty record it
        // stays for the next round.
        if (r != -1 && r != 0)
            s.cursor = 0;
        return;
    }
}

// Stamps one packet for each sink that has an audio source. For AAC the caps are made here,
// because the packet itself shows whether it is ADTS or raw; for other codecs this method sets
// none.
void FrameSourceHub::PushAudio(Input &in, const _av_data &rec)
{
    GstCaps *caps = nullptr;
    if (in.audioCodec == RELAY_CODEC_AAC) {
        CTransmitSession *ts = in.session;
        int rate = 0, channels = 0, header = 0;
        if (framesource::ParseAdts(rec.pData, size_t(rec.nLength), &rate, &channels, &header)) {
            caps = gst_caps_new_simple("audio/mpeg", "mpegversion", G_TYPE_INT, 4, "stream-format", G_TYPE_STRING,
                                       "adts", "rate", G_TYPE_INT, rate, "channels", G_TYPE_INT, channels, nullptr);
        } else {
            // The decoder setup for raw AAC comes from the session if it has one, else from its
            // rate and channel count, and as a last resort describes 8000 Hz mono. A negative
            // length counts as none.
            std::vector<uint8_t> config(ts->m_AudioConfig, ts->m_AudioConfig + std::max(0, ts->m_nAudioConfigLen));
            if (config.empty())
                config = framesource::MakeAacConfig(ts->m_nAudioSampleRate, ts->m_nAudioChannels);
            if (config.empty())
                config = framesource::MakeAacConfig(8000, 1);
            GstBuffer *cd = gst_buffer_new_memdup(config.data(), config.size());
            caps = gst_caps_new_simple("audio/mpeg", "mpegversion", G_TYPE_INT, 4, "stream-format", G_TYPE_STRING,
                                       "raw", "rate", G_TYPE_INT, ts->m_nAudioSampleRate, "channels", G_TYPE_INT,
                                       ts->m_nAudioChannels, "codec_data", GST_TYPE_BUFFER, cd, nullptr);
            gst_buffer_unref(cd);
        }
    }
    GstClockTime duration = AudioDuration(in, rec);
    GstBuffer *plain = gst_buffer_new_memdup(rec.pData, size_t(rec.nLength));
    for (MediaSink &sink : in.sinks) {
        if (sink.audio == nullptr)
            continue;
        // Set once per sink and ahead of its first buffer, so the format is known before data
        // arrives.
        if (caps != nullptr && !sink.audioCapsSet) {
            gst_app_src_set_caps(sink.audio, caps);
            sink.audioCapsSet = true;
        }
        GstClockTime pts = NowPts(sink.createdUs);
        sink.audioPushed++;
        // A 20 ms packet stamped 100 ends at 120; if the next one arrives at 110 it is stamped
        // 120, so packets never overlap. One that arrives later keeps its arrival time and leaves
        // a gap.
        if (sink.lastAudioPts != GST_CLOCK_TIME_NONE && pts < sink.lastAudioPts)
            pts = sink.lastAudioPts;   // lastAudioPts holds where the last packet ended
        sink.lastAudioPts = pts + duration;
        PushAt(sink.audio, gst_buffer_copy(plain), pts, duration);
    }
    gst_buffer_unref(plain);
    if (caps)
        gst_caps_unref(caps);
}

} // namespace streamrelay
