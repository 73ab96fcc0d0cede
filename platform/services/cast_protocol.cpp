#include "platform/services/cast_protocol.h"

#include "platform/foundation/ns_bundle.h"

namespace {
std::string castNamespaceFor(const char* suffix) {
    return NSBundle::mainBundle().objectForInfoDictionaryKey("castNamespacePrefix").stringValue() + "." + suffix;
}
}  // namespace

std::string castServiceType() { return NSBundle::mainBundle().objectForInfoDictionaryKey("castServiceType").stringValue(); }
std::string castConnectionNamespace() { return castNamespaceFor("tp.connection"); }
std::string castHeartbeatNamespace() { return castNamespaceFor("tp.heartbeat"); }
std::string castReceiverNamespace() { return castNamespaceFor("receiver"); }
std::string castMediaNamespace() { return castNamespaceFor("media"); }
