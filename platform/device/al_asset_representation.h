#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/device/al_asset_file.h"
#include "platform/foundation/ns_object.h"
#include "platform/foundation/ns_url.h"
#include "platform/graphics/cg_geometry.h"
#include "platform/graphics/cg_image.h"

// How a stored picture is turned for display, as the image orientations count.
enum ALAssetOrientation : int {
    ALAssetOrientationUp = 0,
    ALAssetOrientationDown = 1,
    ALAssetOrientationLeft = 2,
    ALAssetOrientationRight = 3,
};

// The orientation of a picture turned clockwise by the degrees for display.
ALAssetOrientation ALAssetOrientationForClockwiseRotation(int degrees);

// The file of an asset.
class ALAssetRepresentation : public NSObject {
public:
    explicit ALAssetRepresentation(ALAssetFilePtr file) : file_(std::move(file)) {}

    const std::string& filename() const { return file_->fileName; }
    std::int64_t size() const { return file_->size; }
    const NSURL& url() const { return file_->url; }
    CGSize dimensions() const { return file_->dimensions; }
    float scale() const { return 1.0f; }
    ALAssetOrientation orientation() const { return ALAssetOrientationForClockwiseRotation(file_->rotationDegrees); }
    // The video's first picture as stored (not turned: orientation() tells how to show it); null when
    // the file cannot be decoded.
    CGImageRef fullResolutionImage() const;

private:
    ALAssetFilePtr file_;
};

using ALAssetRepresentationPtr = std::shared_ptr<ALAssetRepresentation>;
