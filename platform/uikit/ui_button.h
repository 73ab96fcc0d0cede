#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/uikit/ui_control.h"
#include "platform/uikit/ui_geometry.h"
#include "platform/uikit/ui_image.h"
#include "platform/uikit/ui_image_view.h"
#include "platform/uikit/ui_label.h"

enum UIButtonType : int {
    UIButtonTypeCustom = 0,
    UIButtonTypeSystem = 1,
    UIButtonTypeDetailDisclosure = 2,
    UIButtonTypeInfoLight = 3,
    UIButtonTypeInfoDark = 4,
    UIButtonTypeContactAdd = 5,
};

// A button: a title, an image and a background image per control state (a state without its own
// takes the normal state's), shown by a title label, an image view and a background view.
//
// The platform's arrangement, in layoutSubviews: the background fills backgroundRectForBounds; the
// content rectangle is the bounds less contentEdgeInsets; within it the image and then the title sit
// side by side as one group, placed by the horizontal and vertical content alignment (centred by
// default), the title no wider than what the image leaves; each then moves in by its own edge insets.
class UIButton : public UIControl {
public:
    UIButton();
    explicit UIButton(const CGRect& frame);
    explicit UIButton(const NSCoder& coder);
    static std::shared_ptr<UIButton> buttonWithType(UIButtonType type);

    UIButtonType buttonType() const { return type_; }

    void setTitle(const std::string& title, UIControlState state);
    std::string titleForState(UIControlState state) const;
    void setTitleColor(UIColorPtr color, UIControlState state);
    UIColorPtr titleColorForState(UIControlState state) const;
    void setTitleShadowColor(UIColorPtr color, UIControlState state);
    UIColorPtr titleShadowColorForState(UIControlState state) const;
    void setImage(UIImagePtr image, UIControlState state);
    UIImagePtr imageForState(UIControlState state) const;
    void setBackgroundImage(UIImagePtr image, UIControlState state);
    UIImagePtr backgroundImageForState(UIControlState state) const;
    std::string currentTitle() const { return titleForState(state()); }
    UIColorPtr currentTitleColor() const { return titleColorForState(state()); }
    UIImagePtr currentImage() const { return imageForState(state()); }
    UIImagePtr currentBackgroundImage() const { return backgroundImageForState(state()); }

    // Made on first use.
    const UILabelPtr& titleLabel();
    const UIImageViewPtr& imageView();

    const UIEdgeInsets& contentEdgeInsets() const { return contentEdgeInsets_; }
    void setContentEdgeInsets(const UIEdgeInsets& insets) { contentEdgeInsets_ = insets; setNeedsLayout(); }
    const UIEdgeInsets& titleEdgeInsets() const { return titleEdgeInsets_; }
    void setTitleEdgeInsets(const UIEdgeInsets& insets) { titleEdgeInsets_ = insets; setNeedsLayout(); }
    const UIEdgeInsets& imageEdgeInsets() const { return imageEdgeInsets_; }
    void setImageEdgeInsets(const UIEdgeInsets& insets) { imageEdgeInsets_ = insets; setNeedsLayout(); }
    bool adjustsImageWhenHighlighted() const { return adjustsImageWhenHighlighted_; }
    void setAdjustsImageWhenHighlighted(bool adjusts) { adjustsImageWhenHighlighted_ = adjusts; }
    bool showsTouchWhenHighlighted() const { return showsTouchWhenHighlighted_; }
    void setShowsTouchWhenHighlighted(bool shows) { showsTouchWhenHighlighted_ = shows; }

    virtual CGRect backgroundRectForBounds(const CGRect& bounds) const { return bounds; }
    virtual CGRect contentRectForBounds(const CGRect& bounds) const;
    virtual CGRect titleRectForContentRect(const CGRect& contentRect) const;
    virtual CGRect imageRectForContentRect(const CGRect& contentRect) const;

    void layoutSubviews() override;
    // The image and the title side by side plus the content insets.
    CGSize sizeThatFits(const CGSize& size) const override;
    void stateDidChange() override;

private:
    void commonInit();
    void updateContent();
    // The group's width and the fitted title's size within the content rectangle.
    CGSize imageSize() const;
    CGSize titleSizeWithin(const CGRect& contentRect) const;
    double groupStartX(const CGRect& contentRect, double width) const;
    double placeY(const CGRect& contentRect, double height) const;

    UIButtonType type_ = UIButtonTypeCustom;
    std::map<UIControlState, std::string> titles_;
    std::map<UIControlState, UIColorPtr> titleColors_;
    std::map<UIControlState, UIColorPtr> titleShadowColors_;
    std::map<UIControlState, UIImagePtr> images_;
    std::map<UIControlState, UIImagePtr> backgroundImages_;
    UILabelPtr titleLabel_;
    UIImageViewPtr imageView_;
    UIImageViewPtr backgroundView_;
    UIEdgeInsets contentEdgeInsets_;
    UIEdgeInsets titleEdgeInsets_;
    UIEdgeInsets imageEdgeInsets_;
    bool adjustsImageWhenHighlighted_ = true;
    bool showsTouchWhenHighlighted_ = false;
};

using UIButtonPtr = std::shared_ptr<UIButton>;
