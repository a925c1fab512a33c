/*
 * Checks the address texts of a network change, names camera types and deletes cameras with their
 * dependent rows. The address checks all go through ReadQuad, which splits a text into four
 * numbers, and each adds its own limits. CheckNetworkTexts runs them in a fixed order and reports
 * the first failure. DeleteCameras works apart from these, inside one transaction on the
 * configuration's connection.
 */
#include "CameraListRules.h"

#include <arpa/inet.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "CMySQLConfig.h"
#include "CMySqlDatabase.h"
#include "DBLayer.h"
#include "ScheduleRules.h"

using namespace dblayer;

namespace clientcore {

namespace {

// The four parts of a dotted quad, as inet_pton reads it (it refuses
// "1.2.3", hex and leading zeros, which inet_addr would take).
bool ReadQuad(const char *text, unsigned parts[4])
{
    struct in_addr a;
    if (!text || inet_pton(AF_INET, text, &a) != 1)
        return false;
    const uint32_t v = ntohl(a.s_addr);
    if (v == 0 || v == 0xffffffffu)
        return false;
    for (int i = 0; i < 4; i++)
        parts[i] = (v >> (24 - 8 * i)) & 0xff;
    return true;
}

bool Fail(std::string *what, const char *step)
{
    if (what)
        *what = step;
    return false;
}

} // namespace

bool IsValidHostAddress(const char *text)
{
    unsigned p[4];
    // ReadQuad must come first, since p is filled only when it succeeds.
    if (!ReadQuad(text, p) || p[0] == 0 || p[3] == 0)
        return false;
    for (unsigned part : p)
        if (part == 255)
            return false;
    return true;
}

bool IsValidMaskAddress(const char *text)
{
    unsigned p[4];
    return ReadQuad(text, p);
}

int NetmaskPrefix(const char *text)
{
    unsigned p[4];
    if (!ReadQuad(text, p))
        return -1;
    const uint32_t v = (p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
    // Contiguous ones: the inverted mask plus one is a power of two.
    const uint32_t host = ~v;
    if ((host & (host + 1)) != 0)
        return -1;
    int prefix = 0;
    for (uint32_t bit = 0x80000000u; bit && (v & bit); bit >>= 1)
        prefix++;
    return prefix;
}

const char *CameraTypeText(int ipcType)
{
    return ipcType == 0 ? "RTSP Server" : ipcType == 1 ? "ONVIF Device" : "QMSP Device";
}

// The trimmed texts are written back even when a check fails, so the caller's struct changes in
// every case.
NetworkCheck CheckNetworkTexts(NetworkTexts *t)
{
    t->address = TrimName(t->address);
    t->netmask = TrimName(t->netmask);
    t->gateway = TrimName(t->gateway);
    if (t->address.empty() || t->netmask.empty() || t->gateway.empty())
        return NetworkCheck::Empty;
    if (!IsValidHostAddress(t->address.c_str()))
        return NetworkCheck::BadAddress;
    // The server sends the camera a prefix length: only contiguous ones have one.
    if (NetmaskPrefix(t->netmask.c_str()) < 0)
        return NetworkCheck::BadMask;
    if (!IsValidMaskAddress(t->gateway.c_str()))
        return NetworkCheck::BadGateway;
    return NetworkCheck::Ok;
}

bool DeleteCameras(CMySQLConfig &cfg, const std::vector<int> &ipcIds, std::string *what)
{
    static const struct {
        const char *table;
        const char *step;
    } kTables[] = {
        {"qmipc", "the camera (qmipc)"},
        {"qmalarm", "its alarm settings (qmalarm)"},
        {"qmipcinfo", "its stream information (qmipcinfo)"},
        {"qmmaplocation", "its map icon (qmmaplocation)"},
        {"qmmotion", "its motion settings (qmmotion)"},
        {"qmipcschedule", "its schedule links (qmipcschedule)"},
    };
    CMySqlDatabase &db = cfg.Connection();
    CMySqlDatabase::TransactionScope scope(db);
    if (!scope.Ok())
        return Fail(what, "the start of the transaction");
    // Leaving either loop early skips Commit, so cameras already handled in this call keep their
    // rows too. An empty list commits nothing and returns true.
    for (int id : ipcIds)
        for (const auto &t : kTables)
            if (DeleteWhere(db, t.table, "MIPCID", id) != 0)
                return Fail(what, t.step);   // the scope rolls back
    if (!scope.Commit())
        return Fail(what, "the commit");
    return true;
}

} // namespace clientcore
