#pragma once

// Small helpers shared by the cloud device's sharing, collection, deletion and account files.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/Device/KZCloudDevice.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/value.h"

namespace cloud_device_support {

// An error of the cloud device's own operations: "KZCloudDevice", -1, the description.
inline NSErrorPtr operationError(const std::string& description, const NSErrorPtr& underlying = nullptr) {
    ValueDictionary info{{NSLocalizedDescriptionKey, Value(description)}};
    if (underlying) info[NSUnderlyingErrorKey] = Value(underlying);
    return NSError::errorWithDomain(KZCloudDeviceOperationErrorDomain, -1, std::move(info));
}

// The trigger number and the screen context of tracking information.
inline unsigned trackingTrigger(const ValueDictionary& trackingInfo) {
    auto found = trackingInfo.find(KZDeviceTrackingTriggerKey);
    return found == trackingInfo.end() ? 0u : static_cast<unsigned>(found->second.integerValue());
}

inline std::optional<ValueDictionary> trackingContext(const ValueDictionary& trackingInfo) {
    auto found = trackingInfo.find(KZDeviceTrackingUIContextInfoKey);
    if (found == trackingInfo.end() || !found->second.asDictionary()) return std::nullopt;
    return *found->second.asDictionary();
}

inline std::shared_ptr<KZMediaItem> asItem(const std::shared_ptr<KZMediaEntity>& entity) {
    return std::dynamic_pointer_cast<KZMediaItem>(entity);
}

inline std::shared_ptr<KZMediaItemGroup> asGroup(const std::shared_ptr<KZMediaEntity>& entity) {
    return std::dynamic_pointer_cast<KZMediaItemGroup>(entity);
}

inline std::optional<std::string> nonEmptyString(const Value& value) {
    const auto* text = value.asString();
    if (!text || text->empty()) return std::nullopt;
    return *text;
}

// A failure code of a ping or status poll by which the service refuses the signed-in user (a 4xx answer).
// A server error (500 and up) is an outage of the service, retried like a lost connection, never a sign-out.
inline bool isServiceRejectionCode(long code) { return code >= 400 && code < 500; }

}  // namespace cloud_device_support
