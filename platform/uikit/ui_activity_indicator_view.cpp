/*
 * Draws a wheel of fading spokes whose bright spoke is worked out from the media clock at each
 * draw, so no angle is stored. Starting adds an endless layer animation and shows the view;
 * stopping removes the animation and hides the view if so set. The animating flag decides whether
 * the wheel turns or rests.
 */
#include "platform/uikit/ui_activity_indicator_view.h"

#include <cairo.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {
constexpr int kIndicatorSpokes = 12;

double sideForStyle(UIActivityIndicatorViewStyle style) {
    return style == UIActivityIndicatorViewStyleWhiteLarge ? 37 : 20;
}
}  // namespace

UIActivityIndicatorView::UIActivityIndicatorView(UIActivityIndicatorViewStyle style)
    : UIView(CGRectMake(0, 0, sideForStyle(style), sideForStyle(style))), style_(style) {
    setHidden(true);
}

UIActivityIndicatorView::UIActivityIndicatorView(const CGRect& frame)
    : UIView(frame), style_(UIActivityIndicatorViewStyleWhite) {
    setHidden(true);
}

void UIActivityIndicatorView::setHidesWhenStopped(bool hides) {
    hidesWhenStopped_ = hides;
    // On a stopped wheel the change shows at once; on a turning one it takes effect at the next
    // stopAnimating.
    if (!animating_) setHidden(hides);
}

void UIActivityIndicatorView::startAnimating() {
    // Starting a wheel that already turns adds no second animation, but still shows the view if it
    // was hidden.
    if (!animating_) {
        auto spin = CABasicAnimation::animationWithKeyPath("spin");
        spin->setDuration(1);
        spin->setRepeatCount(std::numeric_limits<double>::infinity());
        layer()->addAnimation(spin, "spin");
    }
    animating_ = true;
    setHidden(false);
}

void UIActivityIndicatorView::stopAnimating() {
    animating_ = false;
    layer()->removeAnimationForKey("spin");
    if (hidesWhenStopped_) setHidden(true);
}

void UIActivityIndicatorView::drawRect(const CGRect&) {
    auto context = UIGraphicsGetCurrentContext();
    cairo_t* cr = context ? context->cairoTarget() : nullptr;
    if (!cr) return;
    // A colour that was set wins over the one the style gives.
    const UIColorPtr color = color_ ? color_ : style_ == UIActivityIndicatorViewStyleGray ? UIColor::grayColor() : UIColor::whiteColor();
    const CGRect b = bounds();
    const double radius = std::min(b.size.width, b.size.height) / 2;
    // The fraction of the current second picks the spoke: at 7.5 seconds it is 0.5 * 12 = 6. A
    // stopped wheel leads with spoke 0.
    const int lead = animating_ ? static_cast<int>(std::fmod(CACurrentMediaTime(), 1.0) * kIndicatorSpokes) : 0;
    cairo_save(cr);
    cairo_translate(cr, CGRectGetMidX(b), CGRectGetMidY(b));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, radius * 0.18);
    for (int i = 0; i < kIndicatorSpokes; ++i) {
        // Spokes fade behind the leading one, clockwise.
        const int behind = (lead - i + kIndicatorSpokes) % kIndicatorSpokes;
        // Taking off a quarter turn puts spoke 0 at the top instead of at the right.
        const double angle = 2 * std::numbers::pi * i / kIndicatorSpokes - std::numbers::pi / 2;
        // Opacity falls evenly from full at the leading spoke to a quarter at the one 11 behind.
        // With lead 2, spoke 5 is (2 - 5 + 12) % 12 = 9 behind and gets about 0.39 of the colour's
        // alpha.
        cairo_set_source_rgba(cr, color->red(), color->green(), color->blue(),
                              color->alpha() * (1 - 0.75 * behind / static_cast<double>(kIndicatorSpokes - 1)));
        cairo_move_to(cr, std::cos(angle) * radius * 0.5, std::sin(angle) * radius * 0.5);
        cairo_line_to(cr, std::cos(angle) * radius * 0.9, std::sin(angle) * radius * 0.9);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

CGSize UIActivityIndicatorView::sizeThatFits(const CGSize&) const {
    const double side = sideForStyle(style_);
    return CGSize{side, side};
}
