#include "platform/uikit/ui_device.h"

#include "platform/foundation/ns_user_defaults.h"

namespace {
const char* const kDefaultSystemVersion = "7.1";
}

std::shared_ptr<UIDevice> UIDevice::currentDevice() {
    static auto device = std::make_shared<UIDevice>();
    return device;
}

UIUserInterfaceIdiom UIDevice::userInterfaceIdiom() const {
    std::string idiom = NSUserDefaults::standardUserDefaults()->stringForKey(UIDeviceInterfaceIdiomKey);
    return idiom == "tablet" ? UIUserInterfaceIdiom::Pad : UIUserInterfaceIdiom::Phone;
}

std::string UIDevice::systemVersion() const {
    std::string version = NSUserDefaults::standardUserDefaults()->stringForKey(UIDeviceSystemVersionKey);
    return version.empty() ? kDefaultSystemVersion : version;
}

std::string UIDevice::model() const {
    return userInterfaceIdiom() == UIUserInterfaceIdiom::Pad ? "iPad" : "iPhone";
}
