#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/value.h"
#include "platform/uikit/ui_segmented_control.h"

class KZSegmentedControl;

// Told of every touch that ends on the control, whether or not the selection changed.
class KZSegmentedControlDelegate {
public:
    virtual ~KZSegmentedControlDelegate() = default;
    virtual void segmentedControlDidSelectSegmentAtIndex(KZSegmentedControl& control, long index) = 0;
};

// A segmented control in the app's font whose looks layouts set by name (text colours, background
// images, a plain divider colour); it keeps its labels truncating in the middle, and knows the frame of
// any segment (popovers point at segments).
class KZSegmentedControl : public UISegmentedControl {
public:
    KZSegmentedControl();
    explicit KZSegmentedControl(const std::vector<std::string>& items);
    explicit KZSegmentedControl(const CGRect& frame);
    explicit KZSegmentedControl(const NSCoder& coder);

    bool adjustsFontSizeToFitWidth() const { return adjustsFontSizeToFitWidth_; }
    void setAdjustsFontSizeToFitWidth(bool adjusts) { adjustsFontSizeToFitWidth_ = adjusts; }
    const std::optional<double>& minimumFontSize() const { return minimumFontSize_; }
    void setMinimumFontSize(std::optional<double> size) { minimumFontSize_ = size; }
    // 4 (truncating the tail) leaves the labels as the platform has them when titles change.
    int lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(int mode) { lineBreakMode_ = mode; }
    std::shared_ptr<KZSegmentedControlDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KZSegmentedControlDelegate> delegate) { delegate_ = std::move(delegate); }

    // The font of the normal state: the style's at normalFontSize.
    const std::string& normalFontStyle() const { return normalFontStyle_; }
    void setNormalFontStyle(const std::string& style);
    // The point size of the normal state's font; 10 without one.
    double normalFontSize() const;
    void setNormalFontSize(double size);
    // The divider between two normal segments becomes a 1 x 1 image of the colour.
    const UIColorPtr& normalDividerImageColor() const { return normalDividerImageColor_; }
    void setNormalDividerImageColor(const UIColorPtr& color);
    // Background images of the normal, highlighted and selected states, by name.
    const std::string& normalBackgroundImageName() const { return normalBackgroundImageName_; }
    void setNormalBackgroundImageName(const std::string& name);
    const std::string& highlightedBackgroundImageName() const { return highlightedBackgroundImageName_; }
    void setHighlightedBackgroundImageName(const std::string& name);
    const std::string& selectedBackgroundImageName() const { return selectedBackgroundImageName_; }
    void setSelectedBackgroundImageName(const std::string& name);

    // One title text attribute of a state.
    Value titleTextAttribute(const std::string& key, UIControlState state) const;
    void setTitleTextAttribute(const std::string& key, const Value& value, UIControlState state);
    UIColorPtr normalTextColor() const;
    void setNormalTextColor(const UIColorPtr& color);
    UIColorPtr highlightedTextColor() const;
    void setHighlightedTextColor(const UIColorPtr& color);
    UIColorPtr selectedTextColor() const;
    void setSelectedTextColor(const UIColorPtr& color);
    UIColorPtr normalTextShadowColor() const;
    void setNormalTextShadowColor(const UIColorPtr& color);

    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void setTitle(const std::string& title, std::size_t segment) override;
    // Every label in the view's tree, depth first: truncating in the middle, with the control's font
    // shrinking settings; below 7.0 also no wider than its superview and centred in it.
    void updateLabelsLineBreakMode(UIView& view);
    // Fixed segments keep their widths, automatic ones (width 0) share what is left.
    CGRect frameForSegmentIndex(std::size_t index) const;

private:
    void commonInit();
    void applyNormalFont(double size);
    void setBackgroundImageNamed(const std::string& name, UIControlState state);

    bool adjustsFontSizeToFitWidth_ = false;
    std::weak_ptr<KZSegmentedControlDelegate> delegate_;
    int lineBreakMode_ = 0;
    UIColorPtr normalDividerImageColor_;
    std::string normalFontStyle_;
    std::optional<double> minimumFontSize_;
    std::string normalBackgroundImageName_;
    std::string highlightedBackgroundImageName_;
    std::string selectedBackgroundImageName_;
};

using KZSegmentedControlPtr = std::shared_ptr<KZSegmentedControl>;
