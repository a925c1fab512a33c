// Preset numbers for preset tokens. A token that is a decimal number is its
// own number; other tokens get numbers from a table per camera and profile, in
// the order they are first seen, never a number a decimal token of that camera
// holds. The table lives as long as the process (a camera's numbers do not
// change between calls); any thread.
#ifndef ONVIFCORE_PRESET_NUMBERS_H
#define ONVIFCORE_PRESET_NUMBERS_H

#include <map>
#include <string>
#include <vector>

namespace onvifcore {

// The numbering of one camera profile; a plain value, tested alone.
class PresetNumbering {
public:
    // Takes the camera's current tokens: decimal ones are noted, others get
    // numbers. Numbers of tokens gone stay reserved for them.
    void Learn(const std::vector<std::string> &tokens);
    // -1 when the token was never seen and is not decimal.
    int NumberOf(const std::string &token) const;
    // The token of a number; empty when none is known.
    std::string TokenOf(int number) const;
    // Binds a number to a token the camera chose for it (a new preset).
    void Bind(int number, const std::string &token);
    void Forget(int number);

    // The decimal value of a token of digits only (1 to 1e9); -1 otherwise.
    static int DecimalToken(const std::string &token);

private:
    std::map<int, std::string> m_Tokens;        // number -> token
    std::map<std::string, int> m_Numbers;       // token -> number
};

PresetNumbering *LockPresetNumbering(const std::string &key);
void UnlockPresetNumbering();

// Runs f on the process-wide numbering of a camera profile under the table's lock.
template <class F>
auto WithPresetNumbering(const std::string &key, F f) -> decltype(f(*LockPresetNumbering(key)))
{
    struct Unlock {
        ~Unlock() { UnlockPresetNumbering(); }
    } unlock;
    return f(*LockPresetNumbering(key));
}

} // namespace onvifcore

#endif
