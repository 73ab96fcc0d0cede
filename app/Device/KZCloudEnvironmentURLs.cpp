/*
 * Builds each environment's host by putting a fixed prefix before one shared base domain, which is
 * looked up again on every call.
 */
#include "app/Device/KZCloudEnvironmentURLs.h"

#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_user_defaults.h"

namespace {
std::string cloudBaseDomain() {
    const char* const key = "kz.cloud.baseDomain";
    auto defaults = NSUserDefaults::standardUserDefaults();
    // A string in the user defaults wins over the bundle's entry of the same name, so the domain
    // can be changed without touching the bundle.
    if (defaults->hasStringForKey(key)) return defaults->stringForKey(key);
    return NSBundle::mainBundle().objectForInfoDictionaryKey(key).stringValue();
}
}  // namespace

std::string KZCloudEnvironmentURLProduction() { return cloudBaseDomain(); }
std::string KZCloudEnvironmentURLInt2() { return "int2." + cloudBaseDomain(); }
std::string KZCloudEnvironmentURLInt() { return "int." + cloudBaseDomain(); }
std::string KZCloudEnvironmentURLLoad() { return "load." + cloudBaseDomain(); }
std::string KZCloudEnvironmentURLTest() { return "test." + cloudBaseDomain(); }
std::string KZCloudEnvironmentURLDev() { return "dev." + cloudBaseDomain(); }
