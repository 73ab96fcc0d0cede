#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/UI/View/KZLayerProperties.h"
#include "platform/foundation/ns_coder.h"
#include "platform/uikit/ui_button.h"

// Where a button's title goes relative to its image, when not where the platform puts it.
enum KZUIButtonTitleLabelPosition : long {
    KZUIButtonTitleLabelPositionBeforeImage = 0,  // side by side, the title first
    KZUIButtonTitleLabelPositionBelowImage = 3,   // the image above the title
};

// A button in the app's fonts whose looks layouts set by name: a background colour per state, layer
// border and corners, insets of its background, resizable background images and two arrangements of
// title and image of its own.
class KZUIButton : public KZLayerProperties<UIButton> {
public:
    KZUIButton();
    explicit KZUIButton(const CGRect& frame);
    // Also reads "adjustsFontSizeToFitWidth" and "minimumFontSize".
    explicit KZUIButton(const NSCoder& coder);
    void encodeWithCoder(NSCoder& coder) const override;

    const std::string& fontStyle() const { return fontStyle_; }
    // The title's font in the style at its current size.
    void setFontStyle(const std::string& style);
    const std::optional<double>& iPadFontSize() const { return iPadFontSize_; }
    // On the tablet the title's font takes the size.
    void setIPadFontSize(std::optional<double> size);
    // None: the platform's arrangement.
    const std::optional<long>& titleLabelPosition() const { return titleLabelPosition_; }
    void setTitleLabelPosition(std::optional<long> position) { titleLabelPosition_ = position; setNeedsLayout(); }

    bool adjustsFontSizeToFitWidth() { return titleLabel()->adjustsFontSizeToFitWidth(); }
    void setAdjustsFontSizeToFitWidth(bool adjusts) { titleLabel()->setAdjustsFontSizeToFitWidth(adjusts); }
    double minimumFontSize() { return titleLabel()->minimumFontSize(); }
    void setMinimumFontSize(double size) { titleLabel()->setMinimumFontSize(size); }

    // Background colours by state; a state without its own takes the normal state's.
    using UIView::setBackgroundColor;
    void setBackgroundColor(const UIColorPtr& color, UIControlState state);
    UIColorPtr backgroundColorForState(UIControlState state) const;
    // The colour of the current state (highlighted, else selected, else normal or disabled) becomes the
    // view's background; without one the background stays.
    void updateBackgroundColor();
    UIColorPtr normalBackgroundColor() const { return backgroundColorForState(UIControlStateNormal); }
    void setNormalBackgroundColor(const UIColorPtr& color);
    UIColorPtr highlightedBackgroundColor() const { return backgroundColorForState(UIControlStateHighlighted); }
    void setHighlightedBackgroundColor(const UIColorPtr& color);
    UIColorPtr selectedBackgroundColor() const { return backgroundColorForState(UIControlStateSelected); }
    void setSelectedBackgroundColor(const UIColorPtr& color);
    UIColorPtr disabledBackgroundColor() const { return backgroundColorForState(UIControlStateDisabled); }
    void setDisabledBackgroundColor(const UIColorPtr& color);

    void setHighlighted(bool highlighted) override;
    void setSelected(bool selected) override;
    void setEnabled(bool enabled) override;

    const UIEdgeInsets& backgroundEdgeInsets() const { return backgroundEdgeInsets_; }
    void setBackgroundEdgeInsets(const UIEdgeInsets& insets) { backgroundEdgeInsets_ = insets; }
    std::string backgroundEdgeInsetsString() const { return NSStringFromUIEdgeInsets(backgroundEdgeInsets_); }
    void setBackgroundEdgeInsetsString(const std::string& text) { backgroundEdgeInsets_ = UIEdgeInsetsFromString(text); }
    const UIEdgeInsets& resizableBackgroundImageCapInsets() const { return resizableBackgroundImageCapInsets_; }
    void setResizableBackgroundImageCapInsets(const UIEdgeInsets& insets) { resizableBackgroundImageCapInsets_ = insets; }
    std::string resizableBackgroundImageCapInsetsString() const {
        return NSStringFromUIEdgeInsets(resizableBackgroundImageCapInsets_);
    }
    // Stores the insets, then makes the background images of the normal, highlighted, selected and
    // disabled states resizable with them.
    void setResizableBackgroundImageCapInsetsString(const std::string& text);

    // The bounds less the background insets.
    CGRect backgroundRectForBounds(const CGRect& bounds) const override;
    void layoutSubviews() override;
    CGSize sizeThatFits(const CGSize& size) const override;

private:
    void commonInitKZUIButton();
    // The sizes of the image view and the title label for the offered size, each with its insets.
    CGSize fittedImageSize(const CGSize& size) const;
    CGSize fittedTitleSize(const CGSize& size) const;

    std::map<UIControlState, UIColorPtr> stateBackgroundColors_;
    std::string fontStyle_;
    std::optional<double> iPadFontSize_;
    std::optional<long> titleLabelPosition_;
    UIEdgeInsets backgroundEdgeInsets_;
    UIEdgeInsets resizableBackgroundImageCapInsets_;
};

using KZUIButtonPtr = std::shared_ptr<KZUIButton>;
