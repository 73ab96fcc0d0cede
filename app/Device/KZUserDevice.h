/*
 * Holds the fields of one device as plain values: initWithDictionary fills a new object, the
 * setters replace single fields and description prints them all. The getters hand out references
 * into the object, so a reference must not outlive the device, and its content changes when the
 * same field is set again.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/foundation/ns_object.h"
#include "platform/foundation/value.h"

// One device registered to the cloud account, from the account's device list.
class KZUserDevice : public NSObject {
public:
    KZUserDevice() = default;
    // "id", "device_name", "mod_date" (kept as sent), "interfaces" (address:port texts), "user_agent".
    static std::shared_ptr<KZUserDevice> initWithDictionary(const Value& dictionary);

    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const Value& modDate() const { return modDate_; }
    void setModDate(Value modDate) { modDate_ = std::move(modDate); }
    const std::vector<std::string>& interfaces() const { return interfaces_; }
    void setInterfaces(std::vector<std::string> interfaces) { interfaces_ = std::move(interfaces); }
    const std::string& userAgent() const { return userAgent_; }
    void setUserAgent(std::string userAgent) { userAgent_ = std::move(userAgent); }

    std::string description() const override;

private:
    std::string identifier_;
    std::string name_;
    // Keeps whatever kind of value the dictionary held, a number such as 17 included, so a reader
    // must not assume a date or a text.
    Value modDate_;
    std::vector<std::string> interfaces_;
    std::string userAgent_;
};
