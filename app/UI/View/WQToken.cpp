/*
 * Measures and draws a capsule-shaped token. The constructors all end in the one with three
 * arguments. Changes to title, font, accessory or maximum width size the token again through
 * sizeThatFits, while changes of tint or lit state only ask for a redraw. sizeThatFits and
 * drawRect share accessoryWidth and the 14 points of side margin, so a change to either must be
 * made in both.
 */
#include "app/UI/View/WQToken.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/graphics/cg_cairo.h"
#include "platform/uikit/ui_screen.h"
#include "platform/uikit/ui_text.h"

namespace {

constexpr double kChevronStroke = 2.5;

// A capsule whose ends are half circles of the radius, inside the rectangle.
void addCapsule(cairo_t* cr, const CGRect& rect, double radius) {
    // The extra 1 keeps the ends off the edges: 60 wide with radius 12 puts the centres at 13 and
    // 47, so the capsule runs from 1 to 59.
    const double left = rect.origin.x + radius + 1, right = CGRectGetMaxX(rect) - radius - 1;
    const double middle = rect.origin.y + rect.size.height / 2;
    cairo_new_path(cr);
    // The right arc runs from top to bottom and the left one from bottom to top; cairo joins them
    // along the bottom, and closing the path draws the top edge.
    cairo_arc(cr, right, middle, radius, -M_PI / 2, M_PI / 2);
    cairo_arc(cr, left, middle, radius, M_PI / 2, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Fills the current path and uses it up, so a caller needs a new path before the next fill. The
// stops are fractions of the rectangle's height from its top.
void fillVerticalGradient(cairo_t* cr, const CGRect& rect, double r, double g, double b, double alpha0, double stop0,
                          double alpha1, double stop1) {
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, rect.origin.y, 0, CGRectGetMaxY(rect));
    cairo_pattern_add_color_stop_rgba(gradient, stop0, r, g, b, alpha0);
    cairo_pattern_add_color_stop_rgba(gradient, stop1, r, g, b, alpha1);
    cairo_set_source(cr, gradient);
    cairo_fill(cr);
    // The context keeps its own reference to its source, so this one is given up here.
    cairo_pattern_destroy(gradient);
}

}  // namespace

WQToken::WQToken(const std::string& title) : WQToken(title, Value()) {}

WQToken::WQToken(const std::string& title, Value representedObject)
    : WQToken(title, std::move(representedObject), UIFont::systemFontOfSize(14)) {}

WQToken::WQToken(const std::string& title, Value representedObject, UIFontPtr font)
    : title_(title), representedObject_(std::move(representedObject)), font_(font ? std::move(font) : UIFont::systemFontOfSize(14)),
      tintColor_(blueTintColor()) {
    setBackgroundColor(UIColor::clearColor());
    // Comes last because measuring reads the title and the font.
    sizeToFit();
}

UIColorPtr WQToken::blueTintColor() { return UIColor::colorWithRGBA(0.216, 0.373, 0.965, 1); }
UIColorPtr WQToken::redTintColor() { return UIColor::colorWithRGBA(1, 0.15, 0.15, 1); }
UIColorPtr WQToken::greenTintColor() { return UIColor::colorWithRGBA(0.333, 0.741, 0.235, 1); }

void WQToken::setTitle(const std::optional<std::string>& title) {
    // No title leaves the token as it is, whereas an empty one is taken and shrinks it.
    if (!title) return;
    title_ = *title;
    sizeToFit();
}

void WQToken::setFont(UIFontPtr font) {
    font_ = font ? std::move(font) : UIFont::systemFontOfSize(14);
    sizeToFit();
}

void WQToken::setTintColor(UIColorPtr color) {
    // Null brings back the blue, so the tint is never null.
    tintColor_ = color ? std::move(color) : blueTintColor();
    setNeedsDisplay();
}

void WQToken::setAccessoryType(int type) {
    accessoryType_ = type;
    sizeToFit();
}

void WQToken::setMaxWidth(double width) {
    maxWidth_ = width;
    sizeToFit();
}

void WQToken::setHighlighted(bool highlighted) {
    if (highlighted == isHighlighted()) return;
    UIControl::setHighlighted(highlighted);
    setNeedsDisplay();
}

void WQToken::setSelected(bool selected) {
    if (selected == isSelected()) return;
    UIControl::setSelected(selected);
    setNeedsDisplay();
}

double WQToken::accessoryWidth() const {
    if (accessoryType_ != AccessoryDisclosureIndicator) return 0;
    // The chevron is half as wide as the font is tall, drawn with its stroke.
    return std::ceil(font_->pointSize() / 2 + kChevronStroke) + 7;
}

CGSize WQToken::sizeThatFits(const CGSize&) const {
    const double accessory = accessoryWidth();
    // An empty title keeps these values: without a chevron the token is 8 high and max(14, 8 - 3)
    // = 14 wide.
    double titleWidth = 0, height = 8;
    if (!title_.empty()) {
        // With the default maximum of 200 and a chevron at 14 points, the title gets 200 - 14 - 17
        // = 169. The lower bound keeps a very small maximum from giving a negative width.
        const double limit = std::max(0.0, maxWidth_ - 14 - accessory);
        titleWidth = std::min(font_->widthOfText(title_), limit);
        height = std::floor(font_->lineHeight() + 8);
    }
    // Rounded up: a narrower capsule would cut the title it was measured for.
    const double width = std::max(std::ceil(titleWidth + 14 + accessory), height - 3);
    return CGSizeMake(width, height);
}

bool WQToken::getTintColorRed(double* red, double* green, double* blue, double* alpha) const {
    // Each component is optional: a null pointer skips it.
    if (!tintColor_) return false;
    if (red) *red = tintColor_->red();
    if (green) *green = tintColor_->green();
    if (blue) *blue = tintColor_->blue();
    if (alpha) *alpha = tintColor_->alpha();
    return true;
}

std::string WQToken::description() const { return "<WQToken \"" + title_ + "\">"; }

void WQToken::drawRect(const CGRect&) {
    auto context = UIGraphicsGetCurrentContext();
    if (!context) return;
    const CGRect b = bounds();
    const double accessory = accessoryWidth();
    const double titleHeight = title_.empty() ? 0 : font_->lineHeight();
    // With a height of 25 and a line of 17, t is 4, and the title rectangle starts at 3 and is 17
    // high.
    const double t = std::floor((b.size.height - titleHeight) / 2);
    const CGRect titleRect = CGRectMake(7, t - 1, std::ceil(b.size.width - 14 - accessory), std::floor(b.size.height - 2 * t));
    const bool lit = isSelected() || isHighlighted();
    const UIColorPtr titleColor = lit ? UIColor::whiteColor() : UIColor::blackColor();
    // Recorded before the cairo target is asked for, so the title is noted even in a context that
    // has none.
    if (!title_.empty()) context->recordText(title_, titleRect, titleColor->CGColor());
    cairo_t* cr = context->cairoTarget();
    if (!cr) return;
    double r = 0, g = 0, bl = 0, a = 1;
    getTintColorRed(&r, &g, &bl, &a);
    // One less than half the height leaves 1 free above and below, as addCapsule does at the ends.
    const double radius = b.size.height / 2 - 1;
    // One device pixel in points, 0.5 at scale 2; a scale below 1 counts as 1.
    const double pixel = 1 / std::max(1.0, UIScreen::mainScreen()->scale());
    // This capsule is the border: the one drawn next is a pixel smaller on each side and covers
    // all but its rim.
    addCapsule(cr, b, radius);
    if (lit) {
        cairo_set_source_rgba(cr, r, g, bl, a);
        cairo_fill(cr);
    } else {
        fillVerticalGradient(cr, b, std::min(1.0, r + 0.2), std::min(1.0, g + 0.2), std::min(1.0, bl + 0.2), 1, 0, 0.8, 0.95);
    }
    const CGRect inner = CGRectInset(b, pixel, pixel);
    addCapsule(cr, inner, radius - pixel);
    cairo_set_source_rgb(cr, 1, 1, 1);
    // The white base hides the border colour, which would otherwise show through the translucent
    // gradient. The path is preserved because that gradient fills it again.
    cairo_fill_preserve(cr);
    if (lit) {
        fillVerticalGradient(cr, inner, r, g, bl, 0.7, 0, 1, 0.9);
    } else {
        fillVerticalGradient(cr, inner, r, g, bl, 0.15, 0, 0.3, 0.6);
    }
    if (accessoryType_ == AccessoryDisclosureIndicator) {
        // At 14 points half is 3.5, so the chevron is 7 high and its tip lies 7 from the right
        // edge.
        const double half = font_->pointSize() / 4;
        const double tipX = b.size.width - 7, tipY = b.size.height / 2 - 1;
        cairo_new_path(cr);
        cairo_move_to(cr, tipX - half, tipY - half);
        cairo_line_to(cr, tipX, tipY);
        cairo_line_to(cr, tipX - half, tipY + half);
        cairo_set_line_width(cr, kChevronStroke);
        if (lit) {
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_stroke(cr);
        } else {
            cairo_set_source_rgba(cr, 0, 0, 0, 0.3);
            cairo_save(cr);
            cairo_translate(cr, 0, 0.5);
            cairo_stroke_preserve(cr);
            cairo_restore(cr);
            cairo_set_source_rgba(cr, 1, 1, 1, 0.6);
            cairo_stroke(cr);
        }
    }
    // Drawn last, so that the fills do not cover it; a title wider than its rectangle ends in an
    // ellipsis.
    if (!title_.empty()) UITextDraw(cr, title_, *font_, *titleColor->CGColor(), titleRect, {NSTextAlignmentLeft, NSLineBreakByTruncatingTail, 1});
}
