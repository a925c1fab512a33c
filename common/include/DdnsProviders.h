// The dynamic DNS services a server can keep its name at, in the order the
// client lists them: each is the provider name the server's dynamic DNS
// client (inadyn) knows. The second one authenticates with a hash.
#ifndef DDNSPROVIDERS_H
#define DDNSPROVIDERS_H

static const char *const kDdnsProviders[4] = {"dyndns.org", "freedns.afraid.org", "no-ip.com", "dynu.com"};
static const int kDdnsHashProvider = 1;

#endif
