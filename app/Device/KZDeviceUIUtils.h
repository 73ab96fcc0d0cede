#pragma once

#include <memory>
#include <string>

#include "app/Device/KZDevice.h"

// What the screens show of a device. The action and settings screens own the wording; until they land
// the display name is the device's own name.
class KZDeviceUIUtils {
public:
    // The device's display name, upper-cased when asked; "" without a device.
    static std::string deviceNameFromDevice(const KZDevicePtr& device, bool uppercase);
    // Whether a user is signed in to the cloud (the cloud device has a current user).
    static bool isUserSignedInToCloud();
};
