/*
 * Answers placeholder lookups by exact name from one cached image.
 */
#include "app/AssetLibrary/KZMediaLibrary.h"

namespace {
constexpr const char* kEmptyVideoTileName = "tile-empty-video";
}  // namespace

UIImagePtr KZMediaLibrary::placeholderImageNamed(const std::string& name) {
    // The first call loads this, even when its name gets null.
    static const UIImagePtr emptyVideoTile = UIImage::imageNamed(kEmptyVideoTileName);
    return name == kEmptyVideoTileName ? emptyVideoTile : nullptr;
}
