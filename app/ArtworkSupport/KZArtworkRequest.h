#pragma once

#include <memory>
#include <string>

#include "app/ArtworkSupport/KZArtwork.h"

// One asker waiting for a camera-roll thumbnail: the artwork and the cancel key of its request.
class KZArtworkRequest : public NSObject {
public:
    KZArtworkRequest(KZArtworkPtr artwork, std::string cancelKey) : artwork_(std::move(artwork)), cancelKey_(std::move(cancelKey)) {}
    static std::shared_ptr<KZArtworkRequest> initWithArtwork(KZArtworkPtr artwork, std::string cancelKey) {
        return std::make_shared<KZArtworkRequest>(std::move(artwork), std::move(cancelKey));
    }

    const KZArtworkPtr& artwork() const { return artwork_; }
    const std::string& cancelKey() const { return cancelKey_; }

private:
    KZArtworkPtr artwork_;
    std::string cancelKey_;
};

using KZArtworkRequestPtr = std::shared_ptr<KZArtworkRequest>;
