#include "app/ApplicationSupport/KZUniqueIdentifier.h"

#include <algorithm>

#include "app/ApplicationSupport/KZNetUtils.h"
#include "app/Categories/NSData+KZ.h"
#include "platform/foundation/ns_string_compare.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/foundation/ns_uuid.h"
#include "platform/network/network_interfaces.h"
#include "platform/uikit/ui_device.h"

std::string KZUniqueIdentifier::generateUUID() {
    return NSUUID().UUIDString();
}

std::string KZUniqueIdentifier::generateUUIDForFilename() {
    std::string text = generateUUID();
    std::replace(text.begin(), text.end(), '-', '_');
    return text;
}

std::string KZUniqueIdentifier::deviceIdentifierForVendor() {
    auto defaults = NSUserDefaults::standardUserDefaults();
    std::string identifier = defaults->stringForKey(KZDeviceUdidKey);
    if (identifier.empty() || defaults->boolForKey(KZGenerateDeviceUdidKey)) {
        identifier = retrieveDeviceIdentifierForVendor();
        defaults->setObject(identifier.empty() ? Value() : Value(identifier), KZDeviceUdidKey);
        defaults->setBool(false, KZGenerateDeviceUdidKey);
    }
    return identifier;
}

std::string KZUniqueIdentifier::retrieveDeviceIdentifierForVendor() {
    auto device = UIDevice::currentDevice();
    if (NSStringCompareNumeric(device->systemVersion(), "7.0") < 0) {
        NetworkSnapshot snapshot = currentNetworkSnapshot();
        auto addresses = KZNetUtils::allMACAddresses(snapshot);
        auto it = addresses.find(localNetworkInterfaceName(snapshot));
        if (it == addresses.end()) return "";
        return hexDescription(md5Hash(it->second), false);
    }
    std::string vendor = device->identifierForVendor();
    if (vendor.empty()) return "";
    return hexDescription(md5Hash(NSData(vendor.begin(), vendor.end())), false);
}
