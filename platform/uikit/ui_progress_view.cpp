/*
 * Lays a progress image view over a track image view. Changes of progress, images and tint colours
 * are stored and ask for a layout; layoutSubviews then sets both frames and has putImages choose
 * the images again, so a change shows after the next layout.
 */
#include "platform/uikit/ui_progress_view.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/foundation/ns_string_compare.h"
#include "platform/uikit/ui_device.h"

namespace {

constexpr double kProgressBarHeight = 2;

// A one-point image of the colour, stretchable.
UIImagePtr imageOfColor(const UIColorPtr& color) {
    // Adding 0.5 rounds to the nearest byte: 0.72 * 255 = 183.6 becomes 184, where plain
    // truncation would give 183.
    auto component = [](double v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0, 1.0) * 255 + 0.5); };
    std::vector<std::uint8_t> rgba{component(color->red()), component(color->green()), component(color->blue()),
                                   component(color->alpha())};
    auto image = std::make_shared<UIImage>(1, 1, std::move(rgba));
    return image->resizableImageWithCapInsets(UIEdgeInsetsZero);
}

bool drawsOwnImages() {
    // Version parts compare as numbers, so "10.0" ranks after "7.1"; a plain text comparison would
    // put it before.
    return NSStringCompareNumeric(UIDevice::currentDevice()->systemVersion(), "7.1") >= 0;
}

}  // namespace

UIProgressView::UIProgressView() { commonInit(); }

UIProgressView::UIProgressView(const CGRect& frame) : UIView(frame) { commonInit(); }

UIProgressView::UIProgressView(UIProgressViewStyle style) : UIView(CGRectMake(0, 0, 150, kProgressBarHeight)), style_(style) {
    commonInit();
}

UIProgressView::UIProgressView(const NSCoder& coder) : UIView(coder) { commonInit(); }

void UIProgressView::commonInit() {
    trackView_ = std::make_shared<UIImageView>();
    progressView_ = std::make_shared<UIImageView>();
    // The order matters: the track spans the full width and would hide the progress if it were
    // added last.
    addSubview(trackView_);
    addSubview(progressView_);
}

void UIProgressView::setProgress(float progress, bool) {
    progress_ = std::clamp(progress, 0.0f, 1.0f);
    setNeedsLayout();
}

void UIProgressView::setProgressImage(UIImagePtr image) {
    progressImage_ = std::move(image);
    setNeedsLayout();
}

void UIProgressView::setTrackImage(UIImagePtr image) {
    trackImage_ = std::move(image);
    setNeedsLayout();
}

void UIProgressView::putImages() {
    const UIColorPtr track = trackTintColor_ ? trackTintColor_ : UIColor::colorWithRGBA(0.72, 0.72, 0.72, 1);
    // The inherited tint is looked up at each layout rather than stored, so a later layout picks
    // up its current value.
    const UIColorPtr fill = progressTintColor_ ? progressTintColor_ : tintColor();
    const bool own = drawsOwnImages();
    trackView_->setImage(!own && trackImage_ ? trackImage_ : imageOfColor(track));
    progressView_->setImage(!own && progressImage_ ? progressImage_ : imageOfColor(fill));
}

void UIProgressView::layoutSubviews() {
    const CGRect b = bounds();
    trackView_->setFrame(b);
    // A width of 150 at progress 0.5 gives 75; at 0 the view has no width and only the track
    // shows.
    progressView_->setFrame(CGRectMake(b.origin.x, b.origin.y, b.size.width * progress_, b.size.height));
    putImages();
}

CGSize UIProgressView::sizeThatFits(const CGSize& size) const {
    return CGSize{size.width, kProgressBarHeight};
}
