#pragma once

// Names of the cast receivers' protocol: the DNS-SD service type they announce and the channel
// namespaces, deployment values read from the info dictionary ("castServiceType", "castNamespacePrefix").

#include <string>

// The receiver platform's own end of the channel, and this sender's.
inline const char* const kCastReceiverPlatformID = "receiver-0";
inline const char* const kCastSenderID = "sender-0";

std::string castServiceType();
std::string castConnectionNamespace();
std::string castHeartbeatNamespace();
std::string castReceiverNamespace();
std::string castMediaNamespace();
