/*
 * Measures and draws a label's text. Changes of text or font mark the view for layout and display;
 * drawing then works out the colour for the current state, places the text with textRectForBounds
 * and hands it to drawTextInRect, once for a visible shadow and once for the text. Placing and
 * drawing both go through fittedFont, so the measured rectangle and the drawn glyphs agree on the
 * size.
 */
#include "platform/uikit/ui_label.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr double kUnlimited = std::numeric_limits<double>::max();
// Sizes a shrinking label tries, in steps from the largest that its width suggests.
constexpr double kFontSizeStep = 0.5;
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

// Measures in font_ and not in fittedFont(), so a label that shrinks its text still asks for the
// width at which it need not shrink.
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

// Shrinking needs one line, some text, a positive width and a minimum between 0 and the font's
// size; otherwise the font is returned as it is. Example: a 17-point text 200 wide in a width of
// 150 gives 12.75, rounded down to the half point 12.5, where the search starts.
UIFontPtr UILabel::fittedFont() const {
    const double width = bounds().size.width;
    const double minimum = minimumFontSize_;
    if (!adjustsFontSizeToFitWidth_ || numberOfLines_ != 1 || text_.empty() || width <= 0 || minimum <= 0 ||
        minimum >= font_->pointSize())
        return font_;
    const double full = font_->widthOfText(text_);
    if (full <= width) return font_;
    // Text widths grow about in proportion to the size: start there and step down until the text fits.
    double size = std::max(minimum, std::floor(font_->pointSize() * width / full / kFontSizeStep) * kFontSizeStep);
    UIFontPtr fitted = font_->fontWithSize(size);
    // Ends at the minimum even if the text is still too wide there; the line break mode then deals
    // with the rest.
    while (size > minimum && fitted->widthOfText(text_) > width) {
        size = std::max(minimum, size - kFontSizeStep);
        fitted = font_->fontWithSize(size);
    }
    return fitted;
}

CGRect UILabel::textRectForBounds(const CGRect& bounds, long numberOfLines) const {
    if (text_.empty()) return CGRect{bounds.origin, CGSizeZero};
    const CGSize size = UITextSizeWithFont(text_, *fittedFont(), bounds.size, lineBreakMode_,
                                           static_cast<std::size_t>(numberOfLines < 0 ? 0 : numberOfLines));
    // A text 20 high in bounds 40 high starts 10 below their top.
    return CGRectMake(bounds.origin.x, bounds.origin.y + (bounds.size.height - size.height) / 2, size.width, size.height);
}

// Highlighting wins over being disabled. The disabled grey keeps the text colour's alpha.
UIColorPtr UILabel::currentTextColor() const {
    if (highlighted_ && highlightedTextColor_) return highlightedTextColor_;
    if (!enabled_) return UIColor::colorWithWhite(0.56, textColor_ ? textColor_->alpha() : 1);
    return textColor_;
}

void UILabel::drawTextInRect(cairo_t* cr, const CGRect& rect, const CGColor& color) const {
    UITextDraw(cr, text_, *fittedFont(), color, rect,
               {textAlignment_, lineBreakMode_, static_cast<std::size_t>(numberOfLines_ < 0 ? 0 : numberOfLines_)});
}

void UILabel::drawRect(const CGRect&) {
    auto context = UIGraphicsGetCurrentContext();
    const UIColorPtr color = currentTextColor();
    if (!context || text_.empty() || !color) return;
    const CGRect textRect = textRectForBounds(bounds(), numberOfLines_);
    // The text keeps its vertical place and is aligned over the whole width.
    const CGRect rect = CGRectMake(bounds().origin.x, textRect.origin.y, bounds().size.width, textRect.size.height);
    // Recorded before the cairo target is looked at, so a context without one still learns of the
    // text.
    context->recordText(text_, rect, color->CGColor());
    cairo_t* cr = context->cairoTarget();
    if (!cr) return;
    if (shadowColor_ && shadowColor_->alpha() > 0)
        drawTextInRect(cr, CGRectOffset(rect, shadowOffset_.width, shadowOffset_.height), *shadowColor_->CGColor());
    drawTextInRect(cr, rect, *color->CGColor());
}
