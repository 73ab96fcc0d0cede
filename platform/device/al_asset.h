#pragma once

#include <memory>
#include <string>

#include "platform/device/al_asset_file.h"
#include "platform/device/al_asset_representation.h"
#include "platform/foundation/ns_object.h"
#include "platform/foundation/value.h"
#include "platform/graphics/cg_image.h"

// Keys of ALAsset::valueForProperty.
inline const char* const ALAssetPropertyType = "ALAssetPropertyType";                // string
inline const char* const ALAssetPropertyDuration = "ALAssetPropertyDuration";        // number of seconds
inline const char* const ALAssetPropertyDate = "ALAssetPropertyDate";                // date
inline const char* const ALAssetPropertyOrientation = "ALAssetPropertyOrientation";  // number
inline const char* const ALAssetPropertyAssetURL = "ALAssetPropertyAssetURL";        // URL
inline const char* const ALAssetTypeVideo = "ALAssetTypeVideo";

// One video of the camera roll.
class ALAsset : public NSObject {
public:
    explicit ALAsset(ALAssetFilePtr file) : file_(std::move(file)) {}

    // The value of a property key above; none for an unknown key or a value the asset lacks.
    Value valueForProperty(const std::string& property) const;
    // Every asset here has its file as its one representation.
    ALAssetRepresentationPtr defaultRepresentation() const;
    // The first picture, upright, fitted into 256 by 256 keeping its shape; null when it cannot be
    // decoded.
    CGImageRef aspectRatioThumbnail() const;
    const ALAssetFile& file() const { return *file_; }

private:
    ALAssetFilePtr file_;
};

using ALAssetPtr = std::shared_ptr<ALAsset>;
