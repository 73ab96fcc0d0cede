#include "app/Device/KZDeviceUIUtils.h"

#include <algorithm>
#include <cctype>

#include "app/Device/KZDeviceManager.h"

std::string KZDeviceUIUtils::deviceNameFromDevice(const KZDevicePtr& device, bool uppercase) {
    if (!device) return "";
    std::string name = device->name();
    if (uppercase) {
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    }
    return name;
}

bool KZDeviceUIUtils::isUserSignedInToCloud() {
    auto cloud = KZDeviceManager::deviceManager()->cloudDevice();
    return cloud && cloud->currentUser() != nullptr;
}
