#include "app/Device/KZDeviceMediaTransfer.h"

#include <mutex>

#include "app/AssetLibrary/KZMediaItem.h"

namespace {
std::mutex transferFactoryMutex;
KZDeviceMediaTransfer::Factory& installedTransferFactory() {
    static KZDeviceMediaTransfer::Factory factory;
    return factory;
}
}  // namespace

KZDeviceMediaTransfer::KZDeviceMediaTransfer(int type, std::shared_ptr<KZMediaItem> sourceMediaItem,
                                             KZDevicePtr sourceDevice, KZDevicePtr destinationDevice)
    : type_(type),
      sourceMediaItem_(std::move(sourceMediaItem)),
      sourceDevice_(std::move(sourceDevice)),
      sourceDeviceType_(sourceDevice_ ? static_cast<int>(sourceDevice_->type()) : 0),
      destinationDevice_(std::move(destinationDevice)),
      destinationDeviceType_(destinationDevice_ ? static_cast<int>(destinationDevice_->type()) : 0) {}

KZUploadTransfer::KZUploadTransfer(std::shared_ptr<KZMediaItem> sourceMediaItem, KZDevicePtr sourceDevice,
                                   KZDevicePtr destinationDevice, int uploadVideoQuality)
    : KZDeviceMediaTransfer(KZDeviceMediaTransferTypeUpload, std::move(sourceMediaItem), std::move(sourceDevice),
                            std::move(destinationDevice)),
      uploadVideoQuality_(uploadVideoQuality) {}

std::shared_ptr<KZDeviceMediaTransfer> KZDeviceMediaTransfer::transferWithSourceItem(
    const std::shared_ptr<KZMediaItem>& sourceItem, const KZDevicePtr& destinationDevice,
    const ValueDictionary& additionalProperties, int purpose) {
    Factory factory;
    {
        std::lock_guard lock(transferFactoryMutex);
        factory = installedTransferFactory();
    }
    if (factory) return factory(sourceItem, destinationDevice, additionalProperties, purpose);
    if (!sourceItem || !destinationDevice) return nullptr;
    const int type = (destinationDevice->type() & KZDeviceTypeLocal) ? KZDeviceMediaTransferTypeDownload
                                                                      : KZDeviceMediaTransferTypeUpload;
    return std::make_shared<KZDeviceMediaTransfer>(type, sourceItem, sourceItem->device(), destinationDevice);
}

void KZDeviceMediaTransfer::setTransferFactory(Factory factory) {
    std::lock_guard lock(transferFactoryMutex);
    installedTransferFactory() = std::move(factory);
}
