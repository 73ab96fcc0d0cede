#pragma once

#include <memory>

#include "app/Device/KZDevice.h"

class KZMediaItem;

// The phone itself: the device of every local item.
class KZLocalDevice : public KZDevice {
public:
    KZLocalDevice() : KZDevice(KZLocalDeviceIdentifier, KZDeviceTypeLocal) {}

    // The URL under which other devices fetch an item's artwork from the phone's hub server ("width" and
    // "height" query parameters when both sides are positive); null while the phone serves no artwork.
    virtual NSURL downloadURLForMediaItem(const KZMediaItem& item, const CGSize& size) const;
};
