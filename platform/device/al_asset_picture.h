#pragma once

#include "platform/device/al_asset_file.h"
#include "platform/graphics/cg_geometry.h"
#include "platform/graphics/cg_image.h"

// The first picture of the asset's video through the asset image generator: fitted into
// `maximumSize` (zero: the stored size), turned upright when `upright`. Null when the file cannot be
// decoded or the asset has no file.
CGImageRef ALAssetFirstPicture(const ALAssetFile& file, CGSize maximumSize, bool upright);
