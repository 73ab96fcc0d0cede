#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/ns_object.h"
#include "platform/foundation/value.h"

// One tag of an asset: its key in a key space, the common key it stands for (empty when none) and
// its value (a string, a number, data or a date).
class AVMetadataItem : public NSObject {
public:
    AVMetadataItem(std::string keySpace, std::string key, Value value, std::string commonKey = {})
        : keySpace_(std::move(keySpace)), key_(std::move(key)), commonKey_(std::move(commonKey)), value_(std::move(value)) {}

    const std::string& keySpace() const { return keySpace_; }
    const std::string& key() const { return key_; }
    const std::string& commonKey() const { return commonKey_; }
    const Value& value() const { return value_; }
    // "<key space>/<key>".
    std::string identifier() const { return keySpace_ + "/" + key_; }
    // The value as text: strings as they are, numbers in their usual text; "" for other values.
    std::string stringValue() const;
    // The value when it is a number; none otherwise.
    Value numberValue() const;

    // The items of the array with the key, in the key space when one is given (empty: any); in the common
    // key space, the items whose common key it is.
    static std::vector<std::shared_ptr<AVMetadataItem>> metadataItemsFromArrayWithKey(
        const std::vector<std::shared_ptr<AVMetadataItem>>& items, const std::string& key, const std::string& keySpace);

private:
    std::string keySpace_;
    std::string key_;
    std::string commonKey_;
    Value value_;
};

using AVMetadataItemPtr = std::shared_ptr<AVMetadataItem>;

// The items of each metadata format, in the order the formats were found.
using AVMetadataByFormat = std::vector<std::pair<std::string, std::vector<AVMetadataItemPtr>>>;
