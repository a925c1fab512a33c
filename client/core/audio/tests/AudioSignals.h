// Test signals and measures: tones, levels, the frequency of a tone, WAV files.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace audiotest {

std::vector<int16_t> Tone(double hz, double amplitude, int samples, int rate = 8000);
double Rms(const std::vector<int16_t> &x, size_t from = 0, size_t to = (size_t)-1);
int Peak(const std::vector<int16_t> &x);
double Db(double ratio);
// The frequency of the strongest tone, from the zero crossings of a stretch
// of signal (the rest left out), interpolated between samples.
double ToneFrequency(const std::vector<int16_t> &x, int rate = 8000);
// The level of one frequency (Goertzel), as the amplitude of a sine.
double ToneAmplitude(const std::vector<int16_t> &x, double hz, int rate = 8000);
// 16-bit PCM from a WAV file (the first channel); empty when unreadable.
std::vector<int16_t> ReadWav(const std::string &path, int *rate = nullptr, int *channels = nullptr);
bool WriteWav(const std::string &path, const std::vector<int16_t> &samples, int rate = 8000);
bool WriteRaw(const std::string &path, const std::vector<int16_t> &samples);
std::vector<int16_t> ReadRaw(const std::string &path);

} // namespace audiotest
