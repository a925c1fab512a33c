// The recordings a server wrote, read the way the tests check them: the start
// a file's name carries and the frame rate its header stores. Header only: the
// test links cvcommon, which reads the names.
#pragma once

#include <stdint.h>
#include <string.h>
#include <time.h>

#include <string>

#include "RecordNames.h"
#include "TestSupport.h"

namespace testsupport {

// Epoch milliseconds of the local start time in a recording's file name (a
// path or a bare name); -1 when the name is not a recording's.
inline int64_t RecordingStartMs(const std::string &path)
{
    RecordName name;
    if (!ParseRecordName(path.substr(path.rfind('/') + 1), &name))
        return -1;
    struct tm t;
    memset(&t, 0, sizeof t);
    t.tm_year = name.year - 1900;
    t.tm_mon = name.month - 1;
    t.tm_mday = name.day;
    t.tm_hour = name.hour;
    t.tm_min = name.minute;
    t.tm_sec = name.second;
    t.tm_isdst = -1;
    return (int64_t)mktime(&t) * 1000;
}

// true when the recording's name carries its length (the file was closed).
inline bool RecordingClosed(const std::string &path)
{
    RecordName name;
    return ParseRecordName(path.substr(path.rfind('/') + 1), &name) && name.hasLength;
}

// The frame rate an AVI file's header stores at offset 132 (its scale is 100);
// 0 when the file is shorter.
inline double AviHeaderRate(const std::string &path)
{
    std::string head = ReadFile(path).substr(0, 136);
    uint32_t rate = 0;
    if (head.size() == 136)
        memcpy(&rate, head.data() + 132, 4);
    return rate / 100.0;
}

}  // namespace testsupport
