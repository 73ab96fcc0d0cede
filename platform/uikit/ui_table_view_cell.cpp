/*
 * Builds cells and section header views from subviews and places these by hand in layoutSubviews.
 * The label and image accessors make their view on first call, then apply the current highlight
 * and ask for layout, so a view added late to a lit cell still matches it. Highlighting and
 * selecting set separate flags that showHighlight merges into one state. A check mark is no
 * subview: drawRect strokes it with cairo in the strip that layout keeps free of content.
 */
#include "platform/uikit/ui_table_view_cell.h"

#include <algorithm>

#include <cairo.h>

#include "platform/graphics/cg_cairo.h"

namespace {
// The gap at the cell's ends and between image and text, in points.
constexpr double kMargin = 15;
// Taken off the content width when there is an accessory. In a 320-point cell the content ends at
// 287 and the check mark runs from 291 to 305.
constexpr double kAccessoryWidth = 33;
}  // namespace

UITableViewCell::UITableViewCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UIView(CGRectMake(0, 0, 320, 44)), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
    commonInit();
}

UITableViewCell::UITableViewCell(const CGRect& frame) : UIView(frame) { commonInit(); }

UITableViewCell::UITableViewCell(const NSCoder& coder) : UIView(coder) { commonInit(); }

void UITableViewCell::commonInit() {
    contentView_ = std::make_shared<UIView>(bounds());
    contentView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    addSubview(contentView_);
}

const UILabelPtr& UITableViewCell::textLabel() {
    if (!textLabel_) {
        textLabel_ = std::make_shared<UILabel>();
        textLabel_->setFont(UIFont::boldSystemFontOfSize(18));
        contentView_->addSubview(textLabel_);
        showHighlight();
        setNeedsLayout();
    }
    return textLabel_;
}

const UILabelPtr& UITableViewCell::detailTextLabel() {
    if (!detailTextLabel_ && style_ != UITableViewCellStyleDefault) {
        detailTextLabel_ = std::make_shared<UILabel>();
        detailTextLabel_->setFont(UIFont::systemFontOfSize(14));
        detailTextLabel_->setTextColor(UIColor::grayColor());
        contentView_->addSubview(detailTextLabel_);
        showHighlight();
        setNeedsLayout();
    }
    return detailTextLabel_;
}

const UIImageViewPtr& UITableViewCell::imageView() {
    if (!imageView_) {
        imageView_ = std::make_shared<UIImageView>();
        contentView_->addSubview(imageView_);
        showHighlight();
        setNeedsLayout();
    }
    return imageView_;
}

void UITableViewCell::setAccessoryView(UIViewPtr view) {
    if (accessoryView_) accessoryView_->removeFromSuperview();
    accessoryView_ = std::move(view);
    // Added to the cell and not to the content view, which is narrowed to leave the accessory its
    // place.
    if (accessoryView_) addSubview(accessoryView_);
    setNeedsLayout();
}

void UITableViewCell::setBackgroundView(UIViewPtr view) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    if (backgroundView_) {
        backgroundView_->setFrame(bounds());
        // Index 0 keeps it behind the content view, which it would otherwise cover.
        insertSubviewAtIndex(backgroundView_, 0);
    }
}

void UITableViewCell::setHighlighted(bool highlighted, bool) {
    highlighted_ = highlighted;
    showHighlight();
}

void UITableViewCell::setSelected(bool selected, bool) {
    selected_ = selected;
    showHighlight();
}

void UITableViewCell::showHighlight() {
    // Either flag is enough, so a selected cell stays lit when the touch on it ends. With
    // selection style none the flags are still recorded but nothing lights up.
    const bool lit = (highlighted_ || selected_) && selectionStyle_ != UITableViewCellSelectionStyleNone;
    if (textLabel_) textLabel_->setHighlighted(lit);
    if (detailTextLabel_) detailTextLabel_->setHighlighted(lit);
    if (imageView_) imageView_->setHighlighted(lit);
}

void UITableViewCell::layoutSubviews() {
    const CGRect b = bounds();
    // Any accessory type other than none reserves the strip, even one that drawRect does not draw.
    const bool accessory = accessoryView_ || accessoryType_ != UITableViewCellAccessoryNone;
    const double contentWidth = b.size.width - (accessory ? kAccessoryWidth : 0);
    contentView_->setFrame(CGRectMake(0, 0, contentWidth, b.size.height));
    if (backgroundView_) backgroundView_->setFrame(b);
    if (accessoryView_) {
        const CGSize size = accessoryView_->frame().size;
        accessoryView_->setFrame(CGRectMake(b.size.width - kMargin - size.width, (b.size.height - size.height) / 2,
                                            size.width, size.height));
    }
    double x = kMargin;
    // An image view without an image takes no room. Text starts at 15, or with an image 40 wide at
    // 15 + 40 + 15 = 70.
    if (imageView_ && imageView_->image()) {
        const CGSize size = imageView_->image()->size();
        imageView_->setFrame(CGRectMake(x, (b.size.height - size.height) / 2, size.width, size.height));
        x += size.width + kMargin;
    }
    // In a cell too narrow for its margins the difference is negative, and the labels get width 0
    // instead.
    const double width = std::max(0.0, contentWidth - x - kMargin);
    if (textLabel_ && detailTextLabel_ && style_ == UITableViewCellStyleSubtitle) {
        textLabel_->setFrame(CGRectMake(x, 2, width, b.size.height * 0.55));
        // In a cell 44 high this label starts at 24.2 and is 17.8 high, so it ends at 42, two
        // points above the bottom.
        detailTextLabel_->setFrame(CGRectMake(x, b.size.height * 0.55, width, b.size.height * 0.45 - 2));
    } else if (textLabel_) {
        textLabel_->setFrame(CGRectMake(x, 0, width, b.size.height));
        if (detailTextLabel_) detailTextLabel_->setFrame(CGRectMake(x, 0, width, b.size.height));
    }
}

void UITableViewCell::drawRect(const CGRect&) {
    // An accessory view takes the place of the check mark, so the two are not drawn over each
    // other.
    if (accessoryType_ != UITableViewCellAccessoryCheckmark || accessoryView_) return;
    auto context = UIGraphicsGetCurrentContext();
    cairo_t* cr = context ? context->cairoTarget() : nullptr;
    if (!cr) return;
    const CGRect b = bounds();
    // The mark is 14 wide and ends at the margin. In a 320 by 44 cell it goes from (291, 22) down
    // to (296, 27) and up to (305, 16).
    const double x = b.size.width - kMargin - 14, y = b.size.height / 2;
    CGCairoSetColor(cr, *tintColor()->CGColor());
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x + 5, y + 5);
    cairo_line_to(cr, x + 14, y - 6);
    cairo_stroke(cr);
}

UITableViewHeaderFooterView::UITableViewHeaderFooterView(std::string reuseIdentifier)
    : UIView(CGRectMake(0, 0, 320, 22)), reuseIdentifier_(std::move(reuseIdentifier)) {
    contentView_ = std::make_shared<UIView>(bounds());
    contentView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    addSubview(contentView_);
    textLabel_ = std::make_shared<UILabel>();
    contentView_->addSubview(textLabel_);
    // The proxy is read once, here, so a tint set on it later does not reach views already made.
    if (const auto& tint = appearance()->tintColor()) setTintColor(tint);
}

const UIAppearanceProxyPtr& UITableViewHeaderFooterView::appearance() {
    // Made on the first call and then shared by all header and footer views.
    static const UIAppearanceProxyPtr proxy = std::make_shared<UIAppearanceProxy>();
    return proxy;
}

void UITableViewHeaderFooterView::layoutSubviews() {
    // Leaves 15 points on each side, so a view 320 wide gives a label of 290 and one narrower than
    // 30 a label of 0.
    textLabel_->setFrame(CGRectMake(15, 0, std::max(0.0, bounds().size.width - 30), bounds().size.height));
}
