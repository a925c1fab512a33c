// Codec parameters of the sources that have no demuxer (the cameras' HTTP frame
// stream and P2P cameras), built from the stream itself so that the decoders
// and the AVI recorder get what a demuxer would give: G.711 at the rate the
// source states, mono; AAC with the AudioSpecificConfig of its first ADTS
// header; H.264 and H.265 with the parameter sets of the first key frame.
// Also the codec numbers of those sources' own fields. Pure: FFmpeg's
// parameter records only, no I/O.
#pragma once

#include <cstdint>

extern "C" {
#include <libavcodec/codec_par.h>
}

// ---- codec numbers (CodecNumbers.h) of the sources' own fields -------------------

// HTTP frame header: video codec field 3 is H.265, anything else H.264.
int HttpVideoCodecNumber(int codecField);
// HTTP frame header audio type: -1 none (0), 1 AAC, 2 mu-law, 3 A-law, others mu-law.
int HttpAudioCodecNumber(int audioType);
// P2P frame information: video 76 MPEG-4, 79 MJPEG, 80 H.265, any other H.264.
int P2PVideoCodecNumber(int codecId);
// P2P frame information: audio 144 mu-law, 145 A-law, 146 AAC, any other none (0).
int P2PAudioCodecNumber(int codecId);

// A P2P H.264 (78) or H.265 (80) frame is a key frame when, of its NAL units,
// the first picture slice is a key picture: H.264 type 5 against type 1; H.265
// an IDR, CRA or BLA picture (types 16 to 21) against the other slices (0 to 9).
// Start codes of three and four bytes count alike (encoders write three before
// the slices after a delimiter). Other codecs: every frame is a key frame.
bool P2PIsKeyFrame(int codecId, const uint8_t *data, int length);

// ---- ADTS -------------------------------------------------------------------

struct AdtsHeader {
    int objectType;       // profile + 1 (2 = AAC LC)
    int rateIndex;
    int sampleRate;
    int channelConfig;    // 1 to 7
    int headerLength;     // 7, or 9 with the CRC
    int frameLength;      // header included
};
// 0 with header filled; -1 when data does not start with a usable ADTS header
// (sync word, layer 0, a known rate, channels given in the header, a frame
// length that covers the header).
int ParseAdtsHeader(const uint8_t *data, int length, AdtsHeader *header);

// ---- builders: 0, or -1 with par unchanged ----------------------------------

// G.711 (codec number 0x10006 mu-law or 0x10007 A-law) at sampleRate Hz, mono.
int BuildG711Parameters(int codecNumber, int sampleRate, AVCodecParameters *par);
// AAC: rate, channels and the two-byte AudioSpecificConfig from the ADTS header
// at the start of block.
int BuildAacParameters(const uint8_t *block, int length, AVCodecParameters *par);
// H.264 (28) or H.265 (0x48323635): the parameter sets of keyFrame (SPS and PPS;
// VPS, SPS and PPS) as start-code extradata in the order found, and the size.
// -1 when the frame lacks one of them or the size is not positive.
int BuildVideoParameters(int codecNumber, const uint8_t *keyFrame, int length, int width, int height,
                         AVCodecParameters *par);
