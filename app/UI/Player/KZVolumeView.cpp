/*
 * Builds the volume popover's content and its panel. The constructor makes the system volume view
 * and the slider once; after that the system view is only moved in and out of the hierarchy, and
 * the flag records which of the two holds.
 */
#include "app/UI/Player/KZVolumeView.h"

namespace {
constexpr double kVolumeTrackMargin = 8;
}  // namespace

KZVolumeView::KZVolumeView(const CGRect& frame) : UIView(frame) {
    systemVolumeView_ = std::make_shared<MPVolumeView>();
    systemVolumeView_->setShowsVolumeSlider(true);
    systemVolumeView_->setShowsRouteButton(false);
    systemVolumeView_->setClipsToBounds(true);
    // The flag starts out true, so this call gets past the early return and inserts the system
    // view.
    enableSystemVolumeIndicator(false);
    volumeSlider_ = std::make_shared<KZVolumeSlider>();
    // The popover lies against the screen's edge: the track keeps a margin inside it, so that the thumb
    // at either end stands clear of the edge.
    volumeSlider_->setContentEdgeInsets(UIEdgeInsetsMake(0, kVolumeTrackMargin, 0, kVolumeTrackMargin));
    addSubview(volumeSlider_);
    setOpaque(false);
    setBackgroundColor(UIColor::clearColor());
}

void KZVolumeView::enableSystemVolumeIndicator(bool enabled) {
    if (enabled == systemVolumeIndicatorEnabled_) return;
    systemVolumeIndicatorEnabled_ = enabled;
    // The view is kept by its member while it is out; put back at index 0, it lies behind the
    // slider.
    if (enabled) systemVolumeView_->removeFromSuperview();
    else insertSubviewAtIndex(systemVolumeView_, 0);
}

void KZVolumeView::layoutSubviews() {
    // The slider's size is fixed; only its origin follows the bounds.
    volumeSlider_->setFrame(CGRect{bounds().origin, CGSizeMake(312, 47)});
}

std::shared_ptr<KZVolumePopoverBackgroundView> KZVolumePopoverBackgroundView::defaultPopoverBackgroundView() {
    auto panel = std::make_shared<KZVolumePopoverBackgroundView>();
    panel->setBackgroundColor(UIColor::colorWithRGBA(0.2, 0.2, 0.2, 1));
    auto& layer = *panel->layer();
    layer.setShadowOpacity(0.8);
    layer.setShadowRadius(10);
    layer.setShadowOffset(CGSizeZero);
    layer.setShadowColor(CGColorCreate(0, 0, 0, 1));
    return panel;
}
