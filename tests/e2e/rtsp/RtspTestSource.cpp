/*
 * Feeds a clip or a live RTSP stream into a packet store from which the transmit object serves its
 * clients. Open connects the input, describes its codecs to the transmit object and starts a
 * thread; ReadLoop then fills the store, and the transmit object fetches packets through the
 * GetData callback with a cursor of its own. The store is thus the meeting point of the reading
 * and the sending side. Close ends the thread before it releases the input.
 */
#include "RtspTestSource.h"

#include <time.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include "CodecNumbers.h"
#include "PacketStore.h"
#include "QueuedPacket.h"

// The test source reads the relay's internal packet store.
using streamrelay::QueuedPacket;
using streamrelay::RelayPacketStore;

RtspTestSource::RtspTestSource() : store_(new RelayPacketStore) {}

RtspTestSource::~RtspTestSource() { Close(); }

bool RtspTestSource::Open(const std::string &url)
{
    file_ = url.rfind("rtsp://", 0) != 0;
    AVDictionary *options = nullptr;
    if (!file_) {
        av_dict_set(&options, "rtsp_transport", "tcp", 0);
        av_dict_set(&options, "timeout", "5000000", 0);
    }
    // The camera answers 503 for a moment after its last client left.
    int r = -1;
    for (int attempt = 0; attempt < 10 && r < 0; ++attempt) {
        AVDictionary *copy = nullptr;
        // avformat_open_input consumes entries of the dictionary it gets, so each attempt works on
        // a fresh copy.
        av_dict_copy(&copy, options, 0);
        r = avformat_open_input(&input_, url.c_str(), nullptr, &copy);
        av_dict_free(&copy);
        if (r < 0 && !file_) {
            struct timespec d = {0, 300 * 1000 * 1000};
            nanosleep(&d, nullptr);
        }
    }
    av_dict_free(&options);
    if (r < 0) {
        error = "open " + url + " failed";
        return false;
    }
    // On this and the later failures input_ stays open; Close, which the destructor also calls,
    // releases it.
    if (avformat_find_stream_info(input_, nullptr) < 0) {
        error = "no stream info";
        return false;
    }
    videoStream_ = av_find_best_stream(input_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    audioStream_ = av_find_best_stream(input_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (videoStream_ < 0) {
        error = "no video";
        return false;
    }
    AVCodecParameters *v = input_->streams[videoStream_]->codecpar;
    // Audio is optional: without an audio stream the codec number stays 0 and no audio parameters
    // are set.
    int audioCodec = 0;
    if (audioStream_ >= 0)
        audioCodec = mediacore::CodecNumberFromAv(input_->streams[audioStream_]->codecpar->codec_id);
    if (transmit_.Init(this, TRANSMIT_STREAM_MAIN, mediacore::CodecNumberFromAv(v->codec_id), audioCodec, v->extradata,
                       v->extradata_size) != 0) {
        error = "transmit init";
        return false;
    }
    if (audioStream_ >= 0) {
        AVCodecParameters *a = input_->streams[audioStream_]->codecpar;
        transmit_.SetAudioParameters(a->sample_rate, a->ch_layout.nb_channels, a->extradata, a->extradata_size);
    }
    transmit_.SetGetDataCallBack(GetData);
    store_->SetStreams(videoStream_, audioStream_);
    store_->SetName(url);
    // Set before the thread starts, or ReadLoop could see false and end at once.
    run_ = true;
    thread_ = std::thread([this] { ReadLoop(); });
    return true;
}

void RtspTestSource::Close()
{
    // The join must come before the input is closed, because ReadLoop reads from it. A second call
    // does nothing, as the thread is no longer joinable and input_ is null.
    run_ = false;
    if (thread_.joinable())
        thread_.join();
    if (input_)
        avformat_close_input(&input_);
}

void RtspTestSource::ReadLoop()
{
    AVPacket *pkt = av_packet_alloc();
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    int64_t loopOffsetUs = 0, lastUs = 0;
    while (run_) {
        int r = av_read_frame(input_, pkt);
        if (r < 0) {
            if (!file_)
                break;
            // Loop the clip.
            loopOffsetUs = lastUs + 40000;
            // The offset carries the pacing clock on by 40 ms, one picture at 25 per second: after
            // a last picture at 9.96 s, time 0 of the next round is due at 10 s.
            av_seek_frame(input_, videoStream_, 0, AVSEEK_FLAG_BACKWARD);
            continue;
        }
        // Only a clip is held back to real time, by its video decoding times; a live camera sets
        // its own pace.
        if (file_ && pkt->stream_index == videoStream_ && pkt->dts != AV_NOPTS_VALUE) {
            AVRational tb = input_->streams[videoStream_]->time_base;
            int64_t us = av_rescale_q(pkt->dts, tb, AVRational{1, 1000000}) + loopOffsetUs;
            lastUs = us;
            struct timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            int64_t elapsed = (now.tv_sec - start.tv_sec) * 1000000 + (now.tv_nsec - start.tv_nsec) / 1000;
            if (us > elapsed) {
                // A wait of 1250000 microseconds becomes 1 s and 250000000 ns, as tv_nsec must
                // stay below one second.
                struct timespec d = {time_t((us - elapsed) / 1000000), long((us - elapsed) % 1000000) * 1000};
                nanosleep(&d, nullptr);
            }
        }
        QueuedPacket *q = mediacore::NewQueuedPacket(pkt->data, pkt->size, pkt->stream_index, pkt->flags, pkt->pts, pkt->dts,
                                          pkt->duration, pkt->pos);
        if (q) {
            if (pkt->stream_index == videoStream_) {
                store_->StoreVideo(q);
                videoPackets++;
            } else {
                store_->StoreOther(q);
            }
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
}

// Returns 0 or -1 for a packet request. A call with an unset cursor only places the cursor and
// returns that result, leaving out untouched, so the first packet comes with a later call.
int RtspTestSource::GetData(void *owner, int, _av_data *out, int kind, uint32_t *cursor)
{
    auto *self = static_cast<RtspTestSource *>(owner);
    self->calls++;
    // Counts callbacks that arrive after the deleted flag is set, separately from the total.
    if (self->deleted)
        self->callsAfterDelete++;
    if (*cursor == RELAY_CURSOR_UNSET)
        return self->store_->SetSerialAtFirst(kind, cursor);
    // The list is read only if the store reports something for this cursor; otherwise the caller
    // gets -1 and can ask again.
    if (self->store_->CheckSerialIfTooQuick(kind, cursor) > 0)
        return self->store_->GetAVDataFromList(kind, out, cursor) == 0 ? 0 : -1;
    return -1;
}
