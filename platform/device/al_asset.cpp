/*
 * Turns the facts held in an asset's file record into property values, and hands the same shared
 * record on to its representation and the picture decoder.
 */
#include "platform/device/al_asset.h"

#include "platform/device/al_asset_picture.h"

Value ALAsset::valueForProperty(const std::string& property) const {
    if (property == ALAssetPropertyType) return Value(ALAssetTypeVideo);
    // Zero is a real duration; only a negative one means unknown and gives no value.
    if (property == ALAssetPropertyDuration) return file_->duration >= 0 ? Value(file_->duration) : Value();
    if (property == ALAssetPropertyDate) return Value(file_->date);
    if (property == ALAssetPropertyOrientation) {
        // For example, 90 degrees gives 3, ALAssetOrientationRight.
        return Value(static_cast<int>(ALAssetOrientationForClockwiseRotation(file_->rotationDegrees)));
    }
    if (property == ALAssetPropertyAssetURL) return file_->url ? Value(file_->url) : Value();
    return Value();
}

ALAssetRepresentationPtr ALAsset::defaultRepresentation() const {
    return std::make_shared<ALAssetRepresentation>(file_);
}

CGImageRef ALAsset::aspectRatioThumbnail() const {
    return ALAssetFirstPicture(*file_, CGSize{256, 256}, true);
}
