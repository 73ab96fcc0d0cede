/*
 * Builds web page addresses from texts in the bundle's information dictionary. A text is either an
 * absolute address or a path for the host read from the settings, and the result gets the dest
 * parameter. The overload with parameters extends that result, and the help page falls back to it
 * for languages without a fixed page. A failure travels up as an empty optional.
 */
#include "app/ApplicationSupport/KZClientWebPageUtils.h"

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/Categories/NSURL+KZ.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_locale.h"
#include "platform/foundation/ns_log.h"

namespace {
const char* const kWebPageCloudEnvironmentKey = "kz.cloud.environment";
}  // namespace

std::optional<std::string> KZClientWebPageUtils::stringURLFromInfoDictionaryForKey(const std::string& key) {
    const Value value = NSBundle::mainBundle().objectForInfoDictionaryKey(key);
    if (!value.isString() || value.asString()->empty()) {
        NSLog("ERROR: no web page address for the key %s", key.c_str());
        return std::nullopt;
    }
    const std::string& text = *value.asString();
    std::string address;
    // With the host "h", the text "terms" becomes the path "/terms" on "cloud.h"; a text starting
    // with "$" only loses that sign.
    if (text.front() == '$') {
        address = text.substr(1);
    } else {
        const auto host = KZApplicationSettings::sharedInstance()->readStringForKey(kWebPageCloudEnvironmentKey);
        if (!host || host->empty()) {
            NSLog("ERROR: no cloud environment to place the web page of the key %s on", key.c_str());
            return std::nullopt;
        }
        address = "https://cloud." + *host + "/" + text;
    }
    return stringByAppendingEncodedURLParams({{"dest", Value(std::string("app"))}}, address);
}

std::optional<std::string> KZClientWebPageUtils::stringURLFromInfoDictionaryForKey(const std::string& key,
                                                                                   const ValueDictionary& params) {
    auto address = stringURLFromInfoDictionaryForKey(key);
    if (!address) return std::nullopt;
    return params.empty() ? *address : stringByAppendingEncodedURLParams(params, *address);
}

std::optional<std::string> KZClientWebPageUtils::localizedHelpPageStringURL() {
    const auto languages = NSLocale::preferredLanguages();
    const std::string language = languages.empty() ? "" : languages.front();
    for (const char* own : {"de", "es", "fr"}) {
        // A prefix match, so a regional tag such as "de-CH" also selects "de"; only the first
        // preferred language counts.
        if (language.rfind(own, 0) == 0) return std::string(kKZSupportHostAddress) + "/app/iOS/" + own;
    }
    return stringURLFromInfoDictionaryForKey(kKZSupportInfoDictionaryKey);
}
