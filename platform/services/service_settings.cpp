#include "platform/services/service_settings.h"

#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_user_defaults.h"

std::string serviceSetting(const std::string& key) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    if (defaults->hasStringForKey(key)) return defaults->stringForKey(key);
    return NSBundle::mainBundle().objectForInfoDictionaryKey(key).stringValue();
}

std::string hexString(const void* bytes, std::size_t length) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<const unsigned char*>(bytes)[i];
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}
