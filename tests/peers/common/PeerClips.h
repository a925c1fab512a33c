// Clips for the test peers: elementary streams made by ffmpeg from its lavfi
// test sources, cut into the frames and blocks a camera would send. Shared by
// the peers (which send the pieces) and the tests (which compare what arrived
// with them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace peerclips {

enum class VideoKind { H264, H265, Mpeg4, Mjpeg };
enum class AudioKind { None, Mulaw, Alaw, Aac };

struct VideoFrame {
    std::vector<uint8_t> data;
    bool key = false;
};

// "h264", "h265", "mpeg4", "mjpeg" / "mulaw", "alaw", "aac"; false for other names.
bool ParseVideoKind(const std::string &name, VideoKind *kind);
bool ParseAudioKind(const std::string &name, AudioKind *kind);
const char *VideoKindName(VideoKind kind);
const char *AudioKindName(AudioKind kind);

// The frames of an elementary stream: H.264 and H.265 cut at their access unit
// delimiters (the encoder writes one before every picture), MPEG-4 at each
// picture start with the headers before the first kept on it, MJPEG after each
// end-of-image marker.
std::vector<VideoFrame> SplitVideo(VideoKind kind, const std::vector<uint8_t> &stream);
// G.711: blocks of 320 bytes (40 ms at 8 kHz, the last one shorter); AAC: one
// ADTS frame per block (header included).
std::vector<std::vector<uint8_t>> SplitAudio(AudioKind kind, const std::vector<uint8_t> &stream);
// Sampling rate of the ADTS header at the start of an AAC block; 0 when it is not one.
int AdtsSampleRate(const uint8_t *data, size_t length);
// Milliseconds one block lasts (the last G.711 block counts in full).
int AudioBlockMs(AudioKind kind, const std::vector<uint8_t> &firstBlock);

bool ReadWholeFile(const std::string &path, std::vector<uint8_t> *out);

// AVI files laid out as the camera library records: video first, 25 fps with
// one AVI tick per frame, a key frame a second (see MakeRecordingClips).
enum class RecordingKind { H264Alaw, H264Aac, Mjpeg };

// Makes the clips below in folder (skipping those that exist), each `seconds`
// long, 25 fps, with ffmpeg's lavfi sources; false with the reason in error.
// A folder holds clips of one length only.
//   h264.264 (640x360) h265.265 (480x270), key frame every 25, delimiters on; mpeg4.m4v
//   mjpeg.mjpeg (320x240) mulaw.ul alaw.al (8 kHz mono) aac.aac (16 kHz mono)
struct ClipSet {
    std::string folder;
    std::string Path(VideoKind kind) const;
    std::string Path(AudioKind kind) const;
    std::string Path(RecordingKind kind) const;
};
bool MakeClips(const std::string &folder, double seconds, ClipSet *clips, std::string *error);

// Makes the recordings in folder from the clips above by stream copy (only the
// clips they need are made): h264-alaw.avi (H.264 with G.711 A-law 8 kHz),
// h264-aac.avi (H.264 with AAC 16 kHz), mjpeg.avi (no audio).
bool MakeRecordingClips(const std::string &folder, double seconds, ClipSet *clips, std::string *error);

} // namespace peerclips
