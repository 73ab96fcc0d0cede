#include "app/ArtworkSupport/KZArtwork.h"

#include "app/ArtworkSupport/KZArtworkManager.h"
#include "platform/foundation/ns_notification_center.h"

std::shared_ptr<KZArtwork> KZArtwork::initByReferencingURL(const NSURL& url, UIImagePtr placeholderImage) {
    auto artwork = std::make_shared<KZArtwork>();
    artwork->imageUrl_ = url;
    artwork->imageCacheKey_ = url.absoluteString();
    artwork->placeholderImage_ = std::move(placeholderImage);
    return artwork;
}

UIImagePtr KZArtwork::ownImage() const {
    std::lock_guard lock(mutex_);
    return image_;
}

UIImagePtr KZArtwork::imageWithSize(const CGSize& size, const Value& cancelID) {
    if (UIImagePtr own = ownImage()) return own;
    if (imageUrl_) {
        auto self = std::static_pointer_cast<KZArtwork>(shared_from_this());
        if (UIImagePtr loaded = KZArtworkManager::sharedManager()->imageWithSize(size, self, cancelID)) return loaded;
    }
    return placeholderImage();
}

void KZArtwork::setImage(UIImagePtr image) {
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        changed = image_ && image_ != image;
        image_ = std::move(image);
    }
    if (changed) NSNotificationCenter::defaultCenter().postNotificationName(KZArtworkDidChangeNotification, Value(shared_from_this()));
}

void KZArtwork::cancelForSize(const CGSize& size, const Value& cancelID) {
    KZArtworkManager::sharedManager()->cancelRequestForArtwork(std::static_pointer_cast<KZArtwork>(shared_from_this()), size,
                                                               cancelID);
}

void KZArtwork::noteReferencedImageAvailable(const UIImagePtr&) {
    if (ownImage()) return;
    NSNotificationCenter::defaultCenter().postNotificationName(KZArtworkDidChangeNotification, Value(shared_from_this()));
}

std::string KZArtwork::imageCacheKey() const {
    std::lock_guard lock(mutex_);
    return imageCacheKey_;
}

void KZArtwork::setImageCacheKey(std::string key) {
    std::lock_guard lock(mutex_);
    imageCacheKey_ = std::move(key);
}

UIImagePtr KZArtwork::placeholderImage() const {
    std::lock_guard lock(mutex_);
    return placeholderImage_;
}

void KZArtwork::setPlaceholderImage(UIImagePtr image) {
    std::lock_guard lock(mutex_);
    placeholderImage_ = std::move(image);
}

CGSize KZArtwork::targetSize() const {
    std::lock_guard lock(mutex_);
    return targetSize_;
}

void KZArtwork::setTargetSize(const CGSize& size) {
    std::lock_guard lock(mutex_);
    targetSize_ = size;
}

CGRect KZArtwork::bounds() {
    UIImagePtr shown = image();
    return shown ? CGRect{{0, 0}, shown->size()} : CGRect{};
}
