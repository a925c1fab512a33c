// The alarm player of the tests: while it lives it stands in for the
// process's player and keeps the files that would have played.
#pragma once

#include <QStringList>

#include "AlarmSound.h"

class RecordingAlarmSound : public clientui::IAlarmSound {
public:
    RecordingAlarmSound() { clientui::SetAlarmSound(this); }
    ~RecordingAlarmSound() override { clientui::SetAlarmSound(nullptr); }
    void Play(const QString &path) override { played << path; }
    QStringList played;
};
