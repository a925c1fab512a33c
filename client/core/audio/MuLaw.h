// G.711 mu-law encoding of 16-bit samples: the top 14 bits through a table
// built once (bias 33, as G.711 gives it).
#ifndef CLIENTAUDIO_MULAW_H
#define CLIENTAUDIO_MULAW_H

#include <stdint.h>

uint8_t LinearToMuLaw(int16_t sample);
// out[i] = LinearToMuLaw(in[i]) for count samples.
void EncodeMuLaw(const int16_t *in, uint8_t *out, int count);

#endif
