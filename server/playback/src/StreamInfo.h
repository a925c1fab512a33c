// What a published playback stream is made of: when the next file of a pane
// has the same codecs and video extradata it goes on in the published RTSP
// session; otherwise the session is published again so clients get the new
// stream description.
#ifndef PLAYBACK_STREAM_INFO_H
#define PLAYBACK_STREAM_INFO_H

#include <vector>

struct PlaybackStreamInfo {
    int nVideoCodec = -1;
    int nAudioCodec = 0;           // 0 when the stream has no audio
    std::vector<unsigned char> extraData;
};

// True when both describe the same stream (codecs, extradata length and bytes).
// A negative audio codec counts as no audio.
bool SameStreamInfo(const PlaybackStreamInfo &a, const PlaybackStreamInfo &b);

#endif
