#pragma once

#include <string>

#include "platform/foundation/value.h"
#include "platform/network/ns_net_service.h"

// Helpers over resolved network services. Results that the service cannot give are "".

// The first IPv4 address among the resolved addresses, as dotted text.
std::string IPAddressString(const NSNetService& service);
// The port of the first resolved address, as decimal text.
std::string portString(const NSNetService& service);
// "address:port"; "" when either is missing.
std::string IPAddressWithPortString(const NSNetService& service);
// The protocol word of the type: "_http._tcp." gives "http".
std::string applicationProtocolString(const NSNetService& service);
// The name, ".", and the first four characters of the type.
std::string serviceTypeString(const NSNetService& service);
// Key to value text of a TXT record. Values that are not UTF-8 and keys without "=" are left out;
// a length byte past the end ends the record; of repeated keys the first counts.
ValueDictionary parseTXTData(const NSData& txtData);
