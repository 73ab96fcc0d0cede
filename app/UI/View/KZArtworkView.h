#pragma once

#include <cstdint>
#include <memory>

#include "app/ArtworkSupport/KZArtwork.h"
#include "app/UI/View/KZUIImageView.h"
#include "platform/foundation/value.h"
#include "platform/graphics/ca_animation.h"

// The key the artwork change animation runs under on the view's layer.
inline const char* const KZArtworkChangeAnimationKey = "KZArtworkChangeAnimation";

// An image view that shows an artwork and follows it: when the artwork tells of a change, the view shows
// the new picture (cross-fading unless hidden or told not to) and has its superview laid out again.
class KZArtworkView : public KZUIImageView {
public:
    KZArtworkView();
    explicit KZArtworkView(const CGRect& frame);
    explicit KZArtworkView(const NSCoder& coder);
    // No image, then the artwork.
    explicit KZArtworkView(const KZArtworkPtr& artwork);
    ~KZArtworkView() override;

    const KZArtworkPtr& artwork() const { return artwork_; }
    // Another artwork: watched from now on and its current image shown.
    void setArtwork(const KZArtworkPtr& artwork);
    // Another artwork: the request of the old one at its pixel size is cancelled and the new one asked for
    // at the size in points times the screen's scale. The same artwork at another size changes nothing.
    void updateArtwork(const KZArtworkPtr& artwork, const CGSize& size);
    // No artwork, then the image.
    void setImage(UIImagePtr image) override;

    bool shouldAnimateArtworkChanges() const { return artworkFlags_.shouldAnimateArtworkChanges; }
    // Off also stops a running change animation.
    void setShouldAnimateArtworkChanges(bool animate);
    const CGSize& lastRequestedArtworkSize() const { return lastRequestedArtworkSize_; }
    bool isLastRequestedArtworkSizeValid() const { return artworkFlags_.lastRequestedArtworkSizeValid; }

    // A cross-fade of 0.3 s, eased in and out; one for every view.
    static const CATransitionPtr& artworkChangeAnimation();

private:
    void watch(const KZArtworkPtr& artwork);
    void stopWatching();
    void noteArtworkDidChange();
    // The view's own identity, which names its requests.
    Value cancelID() const;

    KZArtworkPtr artwork_;
    CGSize lastRequestedArtworkSize_;
    struct {
        std::uint32_t isObservingMLNotifications : 1;
        std::uint32_t shouldAnimateArtworkChanges : 1;
        std::uint32_t lastRequestedArtworkSizeValid : 1;
        std::uint32_t reserved : 29;
    } artworkFlags_{0, 1, 0, 0};
};

using KZArtworkViewPtr = std::shared_ptr<KZArtworkView>;
