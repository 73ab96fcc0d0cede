/*
 * Gives a platform button the app's fonts, a background colour per control state and two
 * arrangements of title and image. Construction and the font setters take the title label's font
 * from KZUIFontUtils. The state setters and the named colour setters end in updateBackgroundColor,
 * which looks the colour up in the map and paints the view. Layout and measuring both branch on
 * the optional title position: layoutSubviews places the two views after the platform has, and
 * sizeThatFits reports the size for the same arrangement, so a new position needs a branch in
 * both.
 */
#include "app/UI/View/KZUIButton.h"

#include <algorithm>
#include <limits>

#include "app/UI/View/KZUIFontUtils.h"
#include "platform/uikit/ui_device.h"

namespace {
// Both keys are shared by the decoding constructor and encodeWithCoder; renaming one leaves values
// archived under the old name unread.
constexpr const char* kAdjustsFontSizeKey = "adjustsFontSizeToFitWidth";
constexpr const char* kMinimumFontSizeKey = "minimumFontSize";
}  // namespace

KZUIButton::KZUIButton() { commonInitKZUIButton(); }

KZUIButton::KZUIButton(const CGRect& frame) : KZLayerProperties(frame) { commonInitKZUIButton(); }

KZUIButton::KZUIButton(const NSCoder& coder) : KZLayerProperties(coder) {
    commonInitKZUIButton();
    setAdjustsFontSizeToFitWidth(coder.decodeBoolForKey(kAdjustsFontSizeKey));
    setMinimumFontSize(coder.decodeFloatForKey(kMinimumFontSizeKey));
}

void KZUIButton::encodeWithCoder(NSCoder& coder) const {
    UIButton::encodeWithCoder(coder);
    auto& self = const_cast<KZUIButton&>(*this);  // the title label is made on first use
    // Only these two settings are added to what UIButton writes; the style, state colours, title
    // position and insets are not archived here.
    coder.encodeBool(self.adjustsFontSizeToFitWidth(), kAdjustsFontSizeKey);
    coder.encodeFloat(static_cast<float>(self.minimumFontSize()), kMinimumFontSizeKey);
}

// Runs in every constructor while the style is still empty, so a new button starts in the regular
// face at the point size its title label already has.
void KZUIButton::commonInitKZUIButton() {
    const UILabelPtr& label = titleLabel();
    label->setFont(KZUIFontUtils::defaultFontForStyle(fontStyle_, label->font()->pointSize()));
}

// The current point size is kept, so a size applied by setIPadFontSize survives a later change of
// style.
void KZUIButton::setFontStyle(const std::string& style) {
    fontStyle_ = style;
    const UILabelPtr& label = titleLabel();
    label->setFont(KZUIFontUtils::defaultFontForStyle(fontStyle_, label->font()->pointSize()));
}

void KZUIButton::setIPadFontSize(std::optional<double> size) {
    iPadFontSize_ = size;
    // The value is stored on every device, but the font changes only on the tablet and only for a
    // given size; clearing the size leaves the font as it is.
    if (size && UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad)
        titleLabel()->setFont(KZUIFontUtils::defaultFontForStyle(fontStyle_, *size));
}

void KZUIButton::setBackgroundColor(const UIColorPtr& color, UIControlState state) {
    // A null colour removes the entry, which brings back the fallback to the normal colour. Only
    // the map changes here; repainting is left to the caller.
    if (color) stateBackgroundColors_[state] = color;
    else stateBackgroundColors_.erase(state);
}

UIColorPtr KZUIButton::backgroundColorForState(UIControlState state) const {
    if (auto it = stateBackgroundColors_.find(state); it != stateBackgroundColors_.end()) return it->second;
    // The normal state has nothing to fall back to. With only red stored, for the normal state, a
    // query for the disabled state passes this line and returns red.
    if (state == UIControlStateNormal) return nullptr;
    auto normal = stateBackgroundColors_.find(UIControlStateNormal);
    return normal == stateBackgroundColors_.end() ? nullptr : normal->second;
}

void KZUIButton::updateBackgroundColor() {
    // The order of the tests is the precedence: a button both highlighted and selected shows the
    // highlighted colour, and the disabled colour appears only when neither flag is set.
    const UIControlState state = isHighlighted() ? UIControlStateHighlighted
                                 : isSelected()  ? UIControlStateSelected
                                 : isEnabled()   ? UIControlStateNormal
                                                 : UIControlStateDisabled;
    if (UIColorPtr color = backgroundColorForState(state)) setBackgroundColor(color);
}

void KZUIButton::setNormalBackgroundColor(const UIColorPtr& color) {
    setBackgroundColor(color, UIControlStateNormal);
    updateBackgroundColor();
}

void KZUIButton::setHighlightedBackgroundColor(const UIColorPtr& color) {
    setBackgroundColor(color, UIControlStateHighlighted);
    updateBackgroundColor();
}

void KZUIButton::setSelectedBackgroundColor(const UIColorPtr& color) {
    setBackgroundColor(color, UIControlStateSelected);
    updateBackgroundColor();
}

void KZUIButton::setDisabledBackgroundColor(const UIColorPtr& color) {
    setBackgroundColor(color, UIControlStateDisabled);
    updateBackgroundColor();
}

void KZUIButton::setHighlighted(bool highlighted) {
    // The base class goes first because updateBackgroundColor reads the flag back; the other way
    // round it would paint the state being left. The two setters below follow the same order.
    UIButton::setHighlighted(highlighted);
    updateBackgroundColor();
}

void KZUIButton::setSelected(bool selected) {
    UIButton::setSelected(selected);
    updateBackgroundColor();
}

void KZUIButton::setEnabled(bool enabled) {
    UIButton::setEnabled(enabled);
    updateBackgroundColor();
}

void KZUIButton::setResizableBackgroundImageCapInsetsString(const std::string& text) {
    // Stored before the loop, which applies the stored insets. A background image set afterwards
    // is not converted until this is called again.
    resizableBackgroundImageCapInsets_ = UIEdgeInsetsFromString(text);
    for (UIControlState state : {UIControlStateNormal, UIControlStateHighlighted, UIControlStateSelected,
                                 UIControlStateDisabled}) {
        if (UIImagePtr image = backgroundImageForState(state))
            setBackgroundImage(image->resizableImageWithCapInsets(resizableBackgroundImageCapInsets_), state);
    }
}

CGRect KZUIButton::backgroundRectForBounds(const CGRect& bounds) const {
    return UIEdgeInsetsInsetRect(bounds, backgroundEdgeInsets_);
}

void KZUIButton::layoutSubviews() {
    // The platform's pass comes first so that the frames set below win; the image size used here
    // is the one its view has after that pass.
    UIButton::layoutSubviews();
    if (!titleLabelPosition_) return;
    const UILabelPtr& label = titleLabel();
    const UIImageViewPtr& image = imageView();
    const UIEdgeInsets& ti = titleEdgeInsets();
    const UIEdgeInsets& ii = imageEdgeInsets();
    const CGRect r = UIEdgeInsetsInsetRect(bounds(), contentEdgeInsets());

    // The height is left open, so a title that wraps is measured at its full height for the
    // content width.
    CGSize title = label->sizeThatFits(CGSize{r.size.width, std::numeric_limits<double>::max()});
    title.width = std::min(title.width, r.size.width);
    double tw = title.width - ti.left - ti.right;
    const double th = title.height - ti.top - ti.bottom;
    const double iw = image->frame().size.width - ii.left - ii.right;
    const double ih = image->frame().size.height - ii.top - ii.bottom;

    // These starting values stand for any position without a branch below: both views then sit at
    // their own insets from the corner, and the content insets play no part.
    double ix = ii.left, iy = ii.top, tx = ti.left, ty = ti.top;
    if (*titleLabelPosition_ == KZUIButtonTitleLabelPositionBelowImage) {
        ix = r.origin.x + (r.size.width - iw) / 2 + ii.left;
        // Image and title are centred vertically as one block. In a content area 80 high, a
        // 20-point image and a title of height h start at (80 - (20 + h)) / 2.
        iy = r.origin.y + (r.size.height - (ih + th)) / 2 + ii.top;
        tx = r.origin.x + (r.size.width - tw) / 2 + ti.left;
        ty = iy + ih + ti.top;
    } else if (*titleLabelPosition_ == KZUIButtonTitleLabelPositionBeforeImage) {
        double pair = iw + tw;
        // When the pair is too wide the title gives way and the image keeps its width. With 100
        // points and a 20-point image the title gets 80, the pair starts at 0 and the image at 80.
        if (pair > r.size.width) {
            tw = r.size.width - iw;
            pair = r.size.width;
        }
        tx = r.origin.x + (r.size.width - pair) / 2 + ti.left;
        ty = r.origin.y + (r.size.height - th) / 2 + ti.top;
        ix = tx + tw + ii.left;
        iy = r.origin.y + (r.size.height - ih) / 2 + ii.top;
    }
    image->setFrame(CGRectMake(ix, iy, iw, ih));
    // Rounding outwards to whole points keeps the label from being smaller than its text; the
    // image frame stays fractional.
    label->setFrame(CGRectIntegral(CGRectMake(tx, ty, tw, th)));
}

CGSize KZUIButton::fittedImageSize(const CGSize& size) const {
    auto& self = const_cast<KZUIButton&>(*this);  // the image view is made on first use
    const CGSize fitted = self.imageView()->sizeThatFits(size);
    const UIEdgeInsets& ii = imageEdgeInsets();
    return CGSize{fitted.width + ii.left + ii.right, fitted.height + ii.top + ii.bottom};
}

CGSize KZUIButton::fittedTitleSize(const CGSize& size) const {
    auto& self = const_cast<KZUIButton&>(*this);  // the title label is made on first use
    const CGSize fitted = self.titleLabel()->sizeThatFits(size);
    const UIEdgeInsets& ti = titleEdgeInsets();
    return CGSize{fitted.width + ti.left + ti.right, fitted.height + ti.top + ti.bottom};
}

CGSize KZUIButton::sizeThatFits(const CGSize& size) const {
    const CGSize platform = UIButton::sizeThatFits(size);
    if (!titleLabelPosition_) return platform;
    const CGSize image = fittedImageSize(size);
    const CGSize title = fittedTitleSize(size);
    const UIEdgeInsets& ci = contentEdgeInsets();
    // Stacked views need the wider width and the sum of the heights; side by side, below, it is
    // the reverse.
    if (*titleLabelPosition_ == KZUIButtonTitleLabelPositionBelowImage)
        return CGSize{ci.left + ci.right + std::max(image.width, title.width),
                      title.height + image.height + ci.top + ci.bottom};
    if (*titleLabelPosition_ == KZUIButtonTitleLabelPositionBeforeImage)
        return CGSize{title.width + image.width + ci.left + ci.right, std::max(title.height, image.height) + ci.top + ci.bottom};
    // A position that is neither of the two measures as the platform does.
    return platform;
}
