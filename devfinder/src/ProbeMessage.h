// The Probe this library writes itself (besides the one gSOAP serialises):
// SOAP 1.2, WS-Addressing 2004/08, asking for dn:NetworkVideoTransmitter.
// Every Probe gets a fresh MessageID: receivers drop a MessageID they have
// seen, so a repeated search with a fixed one would go unanswered.
#ifndef DEVFINDER_PROBE_MESSAGE_H
#define DEVFINDER_PROBE_MESSAGE_H

#include <string>

namespace devfinder {

// "uuid:" and a random (version 4) UUID.
std::string NewMessageId();
std::string HandWrittenProbe(const std::string &messageId);

} // namespace devfinder

#endif
