// The camera's alarm page answer: "name=value" with the value in hexadecimal.
#ifndef STREAMRELAY_ALARM_ANSWER_H
#define STREAMRELAY_ALARM_ANSWER_H

namespace streamrelay {

struct AlarmFlags {
    bool bAlarmInput;
    bool bCameraMotion;
};

// false when the answer carries no value. In camera-motion mode bit 0 is the
// camera's motion and bit 1 its alarm input; otherwise any of bits 0..4 is
// an alarm-input hit.
bool ParseAlarmAnswer(const char* text, bool bCameraMotionMode, AlarmFlags* pFlags);

} // namespace streamrelay

#endif
