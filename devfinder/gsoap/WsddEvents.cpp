// The event handlers the WS-Discovery plugin calls. The search reads its
// answers itself, so none of them does anything here; a program with handlers
// of its own (the test responder) defines them and these are not linked.
#include "wsddapi.h"

#define WEAK __attribute__((weak))

WEAK void wsdd_event_Hello(struct soap *, unsigned int, const char *, unsigned int, const char *, const char *,
                      const char *, const char *, const char *, const char *, const char *, unsigned int)
{
}

WEAK void wsdd_event_Bye(struct soap *, unsigned int, const char *, unsigned int, const char *, const char *, const char *,
                    const char *, const char *, const char *, const char *, unsigned int *)
{
}

WEAK soap_wsdd_mode wsdd_event_Probe(struct soap *, const char *, const char *, const char *, const char *, const char *,
                                struct wsdd__ProbeMatchesType *)
{
    return SOAP_WSDD_ADHOC;
}

WEAK void wsdd_event_ProbeMatches(struct soap *, unsigned int, const char *, unsigned int, const char *, const char *,
                             struct wsdd__ProbeMatchesType *)
{
}

WEAK soap_wsdd_mode wsdd_event_Resolve(struct soap *, const char *, const char *, const char *,
                                  struct wsdd__ResolveMatchType *)
{
    return SOAP_WSDD_ADHOC;
}

WEAK void wsdd_event_ResolveMatches(struct soap *, unsigned int, const char *, unsigned int, const char *, const char *,
                               struct wsdd__ResolveMatchType *)
{
}
