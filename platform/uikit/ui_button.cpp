/*
 * Keeps a button's title, colours and images in maps by control state and shows the current
 * state's values in subviews made when first needed. The setters and state changes go through
 * updateContent, which reads the maps, fills the label and image views and asks for layout.
 * layoutSubviews then works out the frames from the images' sizes and the label's fitted text. The
 * label's text is therefore what measuring relies on, and it is right only after updateContent has
 * run.
 */
#include "platform/uikit/ui_button.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Matches the exact state first, then the normal one, else gives an empty value. A combined state
// such as highlighted and selected has no partial match: without an entry of its own it goes
// straight to normal.
template <class T>
T lookup(const std::map<UIControlState, T>& values, UIControlState state) {
    if (auto it = values.find(state); it != values.end()) return it->second;
    if (auto it = values.find(UIControlStateNormal); it != values.end()) return it->second;
    return T();
}

}  // namespace

UIButton::UIButton() { commonInit(); }

UIButton::UIButton(const CGRect& frame) : UIControl(frame) { commonInit(); }

UIButton::UIButton(const NSCoder& coder) : UIControl(coder) { commonInit(); }

void UIButton::commonInit() {
    // Gives colour lookups an entry to fall back on for states without their own.
    titleColors_[UIControlStateNormal] = UIColor::whiteColor();
}

std::shared_ptr<UIButton> UIButton::buttonWithType(UIButtonType type) {
    auto button = std::make_shared<UIButton>();
    button->type_ = type;
    // Replaces the white from commonInit. Writing to the map directly is enough here, as the new
    // button has no label yet; the label reads the colour when it is made.
    if (type != UIButtonTypeCustom) button->titleColors_[UIControlStateNormal] = UIColor::systemTintColor();
    return button;
}

void UIButton::setTitle(const std::string& title, UIControlState state) {
    // An empty title is stored like any other, so that state shows no text instead of falling back
    // to the normal title.
    titles_[state] = title;
    updateContent();
}

std::string UIButton::titleForState(UIControlState state) const { return lookup(titles_, state); }

void UIButton::setTitleColor(UIColorPtr color, UIControlState state) {
    titleColors_[state] = std::move(color);
    updateContent();
}

UIColorPtr UIButton::titleColorForState(UIControlState state) const { return lookup(titleColors_, state); }

void UIButton::setTitleShadowColor(UIColorPtr color, UIControlState state) {
    titleShadowColors_[state] = std::move(color);
    updateContent();
}

UIColorPtr UIButton::titleShadowColorForState(UIControlState state) const { return lookup(titleShadowColors_, state); }

void UIButton::setImage(UIImagePtr image, UIControlState state) {
    // A null image removes the entry, so the state shows the normal image again; a stored null
    // would be found by lookup and stop the fallback.
    if (image) images_[state] = std::move(image);
    else images_.erase(state);
    updateContent();
}

UIImagePtr UIButton::imageForState(UIControlState state) const { return lookup(images_, state); }

void UIButton::setBackgroundImage(UIImagePtr image, UIControlState state) {
    if (image) backgroundImages_[state] = std::move(image);
    else backgroundImages_.erase(state);
    updateContent();
}

UIImagePtr UIButton::backgroundImageForState(UIControlState state) const { return lookup(backgroundImages_, state); }

const UILabelPtr& UIButton::titleLabel() {
    if (!titleLabel_) {
        titleLabel_ = std::make_shared<UILabel>();
        titleLabel_->setFont(UIFont::systemFontOfSize(15));
        titleLabel_->setTextAlignment(NSTextAlignmentCenter);
        addSubview(titleLabel_);
        // Fills the new label from the maps. titleLabel_ is already set by now, so updateContent
        // does not come back here to make another.
        updateContent();
    }
    return titleLabel_;
}

const UIImageViewPtr& UIButton::imageView() {
    if (!imageView_) {
        imageView_ = std::make_shared<UIImageView>();
        // Keeps the image beneath the title whichever of the two views is made first.
        if (titleLabel_) insertSubviewBelowSubview(imageView_, titleLabel_);
        else addSubview(imageView_);
        updateContent();
    }
    return imageView_;
}

void UIButton::stateDidChange() {
    updateContent();
}

// Making the label or the image view runs this method again from inside, so the outer call returns
// at once and leaves the rest to the inner one. With a first title and a first image, the call
// nests twice and only the innermost reaches the end.
void UIButton::updateContent() {
    const UIControlState current = state();
    const std::string title = titleForState(current);
    if (!title.empty() && !titleLabel_) {
        titleLabel();
        return;
    }
    // Runs for an empty title too, so that text from the previous state is cleared; the label
    // itself stays.
    if (titleLabel_) {
        titleLabel_->setText(title);
        titleLabel_->setTextColor(titleColorForState(current));
        titleLabel_->setShadowColor(titleShadowColorForState(current));
    }
    const UIImagePtr image = imageForState(current);
    if (image && !imageView_) {
        imageView();
        return;
    }
    // A null image also gets through here and clears the view when the new state has none.
    if (imageView_ && imageView_->image() != image) imageView_->setImage(image);
    const UIImagePtr background = backgroundImageForState(current);
    if (background && !backgroundView_) {
        backgroundView_ = std::make_shared<UIImageView>();
        // Index 0 puts the background behind the image and the title, even when they were made
        // earlier.
        insertSubviewAtIndex(backgroundView_, 0);
    }
    if (backgroundView_ && backgroundView_->image() != background) backgroundView_->setImage(background);
    setNeedsLayout();
}

CGRect UIButton::contentRectForBounds(const CGRect& bounds) const {
    return UIEdgeInsetsInsetRect(bounds, contentEdgeInsets_);
}

CGSize UIButton::imageSize() const {
    const UIImagePtr image = imageForState(state());
    return image ? image->size() : CGSizeZero;
}

// Fits the title into what the image leaves: in a content width of 100 with an image 30 wide, the
// title gets at most 70. An image wider than the content leaves 0, never a negative width.
CGSize UIButton::titleSizeWithin(const CGRect& contentRect) const {
    if (!titleLabel_ || titleLabel_->text().empty()) return CGSizeZero;
    CGSize size = titleLabel_->sizeThatFits(contentRect.size);
    size.width = std::max(0.0, std::min(size.width, contentRect.size.width - imageSize().width));
    return size;
}

// Fill is placed like left. For content starting at 10 and 100 wide, a group 60 wide starts at 10
// for left, 50 for right and 30 when centred.
double UIButton::groupStartX(const CGRect& contentRect, double width) const {
    switch (contentHorizontalAlignment()) {
        case UIControlContentHorizontalAlignmentLeft:
        case UIControlContentHorizontalAlignmentFill: return contentRect.origin.x;
        case UIControlContentHorizontalAlignmentRight: return CGRectGetMaxX(contentRect) - width;
        default: return contentRect.origin.x + (contentRect.size.width - width) / 2;
    }
}

// Takes one part's height, not the group's, so the image and the title are each aligned on their
// own.
double UIButton::placeY(const CGRect& contentRect, double height) const {
    switch (contentVerticalAlignment()) {
        case UIControlContentVerticalAlignmentTop:
        case UIControlContentVerticalAlignmentFill: return contentRect.origin.y;
        case UIControlContentVerticalAlignmentBottom: return CGRectGetMaxY(contentRect) - height;
        default: return contentRect.origin.y + (contentRect.size.height - height) / 2;
    }
}

CGRect UIButton::imageRectForContentRect(const CGRect& contentRect) const {
    const CGSize image = imageSize();
    const CGSize title = titleSizeWithin(contentRect);
    const double x = groupStartX(contentRect, image.width + title.width);
    return UIEdgeInsetsInsetRect(CGRectMake(x, placeY(contentRect, image.height), image.width, image.height),
                                 imageEdgeInsets_);
}

CGRect UIButton::titleRectForContentRect(const CGRect& contentRect) const {
    const CGSize image = imageSize();
    const CGSize title = titleSizeWithin(contentRect);
    // The title starts where the image ends, before either part's edge insets, so imageEdgeInsets_
    // moves the image without moving the title.
    const double x = groupStartX(contentRect, image.width + title.width) + image.width;
    return UIEdgeInsetsInsetRect(CGRectMake(x, placeY(contentRect, title.height), title.width, title.height),
                                 titleEdgeInsets_);
}

void UIButton::layoutSubviews() {
    const CGRect b = bounds();
    if (backgroundView_) backgroundView_->setFrame(backgroundRectForBounds(b));
    const CGRect content = contentRectForBounds(b);
    if (imageView_) imageView_->setFrame(imageRectForContentRect(content));
    if (titleLabel_) titleLabel_->setFrame(titleRectForContentRect(content));
}

// Ignores the size offered and measures the title unbounded, giving the natural size. The title
// and image edge insets add nothing, since they only shift the parts after placement.
CGSize UIButton::sizeThatFits(const CGSize&) const {
    const CGSize image = imageSize();
    CGSize title;
    if (titleLabel_ && !titleLabel_->text().empty()) {
        const double unlimited = std::numeric_limits<double>::max();
        title = titleLabel_->sizeThatFits(CGSize{unlimited, unlimited});
    }
    return CGSize{image.width + title.width + contentEdgeInsets_.left + contentEdgeInsets_.right,
                  std::max(image.height, title.height) + contentEdgeInsets_.top + contentEdgeInsets_.bottom};
}
