#include "app/ApplicationSupport/KZUniqueIdentifier.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "app/ApplicationSupport/KZNetUtils.h"
#include "app/Categories/NSData+KZ.h"
#include "platform/foundation/ns_string_compare.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/network/network_interfaces.h"
#include "platform/uikit/ui_device.h"

std::string KZUniqueIdentifier::generateUUID() {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<unsigned> byte(0, 255);
    unsigned char bytes[16];
    for (auto& b : bytes) b = static_cast<unsigned char>(byte(generator));
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // variant 1
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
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
