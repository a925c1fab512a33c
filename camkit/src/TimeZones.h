// The cameras' time-zone table: 118 rows "offset name", numbered from 0.
#pragma once

namespace camkit {

constexpr int kTimeZoneCount = 118;
extern const char *const kTimeZones[kTimeZoneCount];

// The first row that ends in the zone's offset text, one blank and exactly its
// name; -1 when none does.
int FindTimeZone(const char *offset, const char *name);

} // namespace camkit
