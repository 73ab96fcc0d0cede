#include "app/Device/KZFacebookDevice.h"

bool KZFacebookDevice::isFacebookAssetURL(const NSURL&) const {
    return false;
}
