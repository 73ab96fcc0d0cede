#include "app/UI/Player/KZIconTextView.h"

#include <algorithm>

namespace {
constexpr double kIconTextGap = 10;
constexpr double kIconTextLift = 2;
}  // namespace

void KZFadeViewHidden(UIView& view, bool hidden, bool animated, double hideDuration, std::function<void()> completion) {
    auto done = [completion = std::move(completion)](bool) {
        if (completion) completion();
    };
    if (!animated || view.isHidden() == hidden) {
        view.setHidden(hidden);
        done(true);
        return;
    }
    auto target = std::static_pointer_cast<UIView>(view.shared_from_this());
    if (hidden) {
        UIView::animateWithDuration(hideDuration, [target] { target->setAlpha(0); },
                                    [target, done](bool finished) {
                                        // A show that came meanwhile wins.
                                        if (target->alpha() == 0) target->setHidden(true);
                                        done(finished);
                                    });
        return;
    }
    view.setAlpha(0);
    view.setHidden(false);
    UIView::animateWithDuration(0.25, [target] { target->setAlpha(1); }, done);
}

KZIconTextView::KZIconTextView(const CGRect& frame) : UIView(frame) {
    imageView_ = std::make_shared<UIImageView>();
    label_ = std::make_shared<KZUILabel>();
    label_->setFont(UIFont::systemFontOfSize(18));
    label_->setTextAlignment(NSTextAlignmentCenter);
    label_->setLineBreakMode(NSLineBreakByClipping);
    label_->setTextColor(UIColor::whiteColor());
    label_->setBackgroundColor(UIColor::clearColor());
    label_->setOpaque(false);
    addSubview(imageView_);
    addSubview(label_);
    setOpaque(false);
}

void KZIconTextView::setText(const std::string& text) {
    label_->setText(text);
    const CGRect frame = label_->frame();
    label_->setFrame(CGRect{frame.origin, label_->sizeThatFits(CGSizeMake(1e6, 1e6))});
    setNeedsLayout();
}

void KZIconTextView::setImage(UIImagePtr image) {
    const CGSize size = image ? image->size() : CGSizeZero;
    imageView_->setFrame(CGRect{CGPointZero, size});
    imageView_->setImage(std::move(image));
    setNeedsLayout();
}

void KZIconTextView::setFontSize(double size) {
    label_->setFont(label_->font()->fontWithSize(size));
}

double KZIconTextView::gap() const {
    return imageView_->image() && !label_->text().empty() ? kIconTextGap : 0;
}

void KZIconTextView::layoutSubviews() {
    const CGRect b = bounds();
    const UIEdgeInsets& in = contentEdgeInsets_;
    const double width = std::max(0.0, b.size.width - in.left - in.right);
    const double height = std::max(0.0, b.size.height - in.top - in.bottom);
    const CGSize labelSize = label_->frame().size, imageSize = imageView_->frame().size;
    const double g = gap();
    label_->setFrame(CGRectMake(in.left + (width + imageSize.width + g - labelSize.width) / 2,
                                in.top + (height - labelSize.height) / 2, labelSize.width, labelSize.height));
    imageView_->setFrame(CGRectMake(in.left, in.top + (height - imageSize.height) / 2 - (g > 0 ? kIconTextLift : 0),
                                    imageSize.width, imageSize.height));
}

CGSize KZIconTextView::sizeThatFits(const CGSize&) const {
    const CGSize labelSize = label_->frame().size, imageSize = imageView_->frame().size;
    const UIEdgeInsets& in = contentEdgeInsets_;
    return CGSizeMake(imageSize.width + labelSize.width + gap() + in.left + in.right,
                      std::max(imageSize.height, labelSize.height) + in.top + in.bottom);
}

void KZIconTextView::setHiddenAnimated(bool hidden, bool animated, std::function<void()> completion) {
    KZFadeViewHidden(*this, hidden, animated, 0.5, std::move(completion));
}
