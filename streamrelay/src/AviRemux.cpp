/*
 * Copies the audio and video streams of an AVI file into a new AVI without re-encoding and returns
 * the playing time in whole seconds. Input streams are mapped to output streams, packets are
 * rescaled and renumbered on the way, and one timing stream, the first video or else the first
 * copied stream, supplies the length. After -1 an output file may still exist, as nothing here
 * removes it.
 */
#include "AviRemux.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <math.h>

#include <string>
#include <vector>

namespace streamrelay {

int RemuxUnfinishedAvi(const char* pIn, const char* pOut)
{
    if (pIn == nullptr || pOut == nullptr)
        return -1;
    std::string in = pIn, out = pOut;
    AVFormatContext *ic = nullptr, *oc = nullptr;
    int length = -1;
    if (avformat_open_input(&ic, in.c_str(), nullptr, nullptr) < 0)
        return -1;
    // The variables used at the labels are declared before the first goto, because C++ rejects a
    // jump past an initialisation.
    std::vector<int> map(ic->nb_streams, -1);
    int timing = -1;
    int64_t first = AV_NOPTS_VALUE, last = AV_NOPTS_VALUE, lastDuration = 0;
    long packets = 0;
    AVPacket *pkt = nullptr;
    if (avformat_find_stream_info(ic, nullptr) < 0)
        goto done;
    if (avformat_alloc_output_context2(&oc, nullptr, "avi", out.c_str()) < 0 || !oc)
        goto done;
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        AVCodecParameters *par = ic->streams[i]->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_VIDEO && par->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        AVStream *os = avformat_new_stream(oc, nullptr);
        if (!os || avcodec_parameters_copy(os->codecpar, par) < 0)
            goto done;
        os->time_base = ic->streams[i]->time_base;
        os->avg_frame_rate = ic->streams[i]->avg_frame_rate;
        os->r_frame_rate = ic->streams[i]->r_frame_rate;
        map[i] = os->index;
        if (timing < 0 && par->codec_type == AVMEDIA_TYPE_VIDEO)
            timing = (int)i;
    }
    if (oc->nb_streams == 0)
        goto done;
    if (timing < 0)
        for (unsigned i = 0; i < ic->nb_streams && timing < 0; ++i)
            if (map[i] >= 0)
                timing = (int)i;
    if (avio_open(&oc->pb, out.c_str(), AVIO_FLAG_WRITE) < 0)
        goto done;
    if (avformat_write_header(oc, nullptr) < 0)
        goto closeout;
    pkt = av_packet_alloc();
    while (pkt && av_read_frame(ic, pkt) >= 0) {
        int si = pkt->stream_index;
        // The frame the writer was in the middle of when it was killed is cut short.
        if (si < 0 || si >= (int)map.size() || map[si] < 0 || (pkt->flags & AV_PKT_FLAG_CORRUPT)) {
            av_packet_unref(pkt);
            continue;
        }
        if (si == timing) {
            // Noted before the rescaling below: the length is worked out in the input's time base.
            int64_t ts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
            if (ts != AV_NOPTS_VALUE) {
                if (first == AV_NOPTS_VALUE)
                    first = ts;
                last = ts;
                lastDuration = pkt->duration;
            }
        }
        AVStream *is = ic->streams[si], *os = oc->streams[map[si]];
        av_packet_rescale_ts(pkt, is->time_base, os->time_base);
        pkt->stream_index = map[si];
        pkt->pos = -1;
        if (av_interleaved_write_frame(oc, pkt) >= 0)
            ++packets;
        av_packet_unref(pkt);
    }
    av_write_trailer(oc);
    // Without a written packet the result stays -1, even if header and trailer went out.
    if (packets > 0) {
        double seconds = 0;
        // The last packet's duration is added, or the length would be one frame short: in base
        // 1/25, first 0, last 249 and duration 1 give 250 * 0.04 = 10 seconds.
        if (first != AV_NOPTS_VALUE && timing >= 0)
            seconds = (double)(last - first + (lastDuration > 0 ? lastDuration : 0)) *
                      av_q2d(ic->streams[timing]->time_base);
        length = seconds > 0 ? (int)lround(seconds) : 0;
    }
// A failed header jumps here, past the trailer, which needs a header written before it.
closeout:
    avio_closep(&oc->pb);
done:
    av_packet_free(&pkt);
    if (oc)
        avformat_free_context(oc);
    avformat_close_input(&ic);
    return length;
}

} // namespace streamrelay

