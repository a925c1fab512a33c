// The talk callback of the sound device: each cleaned 40 ms block is encoded
// as G.711 mu-law and sent to every SIP client in a call.
#ifndef CLIENTAUDIO_TALK_AUDIO_H
#define CLIENTAUDIO_TALK_AUDIO_H

// Called on the sound device's talk thread. 0.
int TalkAudioToSip(void *user, const short *samples, int bytes);

#endif
