/*
 * Maps rotation to orientation and decodes the stored picture at full size.
 */
#include "platform/device/al_asset_representation.h"

#include "platform/device/al_asset_picture.h"

ALAssetOrientation ALAssetOrientationForClockwiseRotation(int degrees) {
    // Brings any angle into 0 to 359: -90 becomes 270, so Left. Angles between quarter turns count
    // as Up.
    switch (((degrees % 360) + 360) % 360) {
        case 90:
            return ALAssetOrientationRight;
        case 180:
            return ALAssetOrientationDown;
        case 270:
            return ALAssetOrientationLeft;
        default:
            return ALAssetOrientationUp;
    }
}

CGImageRef ALAssetRepresentation::fullResolutionImage() const {
    return ALAssetFirstPicture(*file_, CGSize{0, 0}, false);
}
