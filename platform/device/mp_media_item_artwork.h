#pragma once

#include <string>

#include "platform/foundation/ns_object.h"
#include "platform/graphics/cg_geometry.h"
#include "platform/uikit/ui_image.h"

// The artwork of a music-library item: the picture attached to its file (cover art), read when asked for.
class MPMediaItemArtwork : public NSObject {
public:
    explicit MPMediaItemArtwork(std::string filePath) : filePath_(std::move(filePath)) {}

    // The picture scaled down to fit inside the size, keeping its aspect (its own size for the zero size or
    // a larger size); null when the file has no readable picture.
    UIImagePtr imageWithSize(const CGSize& size) const;
    // The picture's own size, at the origin; the zero rectangle without a picture.
    CGRect bounds() const;

    // The bytes of the first picture attached to a media file; empty when there is none.
    static NSData attachedPictureOfFile(const std::string& filePath);

private:
    UIImagePtr picture() const;

    std::string filePath_;
};
