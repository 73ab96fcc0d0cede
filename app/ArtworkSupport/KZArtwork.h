#pragma once

#include <memory>
#include <string>

#include "platform/foundation/ns_object.h"
#include "platform/foundation/ns_url.h"
#include "platform/graphics/cg_geometry.h"
#include "platform/uikit/ui_image.h"

// The picture a screen holds: an image of its own, or a reference to an image URL with a placeholder
// shown until the referenced image has been loaded.
class KZArtwork : public NSObject {
public:
    explicit KZArtwork(UIImagePtr image = nullptr) : image_(std::move(image)) {}
    // An artwork that references the URL (may be null); its cache key starts as the URL's text.
    static std::shared_ptr<KZArtwork> initByReferencingURL(const NSURL& url, UIImagePtr placeholderImage);

    const NSURL& URL() const { return imageUrl_; }
    const std::string& imageCacheKey() const { return imageCacheKey_; }
    void setImageCacheKey(std::string key) { imageCacheKey_ = std::move(key); }
    const UIImagePtr& placeholderImage() const { return placeholderImage_; }
    void setPlaceholderImage(UIImagePtr image) { placeholderImage_ = std::move(image); }
    const CGSize& targetSize() const { return targetSize_; }
    void setTargetSize(const CGSize& size) { targetSize_ = size; }

    // The own image when there is one, else the placeholder (which may be null). Loading the referenced
    // image at a size is the artwork manager's, which answers here once it exists.
    UIImagePtr imageWithSize(const CGSize& size) const;

private:
    NSURL imageUrl_;
    std::string imageCacheKey_;
    UIImagePtr image_;
    CGSize targetSize_;
    UIImagePtr placeholderImage_;
};

using KZArtworkPtr = std::shared_ptr<KZArtwork>;
