#include "app/Device/KZMailerAPIClient.h"

#include "app/AssetLibrary/KZMediaItem.h"

bool KZMailerAPIClient::canShareMediaItem(const std::shared_ptr<KZMediaItem>& item) {
    return item && (item->deviceTypeMask() & (KZDeviceTypeFacebook | KZDeviceTypeWebVideo)) != 0;
}
