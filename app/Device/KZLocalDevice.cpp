#include "app/Device/KZLocalDevice.h"

// The hub server that would serve the artwork does not exist yet.
NSURL KZLocalDevice::downloadURLForMediaItem(const KZMediaItem&, const CGSize&) const { return NSURL(); }
