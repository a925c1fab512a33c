// The names the library gives the monitors: the platform's name, with repeats
// told apart, kept for a monitor as long as it stays plugged in.
#ifndef SCREENS_MONITOR_NAMES_H
#define SCREENS_MONITOR_NAMES_H

#include <map>
#include <string>
#include <vector>

#include "ScreenSource.h"

namespace screens {

class MonitorNames {
public:
    // Called at each enumeration with the monitors present, in monitor order;
    // returns one name per monitor, each at most SCREENS_NAME_SIZE - 1 bytes
    // of UTF-8, all different. A monitor seen at the last call keeps its name.
    // A new one gets the platform's name when no monitor present has it, else
    // the first free of "name#2", "name#3", ...: so of two monitors with one
    // name the one seen first keeps the plain name, and a monitor unplugged and
    // plugged in again gets back the name it had.
    std::vector<std::string> Assign(const std::vector<ScreenState> &states);

    void Forget() { given_.clear(); }

private:
    struct Given {
        QString platformName;
        std::string name;
    };
    std::map<unsigned long long, Given> given_;   // by id, the monitors present at the last call
};

// The UTF-8 form of text cut to at most room bytes, never inside a character.
std::string FitUtf8(const QString &text, size_t room);

} // namespace screens

#endif
