// What each published stream's media is made of: per video codec an appsrc,
// the codec's parser and its RTP payloader; per audio codec the same. The
// descriptions become the media factory's launch line.
#ifndef STREAMRELAY_MEDIA_SUBSESSION_H
#define STREAMRELAY_MEDIA_SUBSESSION_H

#include <string>

namespace streamrelay {

namespace mediasubsession {

// Source kinds of the published input, by video codec.
enum {
    SOURCE_KIND_MPEG4 = 0,
    SOURCE_KIND_H264 = 2,
    SOURCE_KIND_JPEG = 9,
    SOURCE_KIND_H265 = 0x48323635,
};
// Audio kinds, by audio codec: mu-law for anything unnamed.
enum {
    AUDIO_KIND_MULAW = 0,
    AUDIO_KIND_ALAW = 1,
    AUDIO_KIND_AAC = 2,
};

// -1 for a video codec outside the table.
int SourceKindForVideoCodec(int videoCodec);
int AudioKindForAudioCodec(int audioCodec);
// Estimated bit rate in kbit/s, as announced per stream.
int VideoBitrateKbps(int sourceKind);

// The bin description: pay0 for video, pay1 for audio when hasAudio.
// sampleRate/channels declare G.711; AAC caps are set from the first packet.
std::string BuildLaunchLine(int sourceKind, bool hasAudio, int audioKind, int sampleRate, int channels);

// Names of the appsrc elements inside the bin.
extern const char *const kVideoSourceName;
extern const char *const kAudioSourceName;

} // namespace mediasubsession

} // namespace streamrelay

#endif
