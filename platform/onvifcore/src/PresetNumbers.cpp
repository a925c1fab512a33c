/*
 * Keeps a two-way table between preset tokens and numbers, one per key, for the life of the
 * process. Learn fills it from the camera's list, Bind and Forget change single entries, and both
 * maps are updated together so they stay exact inverses. The shared tables are reached through the
 * lock and unlock pair.
 */
#include "PresetNumbers.h"

#include <mutex>

namespace onvifcore {

namespace {
std::mutex g_Mutex;
std::map<std::string, PresetNumbering> g_Numberings;   // guarded by g_Mutex
const int kMaxDecimal = 1000000000;
} // namespace

int PresetNumbering::DecimalToken(const std::string &token)
{
    if (token.empty() || token.size() > 10)
        return -1;
    long long value = 0;
    for (char c : token) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= kMaxDecimal ? (int)value : -1;
}

void PresetNumbering::Learn(const std::vector<std::string> &tokens)
{
    // Decimal tokens first, so a number taken by one is never handed out.
    for (const std::string &token : tokens) {
        int decimal = DecimalToken(token);
        // With "7" and "007" in the list, the first takes 7 and the other gets the lowest free
        // number below.
        if (decimal > 0 && !m_Numbers.count(token) && !m_Tokens.count(decimal)) {
            m_Tokens[decimal] = token;
            m_Numbers[token] = decimal;
        }
    }
    for (const std::string &token : tokens) {
        if (m_Numbers.count(token))
            continue;
        int number = 1;
        while (m_Tokens.count(number))
            number++;
        m_Tokens[number] = token;
        m_Numbers[token] = number;
    }
}

int PresetNumbering::NumberOf(const std::string &token) const
{
    auto it = m_Numbers.find(token);
    if (it != m_Numbers.end())
        return it->second;
    return DecimalToken(token);
}

std::string PresetNumbering::TokenOf(int number) const
{
    auto it = m_Tokens.find(number);
    return it == m_Tokens.end() ? std::string() : it->second;
}

void PresetNumbering::Bind(int number, const std::string &token)
{
    // Clears both old pairings. With 1 for A and 2 for B, binding 2 to A drops B and frees 1.
    Forget(number);
    auto old = m_Numbers.find(token);
    if (old != m_Numbers.end()) {
        m_Tokens.erase(old->second);
        m_Numbers.erase(old);
    }
    m_Tokens[number] = token;
    m_Numbers[token] = number;
}

void PresetNumbering::Forget(int number)
{
    auto it = m_Tokens.find(number);
    if (it == m_Tokens.end())
        return;
    // Must come first, as the token text lives in the entry erased next.
    m_Numbers.erase(it->second);
    m_Tokens.erase(it);
}

// Creates an empty numbering for a new key. Use the pointer only until the unlock; locking again
// on the same thread would deadlock.
PresetNumbering *LockPresetNumbering(const std::string &key)
{
    g_Mutex.lock();
    return &g_Numberings[key];
}

void UnlockPresetNumbering()
{
    g_Mutex.unlock();
}

} // namespace onvifcore
