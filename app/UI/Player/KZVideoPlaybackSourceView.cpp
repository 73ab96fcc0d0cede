#include "app/UI/Player/KZVideoPlaybackSourceView.h"

#include <algorithm>
#include <cmath>

#include "app/AppearanceManager/KZAppearanceManager.h"
#include "app/UI/View/KZUIFontUtils.h"
#include "platform/foundation/ns_string_compare.h"
#include "platform/uikit/ui_device.h"

namespace {

constexpr double kSourceLabelGap = 5;

UIFontPtr optimoFont() { return KZUIFontUtils::defaultFontForStyle("", 14); }

NSAttributedString optimoText() {
    const std::string text = "\u25B6\uFE0EOptimo optimized";
    NSAttributedString attributed(text, {{NSFontAttributeName, Value(optimoFont())},
                                         {NSForegroundColorAttributeName, Value(UIColor::whiteColor())}});
    const std::size_t word = text.find("optimized");
    attributed.addAttributes({{NSForegroundColorAttributeName, Value(KZAppearanceManager::KZBlueColor())}},
                             NSMakeRange(word, std::string("optimized").size()));
    if (NSStringCompareNumeric(UIDevice::currentDevice()->systemVersion(), "6.0") < 0) {
        const std::size_t first = text.find("Optimo");
        attributed.addAttributes({{NSFontAttributeName, Value(UIFont::fontWithName("HiraMinProN-W6", 14))}}, NSMakeRange(0, first));
    }
    return attributed;
}

}  // namespace

KZVideoPlaybackSourceView::KZVideoPlaybackSourceView(const CGRect& frame) : UIView(frame) {
    optimoLbl_ = std::make_shared<UIAttributedLabel>();
    optimoLbl_->setBackgroundColor(UIColor::clearColor());
    // The label is measured in its own font: the text's.
    optimoLbl_->setFont(optimoFont());
    optimoLbl_->setAttributedText(optimoText());
    optimoLbl_->setHidden(true);
    optimoLbl_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
    addSubview(optimoLbl_);
    setIconTextView(std::make_shared<KZIconTextView>());
}

void KZVideoPlaybackSourceView::setIconTextView(KZIconTextViewPtr view) {
    if (iconTextView_) iconTextView_->removeFromSuperview();
    iconTextView_ = std::move(view);
    if (iconTextView_) addSubview(iconTextView_);
    setNeedsLayout();
}

void KZVideoPlaybackSourceView::setOptimoOptimizedVisible(bool visible) {
    KZFadeViewHidden(*optimoLbl_, !visible, true, 0.5, nullptr);
    setNeedsLayout();
}

void KZVideoPlaybackSourceView::setHiddenAnimated(bool hidden, bool animated, std::function<void()> completion) {
    KZFadeViewHidden(*this, hidden, animated, 0.5, std::move(completion));
}

// Both lines are centred across the view, which is as wide as the wider of them, so the label under a short
// source line stays inside the box.
void KZVideoPlaybackSourceView::layoutSubviews() {
    if (!iconTextView_) return;
    const double width = bounds().size.width;
    const CGSize icon = iconTextView_->sizeThatFits(bounds().size);
    iconTextView_->setFrame(CGRectMake(std::max(0.0, (width - icon.width) / 2), iconTextView_->frame().origin.y, icon.width, icon.height));
    optimoLbl_->sizeToFit();
    if (optimoOptimizedVisible()) {
        const CGSize label = optimoLbl_->frame().size;
        optimoLbl_->setFrame(CGRectMake(std::max(0.0, (width - label.width) / 2), CGRectGetMaxY(iconTextView_->frame()), label.width, label.height));
    }
}

CGSize KZVideoPlaybackSourceView::sizeThatFits(const CGSize& size) const {
    CGSize fitted = iconTextView_ ? iconTextView_->sizeThatFits(size) : CGSizeZero;
    if (optimoOptimizedVisible()) {
        const CGSize label = optimoLbl_->sizeThatFits(size);
        fitted.width = std::max(fitted.width, std::ceil(label.width));
        fitted.height += label.height + kSourceLabelGap;
    }
    return fitted;
}
