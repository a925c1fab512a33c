// The monitors as Qt sees them (QGuiApplication::screens()).
#ifndef SCREENS_QT_SCREEN_SOURCE_H
#define SCREENS_QT_SCREEN_SOURCE_H

#include <QPointer>
#include <QScreen>

#include <utility>
#include <vector>

#include "ScreenSource.h"

namespace screens {

class QtScreenSource : public IScreenSource {
public:
    // Each QScreen gets an id when it is first listed; a screen that Qt makes
    // anew (a monitor plugged in again) gets a new one, also when the new
    // object happens to live at the old one's address.
    std::vector<ScreenState> Screens() override;

private:
    std::vector<std::pair<QPointer<QScreen>, unsigned long long>> ids_;
    unsigned long long nextId_ = 1;
};

} // namespace screens

#endif
