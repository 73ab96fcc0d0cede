#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/Device/KZDevice.h"
#include "platform/foundation/ns_url.h"
#include "platform/uikit/ui_image.h"

// What screens show of devices, device types and the signed-in accounts. Class operations only, on
// the main thread; texts are the bundle's localised texts.
class KZDeviceUIUtils {
public:
    // Desktop-server user libraries, other phones and storage drives (26); with the phone and the cloud
    // (31); with web videos (1055).
    static unsigned deviceTypeForHomeNetwork() { return KZDeviceType_PC | KZDeviceType_Mobile | KZDeviceType_Ruzizo; }
    static unsigned deviceTypeForAllVideos() { return deviceTypeForHomeNetwork() | KZDeviceType_Local | KZDeviceType_Cloud; }
    static unsigned deviceTypeForAllVideosAndBookmarks() { return deviceTypeForAllVideos() | KZDeviceType_Web; }

    static bool isUserSignedInToCloud();
    static bool isCloudDeviceConnected();
    static bool isUserSignedInToFacebook();
    static bool doesDeviceTypeRequireSignIn(unsigned type, const std::optional<std::string>& groupName);
    static bool isDeviceTypeSignedIn(unsigned type, const std::optional<std::string>& groupName);
    static bool isBookmarksDeviceType(unsigned type, const std::optional<std::string>& groupName);

    // The cloud account's names; null when nobody is signed in.
    static std::optional<std::string> cloudUsername();
    static std::optional<std::string> cloudDisplayName();
    static std::optional<std::string> cloudEmail();
    static std::optional<std::string> cloudFirstAndLastName();

    // The signed-in Facebook user's display name and picture address, read from the Facebook manager's
    // record at the call; none unless the Facebook device is connected.
    static std::optional<std::string> facebookFullName();
    static std::optional<NSURL> facebookImageUrl();

    // "STAGE" ... "LOAD" for 0-7; null for any other number.
    static std::optional<std::string> cloudEnvironmentNameForCloudEnvironment(int environment);

    // The platform's model name of this device.
    static std::string deviceModelName(bool uppercase);
    static std::string deviceNameFromDevice(const KZDevicePtr& device, bool uppercase);
    static std::string deviceNamesStringFromDevices(const std::vector<KZDevicePtr>& devices, bool uppercase);
    // The bundle image name of a device's icon; null for types without one.
    static std::optional<std::string> deviceImageNameFromDevice(const KZDevicePtr& device);
    static UIImagePtr deviceImageFromDevice(const KZDevicePtr& device);

    static std::optional<std::string> deviceFilterNameForDeviceType(unsigned type, const std::optional<std::string>& groupName,
                                                                    bool uppercase);
    static std::optional<std::string> deviceFilterNameForDeviceType(unsigned type, bool uppercase);
    static const std::vector<std::string>& channelGroupNames();
    static std::vector<std::string> channelLocalizedGroupNames();

    static bool doesDeviceSupportRefreshing(const KZDevicePtr& device);
    static bool areAnyDevicesWithTypeConnected(unsigned typeMask);
    static void showDeviceConnectedNotification(const KZDevicePtr& device);
    static void showDeviceDisconnectedNotification(const KZDevicePtr& device);
    // The banner text of a connection change (the banner shows it).
    static std::string deviceConnectionStateMessageForDevice(const KZDevicePtr& device, const std::string& localizedString,
                                                             const std::string& localizedStringWithType);
    static void showDeviceConnectionStateNotificationForDevice(const KZDevicePtr& device, const std::string& localizedString,
                                                               const std::string& localizedStringWithType);
};
