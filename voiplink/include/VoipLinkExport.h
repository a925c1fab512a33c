// The library hides its symbols; what its public headers name is exported.
#ifndef VOIPLINK_EXPORT_H
#define VOIPLINK_EXPORT_H

#define VOIPLINK_EXPORT __attribute__((visibility("default")))

#endif
