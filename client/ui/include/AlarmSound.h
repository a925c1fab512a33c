// The alarm sounds of the live panes and the alarm pop-ups: one player for
// the process, QSoundEffect on the UI thread (through PulseAudio); with no
// sound server it plays nothing and says so once. Tests put a recording
// player of their own in its place.
#ifndef CLIENTUI_ALARMSOUND_H
#define CLIENTUI_ALARMSOUND_H

#include <QString>

namespace clientcore {
class CMySQLConfig;
}

namespace clientui {

class IAlarmSound {
public:
    virtual ~IAlarmSound() = default;
    // UI thread: the wave file once, from its start.
    virtual void Play(const QString &path) = 0;
};

// The player in use.
IAlarmSound &AlarmSound();
// Not owned; NULL puts the QSoundEffect player back.
void SetAlarmSound(IAlarmSound *player);

// The wave file the local settings choose for an alarm (MAlarmAudio,
// MAlarmAudioPath), logged when there is one; empty when none is chosen.
QString ConfiguredAlarmSound(clientcore::CMySQLConfig &localDb);

} // namespace clientui

#endif
