#include "app/Device/KZDeviceMediaTransfer.h"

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
