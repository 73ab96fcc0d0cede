#pragma once

#include "app/Device/KZDevice.h"

inline constexpr const char* KZTwitterDeviceIdentifier = "com.tessolan.kzios.twitter.deviceid";

// Twitter as a share target: identity only until its accounts and status posts exist.
class KZTwitterDevice : public KZDevice {
public:
    KZTwitterDevice() : KZDevice(KZTwitterDeviceIdentifier, KZDeviceTypeTwitter, "KZTwitterDevice") {}
};
