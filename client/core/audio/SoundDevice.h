// The platform's sound device as the client uses it: full duplex, 8000 Hz,
// 16-bit mono, in periods of 320 frames (40 ms). Opened and started by the
// caller of CVdSound's start and stop; read, written and waited on by the
// sound's I/O thread only while started.
#ifndef CLIENTAUDIO_SOUND_DEVICE_H
#define CLIENTAUDIO_SOUND_DEVICE_H

#include <stdint.h>

#include <string>
#include <vector>

class CSoundDevice {
public:
    enum { CAPTURE_READY = 1, PLAYBACK_READY = 2 };
    enum { PERIOD_FRAMES = 320, PERIODS = 3 };

    virtual ~CSoundDevice() = default;

    // The names a filter is matched against, in the platform's order; false
    // when they cannot be listed.
    virtual bool ListDevices(std::vector<std::string> *playback, std::vector<std::string> *capture) = 0;
    // 0, or -1 with *error saying why.
    virtual int OpenPlayback(const std::string &name, std::string *error) = 0;
    virtual int OpenCapture(const std::string &name, std::string *error) = 0;
    virtual bool HasPlayback() const = 0;
    virtual bool HasCapture() const = 0;
    // Both sides released.
    virtual void Close() = 0;
    // The opened sides run; playback starts once its buffer has been filled.
    virtual int Start() = 0;
    virtual void Stop() = 0;

    // Waits at most ms for a side that can take or give one period: the
    // ready bits, 0 on time-out, -1 when the device failed.
    virtual int Wait(int ms) = 0;
    // One period each; 0, or -1 when the period was lost.
    virtual int ReadPeriod(int16_t *samples) = 0;
    virtual int WritePeriod(const int16_t *samples) = 0;
    // Frames from a sample written to its sound, and from a sound to its
    // read: together the age of the played sound a captured period holds.
    virtual int PlaybackDelayFrames() = 0;
    virtual int CaptureDelayFrames() = 0;
    // Over- and underruns recovered since opening.
    virtual int XrunCount() const = 0;
};

#endif
