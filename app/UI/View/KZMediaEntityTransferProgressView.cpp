/*
 * Draws a transfer's bar with up to two labels over it, and shows or hides it at once or by
 * fading. A label exists only while its option is on: without it message updates do nothing, and
 * switching it off loses its text. The labels share the bar's width, so a new time text asks for a
 * layout, which fits the status line beside it. Changes of visibility go through setHidden, which
 * tells the observer.
 */
#include "app/UI/View/KZMediaEntityTransferProgressView.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/AppearanceManager/KZAppearanceManager.h"

namespace {
constexpr double kTransferBarHeight = 16;
constexpr double kTransferLabelInset = 5;

UIColorPtr transferBarRGB(double red, double green, double blue) { return UIColor::colorWithRGBA(red / 255, green / 255, blue / 255, 1); }
}  // namespace

UIImagePtr KZMediaEntityTransferProgressImage(const UIColorPtr& color) {
    // Adding 0.5 before the cast rounds to the nearest value: 0.4 * 255 + 0.5 = 102.5 is stored as
    // 102. The clamp keeps components outside 0 to 1 within a byte.
    auto component = [](double v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0, 1.0) * 255 + 0.5); };
    std::vector<std::uint8_t> rgba;
    for (int row = 0; row < kTransferBarHeight; ++row)
        rgba.insert(rgba.end(), {component(color->red()), component(color->green()), component(color->blue()),
                                 component(color->alpha())});
    auto image = std::make_shared<UIImage>(1, static_cast<std::uint32_t>(kTransferBarHeight), std::move(rgba));
    return image->resizableImageWithCapInsets(UIEdgeInsetsZero);
}

KZMediaEntityTransferProgressView::KZMediaEntityTransferProgressView() = default;

KZMediaEntityTransferProgressView::KZMediaEntityTransferProgressView(const CGRect& frame) : KZUIProgressView(frame) {}

UILabelPtr KZMediaEntityTransferProgressView::makeLabel(NSTextAlignment alignment) {
    auto label = std::make_shared<UILabel>(CGRectInset(bounds(), kTransferLabelInset, 0));
    label->setTextColor(UIColor::whiteColor());
    label->setFont(KZAppearanceManager::defaultBoldFontWithSize(11));
    label->setBackgroundColor(UIColor::clearColor());
    label->setTextAlignment(alignment);
    label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    addSubview(label);
    return label;
}

// Switching off removes the label but leaves the images and the height of 16 as they are.
// Switching on while already on keeps the label and its text.
void KZMediaEntityTransferProgressView::setShowStatusMessage(bool show) {
    showStatusMessage_ = show;
    if (show) {
        setTrackImage(KZMediaEntityTransferProgressImage(transferBarRGB(102, 102, 102)));
        setProgressImage(KZMediaEntityTransferProgressImage(transferBarRGB(0, 161, 255)));
        CGRect frame = this->frame();
        frame.size.height = kTransferBarHeight;
        setFrame(frame);
        if (!statusMessageLabel_) statusMessageLabel_ = makeLabel(NSTextAlignmentLeft);
    } else if (statusMessageLabel_) {
        statusMessageLabel_->removeFromSuperview();
        statusMessageLabel_.reset();
    }
    setNeedsLayout();
}

void KZMediaEntityTransferProgressView::setShowTimeRemainingMessage(bool show) {
    showTimeRemainingMessage_ = show;
    if (show) {
        if (!timeRemainingMessageLabel_) timeRemainingMessageLabel_ = makeLabel(NSTextAlignmentRight);
    } else if (timeRemainingMessageLabel_) {
        timeRemainingMessageLabel_->removeFromSuperview();
        timeRemainingMessageLabel_.reset();
    }
    setNeedsLayout();
}

void KZMediaEntityTransferProgressView::updateTransferProgress(double progress) {
    const double width = bounds().size.width;
    // The first 11 points are filled from the start and the progress spreads over the rest: on a
    // bar 110 points wide, 0 shows as 0.1, 0.5 as 0.55 and 1 as 1. A bar of 11 points or less, or
    // one without a size yet, takes the plain progress, which also avoids dividing by zero.
    const double shown = width > kMinimumFill ? kMinimumFill / width + progress * (1 - kMinimumFill / width) : progress;
    setProgress(static_cast<float>(shown), !isHidden());
}

void KZMediaEntityTransferProgressView::hideTransferProgress(bool hide, bool animated) {
    if (isHidden() == hide) return;
    if (animated) {
        hideTransferProgressAnimated(hide);
        return;
    }
    // Alpha is set along with the hidden flag because an earlier fade-out leaves it at 0, and the
    // bar would stay invisible when shown.
    setAlpha(hide ? 0 : 1);
    setHidden(hide);
}

void KZMediaEntityTransferProgressView::hideTransferProgressAnimated(bool hide) {
    // The starting alpha is set before the bar is unhidden, so a fade-in begins transparent
    // instead of flashing the full bar.
    setAlpha(isHidden() ? 0 : 1);
    if (!hide) setHidden(false);
    // The bar must be owned by a shared_ptr here, or shared_from_this throws.
    auto self = std::static_pointer_cast<KZMediaEntityTransferProgressView>(shared_from_this());
    std::weak_ptr<KZMediaEntityTransferProgressView> weak = self;
    UIView::animateWithDuration(
        kFadeDuration, [self, hide] { self->setAlpha(hide ? 0 : 1); },
        [weak, hide](bool) {
            auto bar = weak.lock();
            // Alpha is checked again because a later call may have made the bar opaque before this
            // completion runs.
            if (bar && hide && bar->alpha() == 0) bar->setHidden(true);
        });
}

void KZMediaEntityTransferProgressView::updateTransferStatusMessage(const std::string& message) {
    if (statusMessageLabel_) statusMessageLabel_->setText(message);
}

void KZMediaEntityTransferProgressView::updateTimeRemainingMessage(const std::string& message) {
    if (!timeRemainingMessageLabel_ || timeRemainingMessageLabel_->text() == message) return;
    timeRemainingMessageLabel_->setText(message);
    setNeedsLayout();
}

UIColorPtr KZMediaEntityTransferProgressView::progressBarColor() const { return progressTintColor(); }

void KZMediaEntityTransferProgressView::setProgressBarColor(const UIColorPtr& color) {
    if (progressImage()) setProgressImage(KZMediaEntityTransferProgressImage(color));
    setProgressTintColor(color);
}

void KZMediaEntityTransferProgressView::setHidden(bool hidden) {
    // Read before the base class changes it, so that setting the same state again does not notify
    // the observer.
    const bool changed = hidden != isHidden();
    KZUIProgressView::setHidden(hidden);
    if (changed && hiddenObserver_) hiddenObserver_(hidden);
}

void KZMediaEntityTransferProgressView::layoutSubviews() {
    KZUIProgressView::layoutSubviews();
    const CGRect inset = CGRectInset(bounds(), kTransferLabelInset, 0);
    if (timeRemainingMessageLabel_) timeRemainingMessageLabel_->setFrame(inset);
    if (!statusMessageLabel_) return;
    // The status line stops short of the time text, so the two never overlap.
    CGRect status = inset;
    // With 190 points inside the insets and a time text 60 wide, the status line gets 190 - 60 - 5
    // = 125. An empty time text leaves it the full 190, and a time text too wide for the bar
    // leaves it 0, not a negative width.
    if (timeRemainingMessageLabel_ && !timeRemainingMessageLabel_->text().empty()) {
        const double time = timeRemainingMessageLabel_->sizeThatFits(inset.size).width;
        status.size.width = std::max(0.0, inset.size.width - time - kTransferLabelInset);
    }
    statusMessageLabel_->setFrame(status);
}
