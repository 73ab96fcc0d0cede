/*
 * Turns devices, device types and account state into the names, icons and yes-or-no answers that
 * screens show. Account state is not kept here: each question goes to the current cloud or
 * Facebook device at the call, so two calls can answer differently. Names run from the type to a
 * localised text and then through optional uppercasing, while connection banners combine a
 * device's own name with that of its kind. Device types are bits, which some methods compare as a
 * whole and others test as a mask, and this decides what a combined type yields.
 */
#include "app/UI/ViewController/KZDeviceUIUtils.h"

#include <algorithm>

#include "app/ArtworkSupport/KZArtworkManager.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Categories/NSString+KZ.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZUser.h"
#include "app/FacebookManager/KZFacebookManager.h"
#include "app/UI/Notification/KZNotificationManager.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_device.h"

namespace {

// Runs parallel to channelGroupNames: a group's position there picks its title key here. Both
// lists must keep the same length and order, and the first entry doubles as the title for unknown
// groups.
const char* const kChannelTitleKeys[] = {"VP_TRENDING_FILTER_TITLE_DAILY",         "VP_TRENDING_FILTER_TITLE_NEW_POPULAR",
                                         "VP_TRENDING_FILTER_TITLE_SPORTS",        "VP_TRENDING_FILTER_TITLE_ENTERTAINMENT",
                                         "VP_TRENDING_FILTER_TITLE_MUSIC",         "VP_TRENDING_FILTER_TITLE_NEWS_POLITICS"};

// Null when there is no cloud device or it has no current user. The user's status is not looked at
// here; isUserSignedInToCloud adds that check.
std::shared_ptr<KZUser> signedInCloudUser() {
    auto cloud = KZDeviceManager::deviceManager()->cloudDevice();
    return cloud ? cloud->currentUser() : nullptr;
}

std::string uppercasedIf(std::string text, bool uppercase) { return uppercase ? uppercaseString(text) : text; }

std::optional<std::string> uppercasedIf(std::optional<std::string> text, bool uppercase) {
    if (!text) return text;
    // The dereferenced text is a plain string, so this picks the overload above and does not call
    // itself.
    return uppercasedIf(*text, uppercase);
}

}  // namespace

bool KZDeviceUIUtils::isUserSignedInToCloud() {
    auto user = signedInCloudUser();
    return user && user->status() == KZUserStatusActive;
}

bool KZDeviceUIUtils::isCloudDeviceConnected() {
    auto cloud = KZDeviceManager::deviceManager()->cloudDevice();
    // Looks at the device's state alone; whether a user is signed in is a separate question.
    return cloud && cloud->state() == KZDeviceState_Connected;
}

bool KZDeviceUIUtils::isUserSignedInToFacebook() {
    auto facebook = KZDeviceManager::deviceManager()->facebookDevice();
    return facebook && facebook->state() == KZDeviceState_Connected;
}

std::optional<std::string> KZDeviceUIUtils::facebookFullName() {
    if (!isUserSignedInToFacebook()) return std::nullopt;
    const Value name = KZFacebookManager::sharedManager()->me()[KZFacebookManagerKeyUserDisplayName];
    // The type check must come before the dereference below. A record that lacks the name ends
    // here too, and the caller gets none.
    if (!name.isString()) return std::nullopt;
    return *name.asString();
}

std::optional<NSURL> KZDeviceUIUtils::facebookImageUrl() {
    if (!isUserSignedInToFacebook()) return std::nullopt;
    const Value picture = KZFacebookManager::sharedManager()->me()[KZFacebookManagerKeyUserImageURL];
    if (!picture.isURL()) return std::nullopt;
    return *picture.asURL();
}

// Types are compared as a whole, so a mask that merely contains the cloud bit, such as the one for
// all videos, does not require a sign-in.
bool KZDeviceUIUtils::doesDeviceTypeRequireSignIn(unsigned type, const std::optional<std::string>& groupName) {
    if (type == KZDeviceType_Cloud || type == KZDeviceType_Facebook) return true;
    return isBookmarksDeviceType(type, groupName);
}

// Bookmarks follow the cloud account, although their type is web. A type that needs no sign-in
// gets false, not true, so false alone does not mean that the user should be asked to sign in;
// doesDeviceTypeRequireSignIn tells the two cases apart.
bool KZDeviceUIUtils::isDeviceTypeSignedIn(unsigned type, const std::optional<std::string>& groupName) {
    if (type == KZDeviceType_Facebook) return isUserSignedInToFacebook();
    if (type == KZDeviceType_Cloud || isBookmarksDeviceType(type, groupName)) return isUserSignedInToCloud();
    return false;
}

bool KZDeviceUIUtils::isBookmarksDeviceType(unsigned type, const std::optional<std::string>& groupName) {
    // Bookmarks have no type of their own: they are the web type plus one group name, so a missing
    // group never counts as bookmarks.
    return type == KZDeviceType_Web && groupName && *groupName == KZMediaItemGroupNameBookmarked;
}

std::optional<std::string> KZDeviceUIUtils::cloudUsername() {
    auto user = signedInCloudUser();
    if (!user) return std::nullopt;
    return user->username();
}

std::optional<std::string> KZDeviceUIUtils::cloudDisplayName() {
    auto user = signedInCloudUser();
    if (!user) return std::nullopt;
    return user->displayName();
}

std::optional<std::string> KZDeviceUIUtils::cloudEmail() {
    auto user = signedInCloudUser();
    if (!user) return std::nullopt;
    return user->email();
}

std::optional<std::string> KZDeviceUIUtils::cloudFirstAndLastName() {
    auto user = signedInCloudUser();
    if (!user) return std::nullopt;
    return user->firstName() + " " + user->lastName();
}

std::optional<std::string> KZDeviceUIUtils::cloudEnvironmentNameForCloudEnvironment(int environment) {
    const char* const names[] = {"STAGE", "TEST", "INT", "INT2", "PREVIEW", "PROD", "DEV", "LOAD"};
    // The number is signed, so both ends are checked before it is used as an index. The upper
    // limit comes from the array and moves along when a name is added.
    if (environment < 0 || environment >= static_cast<int>(std::size(names))) return std::nullopt;
    return std::string(names[environment]);
}

std::string KZDeviceUIUtils::deviceModelName(bool uppercase) {
    return uppercasedIf(UIDevice::currentDevice()->model(), uppercase);
}

std::string KZDeviceUIUtils::deviceNameFromDevice(const KZDevicePtr& device, bool uppercase) {
    if (!device) return "";
    std::string name;
    switch (device->type()) {
    // The model goes into the sentence in its own case; uppercasing happens once at the end and so
    // covers the localised words as well.
    case KZDeviceType_Local: name = KZLocalizedFormat("SH_LOCAL", {Value(deviceModelName(false))}); break;
    case KZDeviceType_Cloud: name = NSLocalizedString("SH_CLOUD"); break;
    case KZDeviceType_Ruzizo: name = NSLocalizedString("DEVICETYPE_RUZIZO"); break;
    case KZDeviceType_Facebook: name = NSLocalizedString("SH_FACEBOOK"); break;
    case KZDeviceType_Web: name = NSLocalizedString("SH_WEB"); break;
    // Types without a fixed text show the device's own name, such as "Study PC". A Ruzizo device
    // does have a fixed text, so its own name does not appear here.
    default: name = device->name(); break;
    }
    return uppercasedIf(name, uppercase);
}

std::string KZDeviceUIUtils::deviceNamesStringFromDevices(const std::vector<KZDevicePtr>& devices, bool uppercase) {
    std::string names;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const std::string name = deviceNameFromDevice(devices[i], uppercase);
        // The localised comma and a space go before each name but the first: "Cloud" becomes
        // "Cloud, Study PC".
        names = i == 0 ? name : names + KZStringWithFormat("%@ %@", {Value(NSLocalizedString("SH_COMMA")), Value(name)});
    }
    return names;
}

// The switch compares the whole type, so a combination of several types has no icon.
std::optional<std::string> KZDeviceUIUtils::deviceImageNameFromDevice(const KZDevicePtr& device) {
    if (!device) return std::nullopt;
    switch (device->type()) {
    case KZDeviceType_Local: return "icn-overlay-tablet";
    case KZDeviceType_PC:
    case KZDeviceType_Ruzizo: return "icn-overlay-pc";
    case KZDeviceType_Cloud: return "icn-overlay-cloud";
    case KZDeviceType_Mobile: return "icn-overlay-tablet-connect";
    case KZDeviceType_Facebook: return "icn-overlay-facebook";
    case KZDeviceType_Web: return "icn-overlay-web-videos";
    default: return std::nullopt;
    }
}

UIImagePtr KZDeviceUIUtils::deviceImageFromDevice(const KZDevicePtr& device) {
    auto name = deviceImageNameFromDevice(device);
    // Without an icon name the artwork manager is not asked and the image is null.
    return name ? KZArtworkManager::sharedManager()->RAMCachedLocalImageWithName(*name) : nullptr;
}

std::optional<std::string> KZDeviceUIUtils::deviceFilterNameForDeviceType(unsigned type,
                                                                          const std::optional<std::string>& groupName,
                                                                          bool uppercase) {
    std::optional<std::string> name;
    // Every branch compares the whole type. 31 and 1055 both read as all videos and 26 as the home
    // network, but the phone and the cloud alone, 5, match no branch and leave the name empty.
    if (type == deviceTypeForAllVideos() || type == deviceTypeForAllVideosAndBookmarks()) {
        name = NSLocalizedString("SH_ALLVIDEOS");
    } else if (type == KZDeviceType_Cloud) {
        name = NSLocalizedString("SH_CLOUD");
    } else if (type == KZDeviceType_Local) {
        name = deviceModelName(false);
    } else if (type == deviceTypeForHomeNetwork()) {
        name = NSLocalizedString("SH_PC_MOBILE");
    } else if (type == KZDeviceType_Web) {
        if (groupName && *groupName == KZMediaItemGroupNameBookmarked) {
            name = NSLocalizedString("SH_BOOKMARKS");
        } else {
            const auto& groups = channelGroupNames();
            // A missing group and an unknown one both end up as end(), which the next line turns
            // into position 0, the daily title. The sports group is found at position 2 and takes
            // the third key.
            const auto found = groupName ? std::find(groups.begin(), groups.end(), *groupName) : groups.end();
            const std::size_t position = found == groups.end() ? 0 : static_cast<std::size_t>(found - groups.begin());
            name = NSLocalizedString(kChannelTitleKeys[position]);
        }
    } else if (type == KZDeviceType_Facebook) {
        name = NSLocalizedString("MIDOVC_FACEBOOK");
    }
    return uppercasedIf(name, uppercase);
}

std::optional<std::string> KZDeviceUIUtils::deviceFilterNameForDeviceType(unsigned type, bool uppercase) {
    // With no group given, the web type gets the title of the first channel.
    return deviceFilterNameForDeviceType(type, std::nullopt, uppercase);
}

const std::vector<std::string>& KZDeviceUIUtils::channelGroupNames() {
    // Built once at the first call, so the returned reference stays valid for later callers. The
    // order must match kChannelTitleKeys.
    static const std::vector<std::string> names = {KZMediaItemGroupNameDaily,         KZMediaItemGroupNameNewAndPopular,
                                                   KZMediaItemGroupNameSports,        KZMediaItemGroupNameEntertainment,
                                                   KZMediaItemGroupNameMusic,         KZMediaItemGroupNameNewsAndPolitics};
    return names;
}

std::vector<std::string> KZDeviceUIUtils::channelLocalizedGroupNames() {
    std::vector<std::string> titles;
    // Looks the titles up again at each call, in the order of channelGroupNames, so an index
    // chosen in one list fits the other.
    for (const char* key : kChannelTitleKeys) titles.push_back(NSLocalizedString(key));
    return titles;
}

bool KZDeviceUIUtils::doesDeviceSupportRefreshing(const KZDevicePtr& device) {
    if (!device) return false;
    const unsigned type = device->type();
    if (type == KZDeviceType_Facebook || type == KZDeviceType_Cloud || type == KZDeviceType_Local || type == KZDeviceType_Web)
        return true;
    // Unlike the whole-type comparisons above, this is a mask test: one bit shared with the home
    // network types is enough.
    return (type & deviceTypeForHomeNetwork()) != 0;
}

bool KZDeviceUIUtils::areAnyDevicesWithTypeConnected(unsigned typeMask) {
    return !KZDeviceManager::deviceManager()->connectedDevicesWithType(typeMask).empty();
}

void KZDeviceUIUtils::showDeviceConnectedNotification(const KZDevicePtr& device) {
    // The first key is for a device whose name already tells its kind, the second for one whose
    // kind has to be added.
    showDeviceConnectionStateNotificationForDevice(device, "DEVICE_STATE_CONNECTED", "DEVICE_STATE_CONNECTED_WITH_TYPE_INFO");
}

void KZDeviceUIUtils::showDeviceDisconnectedNotification(const KZDevicePtr& device) {
    showDeviceConnectionStateNotificationForDevice(device, "DEVICE_STATE_DISCONNECTED",
                                                   "DEVICE_STATE_DISCONNECTED_WITH_TYPE_INFO");
}

// Builds the text without showing it. The kind starts out as the device's own name and is replaced
// only for computers, mobiles and Ruzizo devices, so a cloud device, for example, keeps the short
// form. A null device counts as one with an empty name and also takes the short form.
std::string KZDeviceUIUtils::deviceConnectionStateMessageForDevice(const KZDevicePtr& device,
                                                                   const std::string& localizedString,
                                                                   const std::string& localizedStringWithType) {
    const std::string name = device ? device->name() : "";
    const unsigned type = device ? device->type() : 0;
    std::string typeName = name;
    if (type == KZDeviceType_PC || type == KZDeviceType_PCMaster) {
        typeName = NSLocalizedString("DEVICETYPE_PC");
    } else if (type == KZDeviceType_Mobile) {
        typeName = NSLocalizedString("DEVICETYPE_MOBILE");
    } else if (type == KZDeviceType_Ruzizo) {
        typeName = NSLocalizedString("DEVICETYPE_RUZIZO");
    }
    // Avoids naming the kind twice: a PC called "Computer" gives "Computer is connected.", while
    // "Study PC" gives "Computer "Study PC" is connected." The comparison uses the localised kind,
    // so the outcome can depend on the language.
    if (name == typeName) return KZLocalizedFormat(localizedString, {Value(name)});
    // The kind goes first and the name second; localised formats rely on this order.
    return KZLocalizedFormat(localizedStringWithType, {Value(typeName), Value(name)});
}

void KZDeviceUIUtils::showDeviceConnectionStateNotificationForDevice(const KZDevicePtr& device,
                                                                     const std::string& localizedString,
                                                                     const std::string& localizedStringWithType) {
    KZNotificationManager::showNotificationWithMessage(
        deviceConnectionStateMessageForDevice(device, localizedString, localizedStringWithType));
}
