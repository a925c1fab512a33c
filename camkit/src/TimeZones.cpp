/*
 * Holds the fixed list of zone rows and looks up a row's index by comparing the end of each row
 * with the wanted text.
 */
#include "TimeZones.h"

#include <string.h>

#include <string>

namespace camkit {

// A row's position is the number FindTimeZone returns, so inserting or moving a row renumbers the
// ones after it. The signs run opposite to everyday use: China, eight hours ahead of UTC, is
// "UTC-8". Keep kTimeZoneCount equal to the rows, since a row too few would leave a null pointer
// at the end for strlen to read.
const char *const kTimeZones[kTimeZoneCount] = {
    "UTC11 Samoa",   "UTC10 Cook",    "UTC10 Polynesia", "UTC10 USA",    "UTC10 USA2",   "UTC9 USA",
    "UTC8 CAN",      "UTC8 MEX",      "UTC8 USA",        "UTC7 CAN",     "UTC7 MEX",     "UTC7 USA",
    "UTC6 CAN",      "UTC6 CHL",      "UTC6 MEX",        "UTC6 USA",     "UTC5 BHS",     "UTC5 CAN",
    "UTC5 CUB",      "UTC5 USA",      "UTC4:30 VEN",     "UTC4 CAN",     "UTC4 CHL",     "UTC4 PRY",
    "UTC4 BMU",      "UTC4 FLK",      "UTC4 TTB",        "UTC3:30 CAN",  "UTC3 GRL",     "UTC3 ARG",
    "UTC3 BRA2",     "UTC3 BRA1",     "UTC2 BRA",        "UTC1 PRT",     "UTC0 FRO",     "UTC0 IRL",
    "UTC0 PRT",      "UTC0 ESP",      "UTC0 GBR",        "UTC-1 ALB",    "UTC-1 AUT",    "UTC-1 BEL",
    "UTC-1 HRV",     "UTC-1 CZE",     "UTC-1 DNK",       "UTC-1 FRA",    "UTC-1 GER",    "UTC-1 HUN",
    "UTC-1 ITA",     "UTC-1 LUX",     "UTC-1 MAK",       "UTC-1 NLD",    "UTC-1 NAM",    "UTC-1 NOR",
    "UTC-1 POL",     "UTC-1 SVK",     "UTC-1 ESP",       "UTC-1 SWE",    "UTC-1 CHE",    "UTC-1 GIB",
    "UTC-1 YUG",     "UTC-1 WAT",     "UTC-2 BLR",       "UTC-2 BGR",    "UTC-2 CYP",    "UTC-2 CAT",
    "UTC-2 EGY",     "UTC-2 EST",     "UTC-2 FIN",       "UTC-2 GAZ",    "UTC-2 GRC",    "UTC-2 ISR",
    "UTC-2 JOR",     "UTC-2 LVA",     "UTC-2 LBN",       "UTC-2 MDA",    "UTC-2 RUS",    "UTC-2 ROU",
    "UTC-2 SYR",     "UTC-2 TUR",     "UTC-2 UKR",       "UTC-3 EAT",    "UTC-3 IRQ",    "UTC-3 RUS",
    "UTC-3:30 IRN",  "UTC-4 ARM",     "UTC-4 AZE",       "UTC-4 GEO",    "UTC-4 RUS",    "UTC-4 UAE",
    "UTC-5 KAZ1",    "UTC-5 KAZ",     "UTC-5 PAK",       "UTC-5 RUS",    "UTC-5:30 IND", "UTC-6 KAZ",
    "UTC-6 KGZ",     "UTC-6 RUS",     "UTC-6:30 MMT",    "UTC-7 RUS",    "UTC-7 THA",    "UTC-8 CHN",
    "UTC-8 SGP",     "UTC-8 AUS",     "UTC-9 KOR",       "UTC-9 JPN",    "UTC-9:30 AUS", "UTC-9:30 AUS2",
    "UTC-10 AUS",    "UTC-10 AUS2",   "UTC-10 AUS3",     "UTC-10 RUS",   "UTC-10:30 AUS", "UTC-11 NCL",
    "UTC-12 NZL",    "UTC-12 RUS",    "UTC-12:45 NZL",   "UTC-13 TON",
};

int FindTimeZone(const char *offset, const char *name)
{
    if (!offset || !name)
        return -1;
    std::string wanted = std::string(offset) + " " + name;
    for (int i = 0; i < kTimeZoneCount; i++) {
        size_t n = strlen(kTimeZones[i]);
        // The size test keeps the pointer from starting before the row. "-8" and "CHN" give "-8
        // CHN", the end of row 101. "-5" and "KAZ" skip "UTC-5 KAZ1", whose last characters
        // differ, and match the row after it.
        if (n >= wanted.size() && wanted.compare(0, std::string::npos, kTimeZones[i] + n - wanted.size()) == 0)
            return i;
    }
    return -1;
}

} // namespace camkit
