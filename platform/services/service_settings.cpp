/*
 * Looks the value up on each call, so a setting changed at run time takes effect without a
 * restart.
 */
#include "platform/services/service_settings.h"

#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_user_defaults.h"

std::string serviceSetting(const std::string& key) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    if (defaults->hasStringForKey(key)) return defaults->stringForKey(key);
    return NSBundle::mainBundle().objectForInfoDictionaryKey(key).stringValue();
}
