// The Vortane handler's operations that the player does not call: the client player's registry
// data, the upgrade bookkeeping, escaped URLs from C strings, the component-upgrade redirect and the
// statistic logging of preference 84.
#include <algorithm>
#include <sstream>

#include "framework/clientkit/client_sink.h"
#include "framework/clientkit/qz_client_player.h"
#include "framework/clientkit/unescape_url.h"
#include "framework/wrapper/vx_media_handler_vortane.h"
#include "framework/wrapper/vx_preference_storage.h"
#include "framework/wrapper/vx_text.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/foundation/property_list.h"

namespace {

constexpr int32_t kLanguagePrefID = 7;
constexpr int32_t kClientIDOverridePrefID = 47;
constexpr int32_t kStatisticsLogPrefID = 84;
// User info numbers count up from here in list order, so "A,B" is observed as 1000 and 1001.
// Adding and removing both start from this base and must go on doing so.
constexpr unsigned long kFirstLoggingUserInfo = 1000;

// Splits at commas and keeps the order, with blanks left in place. "A,,B" gives three names, the
// middle one empty; a trailing comma adds none, and an empty text gives an empty list.
std::vector<std::string> LoggingNames(const std::string& text)
{
    std::vector<std::string> names;
    std::istringstream parts(text);
    for (std::string name; std::getline(parts, name, ',');)
        names.push_back(name);
    return names;
}

}  // namespace

void VXMediaHandlerVortane::initRegistryData()
{
    if (!mClientPlayer)
        return;
    NSUserDefaults& defaults = *NSUserDefaults::standardUserDefaults();
    // The language is written even when the preference is missing, then as an empty string. The
    // client ID below is written only when an override with some text exists.
    mClientPlayer->setRegistryString(stringForTQPrefID(defaults, kLanguagePrefID).value_or(""),
                                     "ApplicationData.Language");
    if (const auto clientID = stringForTQPrefID(defaults, kClientIDOverridePrefID); clientID && !clientID->empty())
        mClientPlayer->setRegistryString(*clientID, "ApplicationData.Vovezo");
}

void VXMediaHandlerVortane::onUpgradeBeginInstall()
{
    mHasBegunUpgradeInstall = true;
    // The play state has to be read before closeOpened(), so that the flag tells what was going on
    // before the install closed it.
    mPlayOnUpgradeFinished = playState() == kPlayStatePlaying;
    closeOpened();
}

std::optional<NSURL> VXMediaHandlerVortane::createEscapedURLFrom(const char* text)
{
    if (!text || !*text)
        return std::nullopt;
    NSURL url = NSURL::URLWithString(EscapeURLText(text));
    // A null NSURL becomes an empty optional, so callers have one failure to test for, whether the
    // text was missing, empty or not a URL.
    return url.isNull() ? std::nullopt : std::optional<NSURL>(url);
}

bool VXMediaHandlerVortane::shouldRedirectAUForURL(const VXMetaURL& metaURL,
                                                  const std::vector<std::string>& components)
{
    const std::string path = NSBundle::mainBundle().pathForResource("Redirects", "plist");
    if (!path.empty()) {
        const Value redirects = readPropertyListFile(path);
        if (const ValueArray* list = redirects["VortaneAURedirects"].asArray()) {
            for (const std::string& component : components) {
                // Only the component is lowercased, not the list entry. "Codec" therefore matches
                // an entry "codec", and entries in the property list have to be written in lower
                // case. One matching component is enough.
                const std::string lower = VXLowercased(component);
                if (std::any_of(list->begin(), list->end(), [&](const Value& entry) {
                        return entry.isString() && *entry.asString() == lower;
                    }))
                    return true;
            }
        }
    }
    // Reached when the list is missing or names none of the components; the URL's extension alone
    // then decides.
    return isOnlyQuickTimeExtension(metaURL.extension());
}

void VXMediaHandlerVortane::setupLoggingObservers()
{
    const auto text = stringForTQPrefID(*NSUserDefaults::standardUserDefaults(), kStatisticsLogPrefID);
    if (!text || text->empty())
        return;
    // The text is kept because removeLoggingObservers() splits it again to get the same names and
    // numbers, even if the preference has changed in the meantime.
    mLoggingString = *text;
    const std::vector<std::string> names = LoggingNames(mLoggingString);
    for (unsigned long i = 0; i < names.size(); ++i)
        addObserverForStatistic(names[i], kFirstLoggingUserInfo + i);
}

void VXMediaHandlerVortane::removeLoggingObservers()
{
    // Without a client player there is nothing to unregister from, but the text and the gathered
    // values are still cleared below.
    if (!mLoggingString.empty() && mClientPlayer) {
        const std::vector<std::string> names = LoggingNames(mLoggingString);
        for (unsigned long i = 0; i < names.size(); ++i)
            mClientPlayer->removeObserver(mObserverSelf, names[i], kFirstLoggingUserInfo + i);
    }
    mLoggingString.clear();
    mLoggingValues.clear();
}

void VXMediaHandlerVortane::updateLoggingStatistic(const std::string& name, const Value& value, unsigned long)
{
    // A missing value is stored as an empty string, so the name still gets an entry. The map is
    // written only for a new name or a changed value.
    const Value stored = value.isNone() ? Value(std::string()) : value;
    const auto found = mLoggingValues.find(name);
    if (found == mLoggingValues.end() || !(found->second == stored))
        mLoggingValues[name] = stored;
}
