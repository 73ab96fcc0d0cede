#pragma once

#include <optional>

#include "app/Device/KZDevice.h"
#include "platform/foundation/value.h"

// The parts of a flow's tracking information that the share events report.

// The UI context dictionary, when the tracking information holds one.
inline std::optional<ValueDictionary> KZShareUIContextOf(const ValueDictionary& trackingInfo) {
    auto found = trackingInfo.find(KZDeviceTrackingUIContextInfoKey);
    if (found == trackingInfo.end() || !found->second.isDictionary()) return std::nullopt;
    return *found->second.asDictionary();
}

// The trigger number, 0 when there is none.
inline unsigned KZShareTriggerOf(const ValueDictionary& trackingInfo) {
    auto found = trackingInfo.find(KZDeviceTrackingTriggerKey);
    return found == trackingInfo.end() ? 0u : static_cast<unsigned>(found->second.integerValue());
}
