/*
 * Turns one dictionary of the account's device list into a device record and prints such a record
 * as a single line of text.
 */
#include "app/Device/KZUserDevice.h"

std::shared_ptr<KZUserDevice> KZUserDevice::initWithDictionary(const Value& dictionary) {
    auto device = std::make_shared<KZUserDevice>();
    device->identifier_ = dictionary["id"].stringValue();
    device->name_ = dictionary["device_name"].stringValue();
    device->modDate_ = dictionary["mod_date"];
    if (const ValueArray* interfaces = dictionary["interfaces"].asArray()) {
        for (const Value& interface : *interfaces) {
            if (const std::string* text = interface.asString()) device->interfaces_.push_back(*text);
        }
    }
    device->userAgent_ = dictionary["user_agent"].stringValue();
    return device;
}

std::string KZUserDevice::description() const {
    std::string interfaces = "(";
    // The separator goes in front of each element but the first, so an empty list prints as "()".
    for (std::size_t i = 0; i < interfaces_.size(); ++i) interfaces += (i ? ", " : "") + interfaces_[i];
    interfaces += ")";
    return "UserDevice (id=" + identifier_ + ", name=" + name_ + ", mod_date=" + modDate_.description() +
           ", user_agent=" + userAgent_ + ", interfaces=" + interfaces + ")";
}
