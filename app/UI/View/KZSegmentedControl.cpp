/*
 * Adds single-property access to a segmented control's title fonts, colours and images, reports
 * touches to a delegate, and adjusts the labels inside the segments. Fonts and text colours have
 * no fields of their own: they live in the platform's attribute dictionary for each state, which
 * the getters read and the setters rewrite through titleTextAttribute and setTitleTextAttribute.
 * The font's style name, the divider colour and the image names are kept in fields beside what is
 * passed to the platform. Each constructor ends by applying the normal font.
 */
#include "app/UI/View/KZSegmentedControl.h"

#include <algorithm>

#include "app/Categories/UIImage+KZ.h"
#include "app/UI/View/KZUIFontUtils.h"
#include "platform/foundation/ns_string_compare.h"
#include "platform/uikit/ui_device.h"

namespace {
constexpr double kDefaultNormalFontSize = 10;
}  // namespace

KZSegmentedControl::KZSegmentedControl() { commonInit(); }

KZSegmentedControl::KZSegmentedControl(const std::vector<std::string>& items) : UISegmentedControl(items) { commonInit(); }

KZSegmentedControl::KZSegmentedControl(const CGRect& frame) : UISegmentedControl(frame) { commonInit(); }

KZSegmentedControl::KZSegmentedControl(const NSCoder& coder) : UISegmentedControl(coder) { commonInit(); }

// Takes the size from a font the base class may already hold, or the default of 10, and replaces
// that font by the one for normalFontStyle_.
void KZSegmentedControl::commonInit() { applyNormalFont(normalFontSize()); }

void KZSegmentedControl::applyNormalFont(double size) {
    setTitleTextAttribute(UITextAttributeFont, Value(KZUIFontUtils::defaultFontForStyle(normalFontStyle_, size)),
                          UIControlStateNormal);
}

void KZSegmentedControl::setNormalFontStyle(const std::string& style) {
    normalFontStyle_ = style;
    // The size is stored only in the current font, so it is read back from there and survives the
    // change of style.
    applyNormalFont(normalFontSize());
}

double KZSegmentedControl::normalFontSize() const {
    auto font = titleTextAttribute(UITextAttributeFont, UIControlStateNormal).asObjectOf<UIFont>();
    return font ? font->pointSize() : kDefaultNormalFontSize;
}

void KZSegmentedControl::setNormalFontSize(double size) { applyNormalFont(size); }

void KZSegmentedControl::setNormalDividerImageColor(const UIColorPtr& color) {
    normalDividerImageColor_ = color;
    // A single pixel is enough for a plain colour. The divider is set only for two neighbours that
    // are both in the normal state.
    setDividerImage(coloredImage(color, CGSize{1, 1}), UIControlStateNormal, UIControlStateNormal, UIBarMetricsDefault);
}

void KZSegmentedControl::setBackgroundImageNamed(const std::string& name, UIControlState state) {
    setBackgroundImage(UIImage::imageNamed(name), state, UIBarMetricsDefault);
}

void KZSegmentedControl::setNormalBackgroundImageName(const std::string& name) {
    normalBackgroundImageName_ = name;
    setBackgroundImageNamed(name, UIControlStateNormal);
}

void KZSegmentedControl::setHighlightedBackgroundImageName(const std::string& name) {
    highlightedBackgroundImageName_ = name;
    setBackgroundImageNamed(name, UIControlStateHighlighted);
}

void KZSegmentedControl::setSelectedBackgroundImageName(const std::string& name) {
    selectedBackgroundImageName_ = name;
    setBackgroundImageNamed(name, UIControlStateSelected);
}

Value KZSegmentedControl::titleTextAttribute(const std::string& key, UIControlState state) const {
    const ValueDictionary attributes = titleTextAttributesForState(state);
    auto it = attributes.find(key);
    return it == attributes.end() ? Value() : it->second;
}

// setTitleTextAttributes replaces a state's whole dictionary, so the present one is copied and a
// single key changed. Passing only the new key would drop the font when a colour is set, and the
// reverse.
void KZSegmentedControl::setTitleTextAttribute(const std::string& key, const Value& value, UIControlState state) {
    ValueDictionary attributes = titleTextAttributesForState(state);
    attributes[key] = value;
    setTitleTextAttributes(attributes, state);
}

UIColorPtr KZSegmentedControl::normalTextColor() const {
    return titleTextAttribute(UITextAttributeTextColor, UIControlStateNormal).asObjectOf<UIColor>();
}

void KZSegmentedControl::setNormalTextColor(const UIColorPtr& color) {
    setTitleTextAttribute(UITextAttributeTextColor, Value(color), UIControlStateNormal);
}

UIColorPtr KZSegmentedControl::highlightedTextColor() const {
    return titleTextAttribute(UITextAttributeTextColor, UIControlStateHighlighted).asObjectOf<UIColor>();
}

void KZSegmentedControl::setHighlightedTextColor(const UIColorPtr& color) {
    setTitleTextAttribute(UITextAttributeTextColor, Value(color), UIControlStateHighlighted);
}

UIColorPtr KZSegmentedControl::selectedTextColor() const {
    return titleTextAttribute(UITextAttributeTextColor, UIControlStateSelected).asObjectOf<UIColor>();
}

void KZSegmentedControl::setSelectedTextColor(const UIColorPtr& color) {
    setTitleTextAttribute(UITextAttributeTextColor, Value(color), UIControlStateSelected);
}

UIColorPtr KZSegmentedControl::normalTextShadowColor() const {
    return titleTextAttribute(UITextAttributeTextShadowColor, UIControlStateNormal).asObjectOf<UIColor>();
}

void KZSegmentedControl::setNormalTextShadowColor(const UIColorPtr& color) {
    setTitleTextAttribute(UITextAttributeTextShadowColor, Value(color), UIControlStateNormal);
}

void KZSegmentedControl::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    UISegmentedControl::touchesEnded(touches, event);
    // The base class goes first so that the index read here reflects this touch. There is no
    // comparison with the earlier selection, so touching the selected segment again is reported
    // too.
    if (auto listener = delegate()) listener->segmentedControlDidSelectSegmentAtIndex(*this, selectedSegmentIndex());
}

void KZSegmentedControl::setTitle(const std::string& title, std::size_t segment) {
    UISegmentedControl::setTitle(title, segment);
    // Goes over the labels again after a new title, unless the mode is truncation at the tail, for
    // which they are left alone.
    if (lineBreakMode_ != NSLineBreakByTruncatingTail) updateLabelsLineBreakMode(*this);
}

// Walks the whole view tree below the given view, because the labels sit inside the segments' own
// views and not directly in the control.
void KZSegmentedControl::updateLabelsLineBreakMode(UIView& view) {
    // A numeric comparison ranks "10.0" above "7.0"; comparing character by character would put it
    // below.
    const bool beforeSeven = NSStringCompareNumeric(UIDevice::currentDevice()->systemVersion(), "7.0") < 0;
    const auto children = view.subviews();
    for (const auto& child : children) {
        if (auto label = std::dynamic_pointer_cast<UILabel>(child)) {
            label->setLineBreakMode(NSLineBreakByTruncatingMiddle);
            label->setAdjustsFontSizeToFitWidth(adjustsFontSizeToFitWidth_);
            label->setMinimumFontSize(minimumFontSize_.value_or(0));
            const CGSize parent = view.bounds().size;
            // A parent without a size is skipped, as it would shrink the label to nothing.
            // Otherwise a label 120 wide in a parent of 90 becomes 90 wide and is centred at x 45,
            // keeping its vertical centre.
            if (beforeSeven && parent.width != 0 && parent.height != 0) {
                CGRect frame = label->frame();
                frame.size.width = std::min(frame.size.width, parent.width);
                label->setFrame(frame);
                label->setCenter(CGPointMake(parent.width / 2, label->center().y));
            }
        }
        updateLabelsLineBreakMode(*child);
    }
}

// A segment width of 0 means automatic: such segments share equally what the fixed ones leave.
// With a width of 320 and segments of 80, 0 and 0, each automatic one gets 120, so index 2 starts
// at 80 + 120 = 200.
CGRect KZSegmentedControl::frameForSegmentIndex(std::size_t index) const {
    const CGRect b = bounds();
    double fixed = 0;
    std::size_t automatic = 0;
    for (std::size_t i = 0; i < numberOfSegments(); ++i) {
        const double width = widthForSegmentAtIndex(i);
        if (width == 0) ++automatic;
        else fixed += width;
    }
    // With no automatic segment the share is 0, which also avoids dividing by zero.
    const double automaticWidth = automatic ? (b.size.width - fixed) / static_cast<double>(automatic) : 0;
    double x = 0;
    for (std::size_t i = 0; i < index && i < numberOfSegments(); ++i) {
        const double width = widthForSegmentAtIndex(i);
        x += width == 0 ? automaticWidth : width;
    }
    const double own = index < numberOfSegments() ? widthForSegmentAtIndex(index) : 0;
    // An index past the end gives a frame that starts after the last segment and has the automatic
    // width, which is 0 if all widths are fixed.
    return CGRectMake(x, b.origin.y, own == 0 ? automaticWidth : own, b.size.height);
}
