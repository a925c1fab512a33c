// Packet parsing of the RTSP frame sources: parameter sets out of extradata,
// JPEG and ADTS headers. Pure functions over byte buffers, no GStreamer, so a
// table test and the fuzz target can drive them.
#ifndef STREAMRELAY_FRAME_SOURCE_PARSE_H
#define STREAMRELAY_FRAME_SOURCE_PARSE_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace streamrelay {

namespace framesource {

// Extradata as Annex B (start code 00 00 00 01 before every unit). Annex B input
// is copied; H.264 avcC and H.265 hvcC records are converted; MPEG-4 and other
// codecs are copied unchanged. False for a malformed avcC/hvcC record.
bool ExtradataToAnnexB(int videoCodec, const uint8_t *data, size_t length, std::vector<uint8_t> *out);

// One NAL unit of an Annex B buffer: offset of its header byte and its size
// (up to the next start code).
struct NalUnit {
    size_t offset;
    size_t size;
};
std::vector<NalUnit> SplitAnnexB(const uint8_t *data, size_t length);

// NAL type of a unit's header byte(s).
int H264NalType(uint8_t header);
int H265NalType(uint8_t header);

// How many parameter sets (H.264 SPS/PPS, H.265 VPS/SPS/PPS) an Annex B buffer
// carries; MPEG-4 configuration counts as one when present.
int CountParameterSets(int videoCodec, const uint8_t *data, size_t length);

// True when an Annex B access unit already starts with a parameter set.
bool StartsWithParameterSet(int videoCodec, const uint8_t *data, size_t length);

// A JPEG image as RTP/JPEG can carry it: baseline, 8-bit, standard Huffman
// tables (or none, which implies them), sides up to 2040 pixels.
struct JpegInfo {
    bool isJpeg = false;           // starts with SOI
    int width = 0;
    int height = 0;
    bool standardHuffman = true;   // every DHT holds a standard table
    bool rtpFit = false;           // all of the above: RTP/JPEG carries it as it is
};
JpegInfo InspectJpeg(const uint8_t *data, size_t length);

// ADTS header of an AAC frame: sample rate and channels. False when the
// buffer does not start with one.
bool ParseAdts(const uint8_t *data, size_t length, int *sampleRate, int *channels, int *headerLength);

// AudioSpecificConfig (AAC LC) for a rate and channel count; empty for a rate
// outside the standard table.
std::vector<uint8_t> MakeAacConfig(int sampleRate, int channels);

} // namespace framesource

} // namespace streamrelay

#endif
