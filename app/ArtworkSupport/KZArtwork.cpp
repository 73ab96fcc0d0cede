#include "app/ArtworkSupport/KZArtwork.h"

std::shared_ptr<KZArtwork> KZArtwork::initByReferencingURL(const NSURL& url, UIImagePtr placeholderImage) {
    auto artwork = std::make_shared<KZArtwork>();
    artwork->imageUrl_ = url;
    artwork->imageCacheKey_ = url.absoluteString();
    artwork->placeholderImage_ = std::move(placeholderImage);
    return artwork;
}

UIImagePtr KZArtwork::imageWithSize(const CGSize&) const {
    return image_ ? image_ : placeholderImage_;
}
