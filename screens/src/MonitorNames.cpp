/*
 * Gives monitors names that fit the exported buffer size and adds a number where a name is already
 * taken. Assign first reserves the names of monitors it knows from the previous call, then names
 * the others around them and remembers the result for the next call.
 */
#include "MonitorNames.h"

#include <QByteArray>

#include <algorithm>

namespace screens {

std::string FitUtf8(const QString &text, size_t room)
{
    QByteArray utf8 = text.toUtf8();
    size_t n = std::min(size_t(utf8.size()), room);
    // Back up over continuation bytes so the cut falls before a lead byte.
    if (n < size_t(utf8.size()))
        while (n > 0 && (static_cast<unsigned char>(utf8[int(n)]) & 0xC0) == 0x80)
            n--;
    return std::string(utf8.constData(), n);
}

std::vector<std::string> MonitorNames::Assign(const std::vector<ScreenState> &states)
{
    const size_t room = SCREENS_NAME_SIZE - 1;
    std::map<unsigned long long, Given> next;
    std::vector<std::string> taken;
    auto isTaken = [&taken](const std::string &name) {
        return std::find(taken.begin(), taken.end(), name) != taken.end();
    };

    // Monitors still present keep their names before any new one is named.
    for (const ScreenState &s : states) {
        auto it = given_.find(s.id);
        if (it != given_.end() && it->second.platformName == s.name && !isTaken(it->second.name)) {
            next[s.id] = it->second;
            taken.push_back(it->second.name);
        }
    }

    std::vector<std::string> names;
    for (const ScreenState &s : states) {
        auto kept = next.find(s.id);
        if (kept != next.end()) {
            names.push_back(kept->second.name);
            continue;
        }
        std::string name = FitUtf8(s.name, room);
        for (int n = 2; isTaken(name); n++) {
            std::string suffix = "#" + std::to_string(n);
            // The name is shortened to make room for the suffix: a second monitor with a 31-byte
            // ASCII name gets its first 29 bytes and "#2".
            name = FitUtf8(s.name, room - suffix.size()) + suffix;
        }
        taken.push_back(name);
        next[s.id] = Given{s.name, name};
        names.push_back(name);
    }
    given_ = std::move(next);
    return names;
}

} // namespace screens
