#include "platform/uikit/ui_label.h"

#include <cmath>
#include <limits>

namespace {
constexpr double kUnlimited = std::numeric_limits<double>::max();
}  // namespace

UILabel::UILabel() { commonInit(); }

UILabel::UILabel(const CGRect& frame) : UIView(frame) { commonInit(); }

UILabel::UILabel(const NSCoder& coder) : UIView(coder) { commonInit(); }

void UILabel::commonInit() {
    font_ = UIFont::systemFontOfSize(UIFont::labelFontSize());
    setUserInteractionEnabled(false);
}

void UILabel::setText(const std::string& text) {
    text_ = text;
    setNeedsLayout();
    setNeedsDisplay();
}

void UILabel::setFont(UIFontPtr font) {
    font_ = font ? std::move(font) : UIFont::systemFontOfSize(UIFont::labelFontSize());
    setNeedsLayout();
    setNeedsDisplay();
}

CGSize UILabel::sizeThatFits(const CGSize& size) const {
    if (text_.empty()) return CGSizeZero;
    CGSize fitted;
    if (numberOfLines_ == 1) {
        fitted = UITextSizeWithFont(text_, *font_, CGSize{kUnlimited, kUnlimited}, lineBreakMode_, 1);
    } else {
        const double width = size.width > 0 ? size.width : kUnlimited;
        fitted = UITextSizeWithFont(text_, *font_, CGSize{width, kUnlimited}, lineBreakMode_,
                                    static_cast<std::size_t>(numberOfLines_));
    }
    return CGSize{std::ceil(fitted.width), std::ceil(fitted.height)};
}

CGRect UILabel::textRectForBounds(const CGRect& bounds, long numberOfLines) const {
    if (text_.empty()) return CGRect{bounds.origin, CGSizeZero};
    const CGSize size = UITextSizeWithFont(text_, *font_, bounds.size, lineBreakMode_,
                                           static_cast<std::size_t>(numberOfLines < 0 ? 0 : numberOfLines));
    return CGRectMake(bounds.origin.x, bounds.origin.y + (bounds.size.height - size.height) / 2, size.width, size.height);
}
