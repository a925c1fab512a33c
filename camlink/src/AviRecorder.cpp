/*
 * Muxes already compressed packets into a file that Start opens and Stop finishes. OnPacket is the
 * single entrance for data: with no file open it fills the pre-save queue, otherwise it passes
 * packets to WritePacketLocked, which gives them new timestamps in scratch_, and
 * WriteScratchLocked hands them to the muxer. The first packet after a start drains the pre-save
 * queue ahead of itself. A failed write closes the file at once on the thread that was writing and
 * leaves writeFailed_ for Stop. The frame rate is measured only at Stop, so the header holds a
 * nominal rate until then.
 */
#include "AviRecorder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "AviRate.h"
#include "cv_common.h"

#include <cstring>
#include <ctime>
#include <unistd.h>

namespace camlink {

namespace {

// Serialises every start and stop in the process; taken before a recorder's lock.
std::mutex &ProcessRecorderMutex()
{
    static std::mutex m;
    return m;
}

// A nominal 24.99 frames per second, so frame 2499 stands at 100 seconds. Video timestamps are
// frame numbers in this base; the rate measured in Stop replaces it in the header.
constexpr AVRational kVideoCodecTimeBase = {100, 2499};
// A path of 255 characters in UTF-8: a camera name in any script records.
constexpr size_t kMaxPathBytes = 1023;

bool IsG711(AVCodecID id)
{
    return id == AV_CODEC_ID_PCM_ALAW || id == AV_CODEC_ID_PCM_MULAW;
}

const char *ErrText(int err, char *buf, size_t size)
{
    av_strerror(err, buf, size);
    return buf;
}

} // namespace

CAviRecorder::CAviRecorder() : scratch_(av_packet_alloc()) {}

CAviRecorder::~CAviRecorder()
{
    if (IsRecording())
        Stop();
    {
        std::lock_guard<std::mutex> g(lock_);
        bool ok = true;
        CloseOutputLocked(false, &ok);
    }
    ClearPreSave();
    av_packet_free(&scratch_);
}

// Monotonic, so a change of the wall clock cannot stretch or shrink a recording's length or the
// pre-save window.
int64_t CAviRecorder::NowMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int CAviRecorder::Start(const AviRecorderSource &source, const char *path)
{
    if (IsRecording())
        return -1;
    if (path == nullptr || *path == '\0' || source.videoIndex < 0 || source.videoParams == nullptr)
        return -1;
    if (strlen(path) > kMaxPathBytes) {
        cv_debug_print("AVI start refused: path longer than %d bytes", int(kMaxPathBytes));
        return -1;
    }

    std::lock_guard<std::mutex> process(ProcessRecorderMutex());
    std::lock_guard<std::mutex> g(lock_);
    // The check above ran without the locks, so another Start may have opened a file in the
    // meantime.
    if (recording_.load(std::memory_order_relaxed))
        return -1;
    {
        bool ok = true;
        CloseOutputLocked(false, &ok); // leftovers of a failed write
    }
    writeFailed_ = false;
    failTick_ = 0;
    framesWritten_ = 0;
    // Provisional: FlushPreSaveLocked moves it back to the start of the pre-saved part, or
    // WritePacketLocked moves it forward to the first live key frame.
    startTick_ = NowMs();
    audioTimestamp_ = 0;
    lastAudioOut_ = AV_NOPTS_VALUE;
    videoSpan_.Reset();
    videoStarted_ = false;
    path_ = path;
    videoIndex_ = source.videoIndex;
    videoIsMjpeg_ = source.videoParams->codec_id == AV_CODEC_ID_MJPEG;
    dataIndex_ = source.dataIndex;
    videoTimeBase_ = source.videoTimeBase;
    audioTimeBase_ = source.audioTimeBase;
    logTag_ = source.logTag ? source.logTag : "Rtsp";

    const AVOutputFormat *format = av_guess_format(nullptr, path, nullptr);
    if (format == nullptr) {
        cv_debug_print("AVI start %s: no output format for this name", path);
        return -1;
    }
    AVFormatContext *oc = nullptr;
    char err[128];
    int ret = avformat_alloc_output_context2(&oc, const_cast<AVOutputFormat *>(format), nullptr, path);
    if (ret < 0 || oc == nullptr) {
        cv_debug_print("AVI start %s: output context: %s", path, ErrText(ret, err, sizeof err));
        return -1;
    }

    // Video always first, so that the rate patched at offset 132 is the video's.
    AVStream *video = AddRecorderStream(oc, source);
    AVStream *audio = nullptr;
    audioIndex_ = -1;
    audioFrameSize_ = 0;
    const bool wantsAudio = source.audioIndex >= 0 && source.audioParams != nullptr;
    if (video != nullptr && wantsAudio)
        audio = AddRecorderAudioStream(oc, source);
    if (video == nullptr || (wantsAudio && audio == nullptr)) {
        // The file is not made; the caller goes on without a recording.
        cv_debug_print("Could not alloc stream (%s) for %s", video == nullptr ? "video" : "audio", path);
        // output_ is still null on the failure paths of this method, so CloseOutputLocked would
        // return without freeing anything. Each path therefore releases annexB_ and oc itself.
        av_bsf_free(&annexB_);
        avformat_free_context(oc);
        return -1;
    }

    if (cv_debug_enabled())
        av_dump_format(oc, 0, path, 1);

    if (!(format->flags & AVFMT_NOFILE)) {
        ret = avio_open(&oc->pb, path, AVIO_FLAG_WRITE);
        if (ret < 0) {
            cv_debug_print("AVI start %s: cannot create the file: %s", path, ErrText(ret, err, sizeof err));
            av_bsf_free(&annexB_);
            avformat_free_context(oc);
            return -1;
        }
    }
    // The muxer may replace the streams' time_base here, which is why WritePacketLocked rescales
    // to the stream's own base for each packet.
    ret = avformat_write_header(oc, nullptr);
    if (ret >= 0 && oc->pb) {
        // Pushes the buffered header out now, so that a full or read-only disk fails the start and
        // not a later packet.
        avio_flush(oc->pb);
        if (oc->pb->error < 0)
            ret = oc->pb->error;
    }
    if (ret < 0) {
        cv_debug_print("AVI start %s: header not written: %s", path, ErrText(ret, err, sizeof err));
        if (oc->pb)
            avio_closep(&oc->pb);
        av_bsf_free(&annexB_);
        avformat_free_context(oc);
        unlink(path);
        return -1;
    }
    // From here the recorder owns the context and CloseOutputLocked frees it. recording_ is set
    // last, once all that OnPacket relies on is in place.
    output_ = oc;
    videoOut_ = video;
    audioOut_ = audio;
    flushPending_ = true;
    recording_.store(true, std::memory_order_release);
    return 0;
}

// The muxer has a tag for the codec (AVI carries nothing without one).
static bool MuxerCarries(const AVOutputFormat *format, AVCodecID id)
{
    // The query gives 1 for yes, 0 for no and a negative value when the muxer cannot tell; the
    // last counts as no.
    return avformat_query_codec(format, id, FF_COMPLIANCE_NORMAL) == 1;
}

AVStream *CAviRecorder::AddRecorderStream(AVFormatContext *oc, const AviRecorderSource &source)
{
    const AVCodecParameters *in = source.videoParams;
    // FFmpeg's AVI tag table has no H.265 entry; players know 'HEVC'.
    bool hevcTag = in->codec_id == AV_CODEC_ID_HEVC && av_codec_get_tag(oc->oformat->codec_tag, in->codec_id) == 0;
    if (!hevcTag && !MuxerCarries(oc->oformat, in->codec_id))
        return nullptr;
    AVStream *video = avformat_new_stream(oc, nullptr);
    if (video == nullptr)
        return nullptr;
    video->id = source.videoIndex;
    video->time_base = kVideoCodecTimeBase;
    AVCodecParameters *vp = video->codecpar;
    vp->codec_type = AVMEDIA_TYPE_VIDEO;
    vp->codec_id = in->codec_id;
    // 0 lets the muxer choose the tag from its own table, which is not possible for the H.265 case
    // above.
    vp->codec_tag = hevcTag ? MKTAG('H', 'E', 'V', 'C') : 0;
    vp->bit_rate = 4000000;
    vp->width = source.width > 0 ? source.width : in->width;
    vp->height = source.height > 0 ? source.height : in->height;
    vp->format = AV_PIX_FMT_YUV420P;
    // AVI carries H.264 and H.265 with start codes; file sources hold them length-prefixed.
    av_bsf_free(&annexB_);
    const AVCodecParameters *extraFrom = in;
    const char *filter = nullptr;
    // A first byte of 1 is the version field of the length-prefixed configuration record;
    // extradata with start codes begins with 0 and needs no filter.
    if (in->extradata_size > 0 && in->extradata[0] == 1) {
        if (vp->codec_id == AV_CODEC_ID_H264)
            filter = "h264_mp4toannexb";
        else if (vp->codec_id == AV_CODEC_ID_HEVC)
            filter = "hevc_mp4toannexb";
    }
    if (filter != nullptr) {
        const AVBitStreamFilter *bsf = av_bsf_get_by_name(filter);
        // The order matters: the filter reads par_in and time_base_in during av_bsf_init, and
        // par_out is valid only after it.
        if (bsf == nullptr || av_bsf_alloc(bsf, &annexB_) < 0 || avcodec_parameters_copy(annexB_->par_in, in) < 0 ||
            (annexB_->time_base_in = source.videoTimeBase, av_bsf_init(annexB_) < 0)) {
            cv_debug_print("AVI start: no %s filter", filter);
            av_bsf_free(&annexB_);
            return nullptr;
        }
        extraFrom = annexB_->par_out;
    }
    if (extraFrom->extradata_size > 0 && extraFrom->extradata) {
        // Must come from FFmpeg's allocator because avformat_free_context frees it with the
        // stream. The zeroed padding is there for parsers that read past the end.
        vp->extradata =
            static_cast<uint8_t *>(av_mallocz(size_t(extraFrom->extradata_size) + AV_INPUT_BUFFER_PADDING_SIZE));
        if (vp->extradata == nullptr)
            return nullptr;
        memcpy(vp->extradata, extraFrom->extradata, size_t(extraFrom->extradata_size));
        vp->extradata_size = extraFrom->extradata_size;
    }
    return video;
}

AVStream *CAviRecorder::AddRecorderAudioStream(AVFormatContext *oc, const AviRecorderSource &source)
{
    if (!MuxerCarries(oc->oformat, source.audioParams->codec_id))
        return nullptr;
    AVStream *audio = avformat_new_stream(oc, nullptr);
    if (audio == nullptr)
        return nullptr;
    audio->id = source.audioIndex;
    AVCodecParameters *ap = audio->codecpar;
    // The input's own parameters (rate, channels, frame size, configuration): the
    // file must describe the packets as they are.
    if (avcodec_parameters_copy(ap, source.audioParams) < 0)
        return nullptr;
    // The copied tag belongs to the source's container; 0 makes the muxer pick its own.
    ap->codec_tag = 0;
    if (ap->sample_rate <= 0)
        ap->sample_rate = source.audioSampleRate > 0 ? source.audioSampleRate : 8000;
    if (ap->ch_layout.nb_channels <= 0)
        av_channel_layout_default(&ap->ch_layout, 1);
    // G.711 has 8 bits per sample, so 8000 Hz mono gives 64000. Other codecs without a rate get
    // 64000 for each full 8000 Hz: 44100 Hz counts as 5 and gives 320000.
    if (IsG711(ap->codec_id))
        ap->bit_rate = int64_t(ap->sample_rate) * 8 * ap->ch_layout.nb_channels;
    else if (ap->bit_rate <= 0)
        ap->bit_rate = int64_t(ap->sample_rate / 8000) * 64000;
    audio->time_base = {1, ap->sample_rate};
    // Set only once the stream is complete; after a failure audioIndex_ keeps the -1 from Start.
    audioIndex_ = source.audioIndex;
    audioFrameSize_ = ap->frame_size;
    audioRate_ = ap->sample_rate;
    audioChannels_ = ap->ch_layout.nb_channels;
    audioIsG711_ = IsG711(ap->codec_id);
    return audio;
}

// The caller holds lock_ and sets *ok to true beforehand, as this only ever lowers it. Calling it
// again is harmless because output_ is null after the first close.
void CAviRecorder::CloseOutputLocked(bool writeTrailer, bool *ok)
{
    if (output_ == nullptr)
        return;
    if (writeTrailer) {
        if (av_write_trailer(output_) < 0)
            *ok = false;
        // The I/O context remembers earlier write errors, so a trailer that seems to succeed can
        // still end a damaged file.
        if (output_->pb && output_->pb->error < 0)
            *ok = false;
    }
    if (output_->pb && !(output_->oformat->flags & AVFMT_NOFILE)) {
        if (avio_closep(&output_->pb) < 0)
            *ok = false;
    }
    avformat_free_context(output_);
    // The streams were freed with their context, so the pointers to them must go as well.
    output_ = nullptr;
    videoOut_ = nullptr;
    audioOut_ = nullptr;
    av_bsf_free(&annexB_);
}

int CAviRecorder::Stop()
{
    std::lock_guard<std::mutex> process(ProcessRecorderMutex());
    std::lock_guard<std::mutex> g(lock_);
    // The file is already closed and recording_ already false. The failure is reported once, by
    // this -1.
    if (writeFailed_) {
        writeFailed_ = false;
        return -1;
    }
    if (!recording_.load(std::memory_order_relaxed))
        return -1;
    recording_.store(false, std::memory_order_release);

    int64_t frames = framesWritten_;
    int freq = mediacore::MeasureVideoFreq(frames, videoSpan_, videoTimeBase_, NowMs() - startTick_);
    // The value is frames per second times 100, so 1 to 300000 means 0.01 to 3000 fps. Anything
    // else is replaced by 3000, which is 30 fps.
    if (freq < 1 || freq > 300000) {
        cv_debug_print("nVideoFreq:%d  nVideoFreq error===============", freq);
        freq = 3000;
    }
    lastVideoFreq_ = freq;

    bool ok = true;
    // Has to be read before the close, which sets output_ to null.
    bool hasFile = output_ && !(output_->oformat->flags & AVFMT_NOFILE);
    CloseOutputLocked(true, &ok);
    if (!ok) {
        cv_debug_print("AVI stop %s: trailer or close failed", path_.c_str());
        return -1;
    }
    // Works by path on the finished file, so it must follow the close that flushes the last bytes.
    if (hasFile && mediacore::PatchAviVideoRate(path_.c_str(), freq) < 0) {
        cv_debug_print("AVI stop %s: rate patch failed", path_.c_str());
        return -1;
    }
    return 0;
}

void CAviRecorder::SetPreSaveSeconds(int seconds)
{
    if (seconds < 0)
        seconds = 0;
    // Stored before the queue is cleared, so that packets arriving afterwards see 0 and are not
    // kept.
    preSaveSeconds_.store(seconds, std::memory_order_relaxed);
    if (seconds == 0)
        ClearPreSave();
}

void CAviRecorder::ClearPreSave()
{
    std::lock_guard<std::mutex> g(preSaveLock_);
    for (AVPacket *p : preSave_)
        av_packet_free(&p);
    preSave_.clear();
    // 0 means that no window is open; the next packet kept by OnPacket opens one.
    windowStart_ = 0;
    preFrameCount_ = 0;
}

void CAviRecorder::PushPreSavePacket(const AVPacket *packet)
{
    AVPacket *copy = av_packet_clone(packet);
    if (copy == nullptr)
        return;
    std::lock_guard<std::mutex> g(preSaveLock_);
    preSave_.push_back(copy);
}

AVPacket *CAviRecorder::PopPreSavePacket()
{
    std::lock_guard<std::mutex> g(preSaveLock_);
    if (preSave_.empty())
        return nullptr;
    AVPacket *p = preSave_.front();
    preSave_.pop_front();
    return p;
}

int CAviRecorder::GetPreSaveCount() const
{
    std::lock_guard<std::mutex> g(preSaveLock_);
    return int(preSave_.size());
}

int CAviRecorder::GetSaveAviDurationSec() const
{
    int64_t start = startTick_;
    if (start == 0)
        return 0;
    // A file closed by a failed write is as long as what was written.
    int64_t failed = failTick_;
    // Whole seconds plus one: 2400 ms after the start gives 2 + 1 = 3.
    return int(((failed ? failed : NowMs()) - start) / 1000 + 1);
}

void CAviRecorder::OnPacket(const AVPacket *packet)
{
    if (packet == nullptr)
        return;
    if (!recording_.load(std::memory_order_acquire)) {
        int seconds = preSaveSeconds_.load(std::memory_order_relaxed);
        if (seconds <= 0)
            return;
        AVPacket *copy = av_packet_clone(packet);
        if (copy == nullptr)
            return;
        std::lock_guard<std::mutex> g(preSaveLock_);
        int64_t now = NowMs();
        if (windowStart_ == 0)
            windowStart_ = now;
        // Once the window is full, each new packet pushes out one old packet, so the queue stays
        // at the count it reached in the first full window. With 5 seconds, a window opened at
        // 10000 and a packet at 15020, the start moves to 10020 and the front packet goes.
        if (now - windowStart_ >= int64_t(seconds) * 1000) {
            windowStart_ = now - int64_t(seconds) * 1000;
            if (!preSave_.empty()) {
                av_packet_free(&preSave_.front());
                preSave_.pop_front();
            }
        }
        preSave_.push_back(copy);
        // Counts dropped packets too, so it can exceed the queue's size; it is used only in the
        // log lines.
        ++preFrameCount_;
        return;
    }

    std::lock_guard<std::mutex> g(lock_);
    // Stop may have closed the file while this thread waited for the lock.
    if (!recording_.load(std::memory_order_relaxed))
        return;
    // Done here and not in Start, so that the kept packets are written directly before the live
    // one that follows them.
    if (flushPending_) {
        flushPending_ = false;
        FlushPreSaveLocked();
        // A write that failed during the flush has closed the file.
        if (!recording_.load(std::memory_order_relaxed))
            return;
    }
    WritePacketLocked(packet, false);
}

void CAviRecorder::FlushPreSaveLocked()
{
    std::deque<AVPacket *> saved;
    int seconds = preSaveSeconds_.load(std::memory_order_relaxed);
    int count;
    {
        std::lock_guard<std::mutex> g(preSaveLock_);
        if (windowStart_ == 0)
            return;
        int64_t now = NowMs();
        // With 5 seconds and a window opened at 10000, a flush at 12000 starts the file at 10000,
        // while one at 15300 starts it at 10300.
        startTick_ = (now - windowStart_ < int64_t(seconds) * 1000) ? windowStart_ : now - int64_t(seconds) * 1000;
        windowStart_ = 0;
        count = preFrameCount_;
        preFrameCount_ = 0;
        // Taking the whole queue in one swap keeps preSaveLock_ free during the disk writes below.
        saved.swap(preSave_);
    }
    // The P2P reader's lines have no comma before the count.
    const bool p2p = logTag_ == "P2p";
    if (p2p)
        cv_debug_print("P2p PreSave Record start %d second(s) %d nPreFrameCount:%d", seconds, int(saved.size()), count);
    else
        cv_debug_print("Rtsp PreSave Record start %d second(s) %d, nPreFrameCount:%d", seconds, int(saved.size()),
                       count);
    bool alive = true;
    for (AVPacket *p : saved) {
        // After a failed write the remaining packets are only freed.
        if (alive)
            alive = WritePacketLocked(p, true);
        av_packet_free(&p);
    }
    if (p2p)
        cv_debug_print("P2p PreSave Record end   %d second(s) %d nPreFrameCount:%d", seconds, int(saved.size()), count);
    else
        cv_debug_print("Rtsp PreSave Record end   %d second(s) %d, nPreFrameCount:%d", seconds, int(saved.size()),
                       count);
}

// Returns false only when no file is open or a failed write has just closed it. Packets that are
// skipped or dropped return true, so the caller carries on.
bool CAviRecorder::WritePacketLocked(const AVPacket *packet, bool fromPreSave)
{
    if (output_ == nullptr)
        return false;
    int index = packet->stream_index;
    if (index == dataIndex_)
        return true;
    bool isVideo = index == videoIndex_;
    bool isAudio = audioOut_ != nullptr && index == audioIndex_;
    if (!isVideo && !isAudio)
        return true;
    // Every MJPEG picture stands alone, whatever the source flagged.
    bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0 || (isVideo && videoIsMjpeg_);
    // The file starts at a video key frame; audio before it would play out of step.
    if (!videoStarted_) {
        if (!isVideo || !key)
            return true;
        videoStarted_ = true;
        // The wait for a live key frame does not count towards the length; a pre-saved one keeps
        // the start set by the flush.
        if (!fromPreSave)
            startTick_ = NowMs();
    }

    // Takes a new reference to the data, so the timestamps can be rewritten while the caller's
    // packet stays unchanged.
    if (av_packet_ref(scratch_, packet) < 0)
        return true;
    if (isVideo) {
        // The source's own timestamps go into the span for the rate measurement; the file gets
        // frame numbers instead, which rise evenly even where the source jumps.
        videoSpan_.Add(packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts, videoTimeBase_);
        int64_t n = framesWritten_;
        scratch_->stream_index = videoOut_->index;
        scratch_->pts = scratch_->dts = av_rescale_q(n, kVideoCodecTimeBase, videoOut_->time_base);
        scratch_->duration = av_rescale_q(1, kVideoCodecTimeBase, videoOut_->time_base);
        scratch_->flags = key ? AV_PKT_FLAG_KEY : 0;
        framesWritten_ = n + 1;
    } else {
        int64_t duration = packet->duration;
        if (duration <= 0) {
            // G.711 has one byte per sample and channel: 320 bytes of mono at 8000 Hz are 40 ms,
            // or 3600 ticks of a 1/90000 base. Other codecs use their frame size, or 1024 when it
            // is unknown.
            int samples = audioIsG711_ ? packet->size / (audioChannels_ > 0 ? audioChannels_ : 1) : audioFrameSize_;
            duration = av_rescale_q(samples > 0 ? samples : 1024, AVRational{1, audioRate_}, audioTimeBase_);
        }
        int64_t out = av_rescale_q(audioTimestamp_, audioTimeBase_, audioOut_->time_base);
        // Rounding into a coarser base can give two packets the same tick; the output must keep
        // rising.
        if (lastAudioOut_ != AV_NOPTS_VALUE && out <= lastAudioOut_)
            out = lastAudioOut_ + 1;
        lastAudioOut_ = out;
        // Summed in the input's base, so the rounding of the output timestamps does not build up.
        audioTimestamp_ += duration;
        scratch_->stream_index = audioOut_->index;
        scratch_->pts = scratch_->dts = out;
        scratch_->duration = av_rescale_q(duration, audioTimeBase_, audioOut_->time_base);
    }
    scratch_->pos = -1;
    if (isVideo && annexB_ != nullptr) {
        // On success the filter takes over the reference and leaves scratch_ empty; on failure it
        // is still held here and must be released.
        if (av_bsf_send_packet(annexB_, scratch_) < 0) {
            av_packet_unref(scratch_);
            return true; // a packet the filter refuses is dropped, the file goes on
        }
        // The filter keeps the timestamps; one packet in gives one packet out.
        bool ok = true;
        // ok is tested first because a failed write frees annexB_ through CloseOutputLocked, and
        // the filter must not be asked again after that.
        while (ok && av_bsf_receive_packet(annexB_, scratch_) == 0)
            ok = WriteScratchLocked();
        return ok;
    }
    return WriteScratchLocked();
}

bool CAviRecorder::WriteScratchLocked()
{
    // Writes in order of arrival without interleaving. The call does not take over the packet, so
    // it is released here whatever the result.
    int ret = av_write_frame(output_, scratch_);
    av_packet_unref(scratch_);
    if (ret < 0) {
        char err[128];
        cv_debug_print("AVI write %s failed: %s; file closed", path_.c_str(), ErrText(ret, err, sizeof err));
        bool ok = true;
        CloseOutputLocked(false, &ok);
        writeFailed_ = true;
        failTick_ = NowMs();
        recording_.store(false, std::memory_order_release);
        return false;
    }
    return true;
}

} // namespace camlink
