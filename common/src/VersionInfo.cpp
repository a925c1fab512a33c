/*
 * Turns the version text set at build time into a four-part string and reports when the running
 * executable was last modified. The version goes through a strict parser; both results return 1
 * and fill the caller's string, or return 0 and leave it as it was.
 */
#include "VersionInfo.h"

#include "VersionText.h"

#include <stdio.h>
#include <sys/stat.h>
#include <time.h>

#ifndef DESKHUB_VERSION_TEXT
#define DESKHUB_VERSION_TEXT ""
#endif

int FormatVersionText(const char *version, std::string &text)
{
    if (!version || !*version)
        return 0;
    unsigned parts[4] = {0, 0, 0, 0};
    int count = 0;
    const char *p = version;
    for (;;) {
        // A digit must start each part, so "1." and "1..2" fail here, as does a fifth part.
        if (count == 4 || *p < '0' || *p > '9')
            return 0;
        unsigned long v = 0;
        while (*p >= '0' && *p <= '9') {
            v = v * 10 + (unsigned long)(*p - '0');
            // Checked after each digit, so v never passes 655359 and cannot overflow.
            if (v > 65535)   // each part is a 16-bit word of the file version
                return 0;
            p++;
        }
        parts[count++] = (unsigned)v;
        if (*p == '\0')
            break;
        if (*p != '.')
            return 0;
        p++;
    }
    char buf[64];
    snprintf(buf, sizeof buf, "%u.%u.%u.%u", parts[0], parts[1], parts[2], parts[3]);
    text = buf;
    return 1;
}

int GetProgramVersion(std::string &text)
{
    return FormatVersionText(DESKHUB_VERSION_TEXT, text);
}

int GetBuildTimeText(std::string &text)
{
    struct stat st;
    if (stat("/proc/self/exe", &st) != 0)
        return 0;
    struct tm local;
    time_t t = st.st_mtime;
    if (!localtime_r(&t, &local))
        return 0;
    char buf[64];
    snprintf(buf, sizeof buf, "build_%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
             local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    text = buf;
    return 1;
}
