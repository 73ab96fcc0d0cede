/*
 * From system 7.1 on, the bar watches the two image views inside the platform's progress bar and
 * puts its own images back when another image appears there. The constructors all run commonInit,
 * which finds the views and registers the observers. The image setters, the layout and the
 * destructor work through the stored views, which stay null on earlier systems and are tested
 * before use.
 */
#include "app/UI/View/KZUIProgressView.h"

#include <algorithm>

#include "platform/foundation/ns_string_compare.h"
#include "platform/uikit/ui_device.h"

namespace {

// The system version is a setting of this platform, so the bar decides when it is made.
bool correctionApplies() {
    // Compared by number, since as plain text "10.0" would sort before "7.1".
    return NSStringCompareNumeric(UIDevice::currentDevice()->systemVersion(), "7.1") >= 0;
}

UIImageViewPtr imageViewAt(const std::vector<UIViewPtr>& views, std::size_t index) {
    return index < views.size() ? std::dynamic_pointer_cast<UIImageView>(views[index]) : nullptr;
}

}  // namespace

KZUIProgressView::KZUIProgressView() { commonInit(); }

KZUIProgressView::KZUIProgressView(const CGRect& frame) : UIProgressView(frame) { commonInit(); }

KZUIProgressView::KZUIProgressView(UIProgressViewStyle style) : UIProgressView(style) { commonInit(); }

KZUIProgressView::KZUIProgressView(const NSCoder& coder) : UIProgressView(coder) { commonInit(); }

KZUIProgressView::~KZUIProgressView() {
    // The observers capture a bare this, so they must be gone before the bar is, even if an image
    // view lives on.
    if (trackImageView_) trackImageView_->removeImageObserver(trackObserver_);
    if (progressImageView_) progressImageView_->removeImageObserver(progressObserver_);
}

void KZUIProgressView::commonInit() {
    if (!correctionApplies()) return;
    // Relies on the order of the platform's subviews: the track first, the progress second.
    trackImageView_ = imageViewAt(subviews(), 0);
    progressImageView_ = imageViewAt(subviews(), 1);
    if (trackImageView_)
        trackObserver_ = trackImageView_->addImageObserver([this](const UIImagePtr& image) {
            keepImage(trackImageView_, image, trackImage());
        });
    if (progressImageView_)
        progressObserver_ = progressImageView_->addImageObserver([this](const UIImagePtr& image) {
            keepImage(progressImageView_, image, progressImage());
        });
}

void KZUIProgressView::keepImage(const UIImageViewPtr& view, const UIImagePtr& shown, const UIImagePtr& own) {
    // Setting own may notify the observer again, but then shown equals own and the exchange ends.
    // Without an own image the platform's stays.
    if (own && shown != own) view->setImage(own);
}

void KZUIProgressView::setTrackImage(UIImagePtr image) {
    // The base must store the image first: the observer compares with trackImage(), and would
    // restore the old image if that still answered it.
    UIProgressView::setTrackImage(image);
    if (trackImageView_) trackImageView_->setImage(trackImage());
}

void KZUIProgressView::setProgressImage(UIImagePtr image) {
    UIProgressView::setProgressImage(image);
    if (progressImageView_) progressImageView_->setImage(progressImage());
}

void KZUIProgressView::layoutSubviews() {
    UIProgressView::layoutSubviews();
    // Runs after the base layout, which would otherwise overwrite these heights.
    for (const auto& [view, image] : {std::pair{trackImageView_, trackImage()}, std::pair{progressImageView_, progressImage()}}) {
        if (!view || !image) continue;
        const CGRect frame = view->frame();
        view->setFrame(CGRectMake(frame.origin.x, frame.origin.y, frame.size.width, image->size().height));
    }
}

CGSize KZUIProgressView::sizeThatFits(const CGSize& size) const {
    CGSize fitted = UIProgressView::sizeThatFits(size);
    if (trackImage() || progressImage()) {
        const double track = trackImage() ? trackImage()->size().height : 0;
        const double progress = progressImage() ? progressImage()->size().height : 0;
        // Heights of 9 and 11 give 11; with neither image the platform's height stands.
        fitted.height = std::max(track, progress);
    }
    return fitted;
}
