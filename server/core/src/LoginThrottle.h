// Slows password guessing by sender address: an address with five failed
// logins within a minute has its next logins answered at most one a second,
// for a minute after its last failure. Time is an argument and there is no
// lock: the client module calls it under its own.
#ifndef LOGIN_THROTTLE_H
#define LOGIN_THROTTLE_H

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <map>
#include <string>

class LoginThrottle {
public:
    struct Limits {
        int failures = 5;            // failed logins that start the slow-down...
        int64_t windowMs = 60000;    // ...within this time
        int64_t slowForMs = 60000;   // how long it lasts after the last of them
        int64_t spacingMs = 1000;    // at most one answer this often meanwhile
        size_t addresses = 4096;     // addresses remembered at most
    };
    LoginThrottle() = default;
    explicit LoginThrottle(const Limits &limits) : m_Limits(limits) {}

    // Whether a login from the address would be held back now; changes nothing
    // (the receive thread's filter before the queue).
    bool Slowed(const std::string &address, int64_t nowMs) const;
    // Whether the login from the address is answered now; under the slow-down
    // one per spacing is, and the others get no answer at all.
    bool Admit(const std::string &address, int64_t nowMs);
    // A login from the address failed.
    void Failed(const std::string &address, int64_t nowMs);
    // Addresses remembered now (at most Limits::addresses).
    size_t Addresses() const { return m_Entries.size(); }

private:
    struct Entry {
        std::deque<int64_t> failures;   // within the window, oldest first
        int64_t slowUntil = 0;
        int64_t lastAnswer = -1;
    };
    void Forget(int64_t nowMs);

    Limits m_Limits;
    std::map<std::string, Entry> m_Entries;
};

#endif
