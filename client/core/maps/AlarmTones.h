// The program's own alarm sounds, "AlarmAudio1.wav" (a 1 kHz tone) and
// "AlarmAudio2.wav" (two tones in turn), as whole WAV files: 16-bit mono PCM
// at 22050 Hz, one second. The build writes them beside the program.
#ifndef CLIENTCORE_ALARMTONES_H
#define CLIENTCORE_ALARMTONES_H

#include <stdint.h>

#include <vector>

namespace clientcore {

#define ALARM_TONE_RATE 22050

// which: 1 or 2; empty for any other.
std::vector<uint8_t> AlarmToneWav(int which);

} // namespace clientcore

#endif
