/*
 * Builds a box around an indicator with an optional message label below it, and measures, lays
 * out, animates and fades the two. Construction and a change of style both go through
 * makeProgressView, which stores the indicator as a plain view pointer; later methods learn by
 * casting what it is, so a missing indicator or one without the ability is passed over. The label
 * exists only after messageView has been called, and empty text counts as no message. The animated
 * setHidden builds on fadeToAlpha and does its final work in the fade's completion.
 */
#include "app/UI/View/KZProgressView.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "app/Categories/NSString+KZ.h"
#include "app/UI/View/KZSpinnerView.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/uikit/ui_activity_indicator_view.h"
#include "platform/uikit/ui_progress_view.h"

namespace {
constexpr const char* kStyleKey = "progressViewStyle";

CGSize grownBy(const CGSize& size, const UIEdgeInsets& insets) {
    return CGSize{size.width + insets.left + insets.right, size.height + insets.top + insets.bottom};
}
}  // namespace

KZProgressView::KZProgressView(KZProgressViewStyle style) : UIView(CGRectZero) { commonInit(style); }

KZProgressView::KZProgressView(const CGRect&) : UIView(CGRectZero) { commonInit(KZProgressViewStyleSpinner); }

KZProgressView::KZProgressView(const NSCoder& coder) : UIView(coder) {
    // The decoded number isn't checked: one that matches no style is kept as it is, written back
    // by encodeWithCoder and shown as the spinner.
    commonInit(static_cast<KZProgressViewStyle>(coder.decodeIntegerForKey(kStyleKey)));
}

void KZProgressView::encodeWithCoder(NSCoder& coder) const {
    UIView::encodeWithCoder(coder);
    coder.encodeInteger(progressViewStyle_, kStyleKey);
}

void KZProgressView::commonInit(KZProgressViewStyle style) {
    progressViewStyle_ = style;
    makeProgressView();
}

// Adds the new indicator without taking an old one away, so a caller that replaces one must first
// remove it, as setProgressViewStyle does.
void KZProgressView::makeProgressView() {
    switch (progressViewStyle_) {
        case KZProgressViewStyleBar:
            progressView_ = std::make_shared<UIProgressView>(UIProgressViewStyleDefault);
            break;
        case KZProgressViewStyleActivityIndicator:
            progressView_ = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
            break;
        default: {
            auto spinner = KZSpinnerView::spinnerViewWithStyle(KZSpinnerViewStyleDefault);
            if (spinner) {
                // With the spinner's own transitions at zero, fading is left to fadeToAlpha; with
                // no autoresizing, its frame comes from layoutSubviews.
                spinner->setShowAnimationDuration(0);
                spinner->setHideAnimationDuration(0);
                spinner->setAutoresizingMask(UIViewAutoresizingNone);
            }
            progressView_ = spinner;
        }
    }
    if (progressView_) addSubview(progressView_);
    setNeedsLayout();
}

void KZProgressView::setProgressViewStyle(KZProgressViewStyle style) {
    if (style == progressViewStyle_) return;
    if (progressView_) progressView_->removeFromSuperview();
    progressViewStyle_ = style;
    makeProgressView();
}

const KZUILabelPtr& KZProgressView::messageView() {
    if (!messageView_) {
        messageView_ = std::make_shared<KZUILabel>();
        messageView_->setNumberOfLines(1);
        messageView_->setLineBreakMode(NSLineBreakByTruncatingTail);
        messageView_->setTextAlignment(NSTextAlignmentCenter);
        messageView_->setTextColor(UIColor::whiteColor());
        messageView_->setBackgroundColor(UIColor::colorWithWhite(0, 0.5));
        messageView_->setCornerRadius(8);
        addSubview(messageView_);
    }
    return messageView_;
}

void KZProgressView::setMessage(const std::string& message) {
    if (!message.empty()) {
        messageView()->setText(message);
        messageView_->setHidden(false);
        setNeedsLayout();
    } else if (messageView_) {
        messageView_->setHidden(true);
        // Clearing the text matters as much as hiding: sizeThatFits and layoutSubviews look at the
        // text, not the hidden flag, to decide whether the message needs room.
        messageView_->setText("");
    }
}

void KZProgressView::setBorderRadius(double radius) {
    layer()->setCornerRadius(radius);
    // A corner radius alone rounds the layer's background and border but not its subviews, so
    // clipping goes on with it and off again at zero.
    setClipsToBounds(radius > 0);
}

void KZProgressView::startAnimating() {
    if (auto wheel = std::dynamic_pointer_cast<UIActivityIndicatorView>(progressView_)) wheel->startAnimating();
    else if (auto spinner = std::dynamic_pointer_cast<KZSpinnerView>(progressView_)) spinner->startSpinAnimation();
}

void KZProgressView::stopAnimating() {
    if (auto wheel = std::dynamic_pointer_cast<UIActivityIndicatorView>(progressView_)) wheel->stopAnimating();
    else if (auto spinner = std::dynamic_pointer_cast<KZSpinnerView>(progressView_)) spinner->stopSpinAnimation();
}

bool KZProgressView::isAnimating() const {
    if (auto wheel = std::dynamic_pointer_cast<UIActivityIndicatorView>(progressView_)) return wheel->isAnimating();
    if (auto spinner = std::dynamic_pointer_cast<KZSpinnerView>(progressView_)) return spinner->isAnimating();
    return false;
}

void KZProgressView::setProgress(float progress, bool animated) {
    if (auto spinner = std::dynamic_pointer_cast<KZSpinnerView>(progressView_)) {
        // A value out of range clears the text instead of being clamped, and so does NaN, whose
        // comparisons are false.
        spinner->setTextLabel(progress > 0 && progress <= 1 ? stringFromPercent(progress) : std::string());
        return;
    }
    // The null test must come before typeid, which dereferences the pointer. Comparing exact types
    // leaves out subclasses of the bar, which a dynamic cast would accept.
    if (progressView_ && typeid(*progressView_) == typeid(UIProgressView))
        std::static_pointer_cast<UIProgressView>(progressView_)->setProgress(progress, animated);
}

void KZProgressView::fadeToAlpha(double target, std::function<void()> completion) {
    const double delta = target - alpha();
    if (delta == 0) {
        // Deferred so that the completion doesn't run inside this call, just as it wouldn't after
        // a real fade.
        if (completion) NSRunLoop::mainRunLoop().performBlock(std::move(completion));
        return;
    }
    // With a fadeDuration_ of 0.5, going from 0.8 to 0 takes 0.4 s. The completion runs even if
    // the fade was cut short, as the finished flag is ignored.
    animateWithDuration(std::fabs(delta) * fadeDuration_, [this, target] { setAlpha(target); },
                        [completion = std::move(completion)](bool) {
                            if (completion) completion();
                        });
}

void KZProgressView::setHidden(bool hidden, bool animated) {
    if (!animated) {
        setHidden(hidden);
        if (hidden) stopAnimating();
        else startAnimating();
        return;
    }
    if (hidden == isHidden()) return;
    if (hidden) {
        // shared_from_this throws unless a shared_ptr owns the box, so hiding with a fade requires
        // one. The weak pointer lets the box die during the fade; the completion then does
        // nothing.
        std::weak_ptr<KZProgressView> weak = std::static_pointer_cast<KZProgressView>(shared_from_this());
        fadeToAlpha(0, [weak] {
            auto self = weak.lock();
            if (!self) return;
            self->stopAnimating();
            self->setHidden(true);
        });
    } else {
        setHidden(false);
        startAnimating();
        fadeToAlpha(1, nullptr);
    }
}

CGSize KZProgressView::sizeThatFits(const CGSize& size) const {
    const double b = layer()->borderWidth();
    const CGSize indicator = progressView_ ? grownBy(progressView_->sizeThatFits(size), progressEdgeInsets_) : CGSizeZero;
    const CGSize message = messageView_ && !messageView_->text().empty()
                               ? grownBy(messageView_->sizeThatFits(size), messageEdgeInsets_)
                               : CGSizeZero;
    return CGSize{2 * b + contentEdgeInsets_.left + contentEdgeInsets_.right + std::max(indicator.width, message.width),
                  message.height + indicator.height + 2 * b + contentEdgeInsets_.top + contentEdgeInsets_.bottom};
}

void KZProgressView::layoutSubviews() {
    UIView::layoutSubviews();
    const double b = layer()->borderWidth();
    const CGRect bounds = this->bounds();
    // The area inside the border and content insets; a box smaller than these margins gets a size
    // of zero, not a negative one.
    const CGRect c = CGRectMake(
        bounds.origin.x + b + contentEdgeInsets_.left, bounds.origin.y + b + contentEdgeInsets_.top,
        std::max(0.0, bounds.size.width - contentEdgeInsets_.left - contentEdgeInsets_.right - 2 * b),
        std::max(0.0, bounds.size.height - contentEdgeInsets_.top - contentEdgeInsets_.bottom - 2 * b));
    if (!progressView_) return;
    progressView_->sizeToFit();
    const CGSize p = progressView_->frame().size;
    if (!messageView_ || messageView_->text().empty()) {
        progressView_->setFrame(CGRectMake(c.origin.x + (c.size.width - p.width) / 2, c.origin.y + (c.size.height - p.height) / 2,
                                           p.width, p.height));
        return;
    }
    messageView_->sizeToFit();
    const CGSize m = messageView_->frame().size;
    const UIEdgeInsets& pe = progressEdgeInsets_;
    const UIEdgeInsets& me = messageEdgeInsets_;
    // The label is enlarged by its insets to leave a margin around the text, and their top also
    // separates it from the indicator. With an indicator 20 high, a bottom inset of 3, message
    // insets of 10 and text 21 high, the block is 33 + 41 = 74. In a content area 126 high from y
    // 12 it starts at 12 + 26 = 38, and the label at 71.
    const double block = (p.height + pe.bottom + me.top) + (m.height + me.top + me.bottom);
    const double top = c.origin.y + (c.size.height - block) / 2;
    progressView_->setFrame(CGRectMake(c.origin.x + (c.size.width - p.width) / 2, top, p.width, p.height));
    const double width = m.width + me.left + me.right;
    messageView_->setFrame(CGRectMake(c.origin.x + (c.size.width - width) / 2, top + p.height + pe.bottom + me.top, width,
                                      m.height + me.top + me.bottom));
}
