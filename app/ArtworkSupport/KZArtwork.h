#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/ns_object.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/value.h"
#include "platform/graphics/cg_geometry.h"
#include "platform/uikit/ui_image.h"

// Posted with the artwork as object and no user info when what imageWithSize answers may have changed:
// its observers ask again.
inline const char* const KZArtworkDidChangeNotification = "KZArtworkDidChangeNotification";

// The picture a screen holds for an item, a collection, a participant or a device: an image of its own, or
// a reference to an image URL with a placeholder shown until the artwork manager has loaded the referenced
// image at the size asked for. Sizes are in pixels; the zero size asks for the image at its own size.
class KZArtwork : public NSObject {
public:
    // An artwork with its own image (may be null) and no URL.
    explicit KZArtwork(UIImagePtr image = nullptr) : image_(std::move(image)) {}
    static std::shared_ptr<KZArtwork> initWithImage(UIImagePtr image) { return std::make_shared<KZArtwork>(std::move(image)); }
    // An artwork that references the URL; its cache key starts as the URL's text.
    static std::shared_ptr<KZArtwork> initByReferencingURL(const NSURL& url, UIImagePtr placeholderImage);

    // The own image when there is one; else, with a URL, the manager's image at the size from its memory
    // cache (a miss starts the load); else, or while none is loaded, the placeholder (may be null). The
    // cancel id names the asker (its description must be stable for it); none for a load nobody cancels.
    UIImagePtr imageWithSize(const CGSize& size, const Value& cancelID);
    UIImagePtr imageWithSize(const CGSize& size) { return imageWithSize(size, Value()); }
    UIImagePtr image() { return imageWithSize(CGSize{}); }
    // Stores the own image; replacing one image by another (a different object) posts the change.
    void setImage(UIImagePtr image);
    // Cancels what the asker's load at that size can still cancel.
    void cancelForSize(const CGSize& size, const Value& cancelID);
    // The manager has cached a loaded image for this artwork (main queue): posts the change unless the
    // artwork has its own image.
    void noteReferencedImageAvailable(const UIImagePtr& image);

    const NSURL& URL() const { return imageUrl_; }
    std::string imageCacheKey() const;
    void setImageCacheKey(std::string key);
    UIImagePtr placeholderImage() const;
    void setPlaceholderImage(UIImagePtr image);
    CGSize targetSize() const;
    void setTargetSize(const CGSize& size);
    // The rectangle at the origin with the size of image(); the zero rectangle without an image.
    CGRect bounds();
    CGRect imageCropRect() { return bounds(); }

private:
    UIImagePtr ownImage() const;

    NSURL imageUrl_;
    mutable std::mutex mutex_;  // the members below: the manager sets them from its queues
    std::string imageCacheKey_;
    UIImagePtr image_;
    CGSize targetSize_;
    UIImagePtr placeholderImage_;
};

using KZArtworkPtr = std::shared_ptr<KZArtwork>;
