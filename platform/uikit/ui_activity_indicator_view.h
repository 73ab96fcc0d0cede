#pragma once

#include <memory>

#include "platform/uikit/ui_view.h"

enum UIActivityIndicatorViewStyle : int {
    UIActivityIndicatorViewStyleWhiteLarge = 0,
    UIActivityIndicatorViewStyleWhite = 1,
    UIActivityIndicatorViewStyleGray = 2,
};

// The platform's spinning wheel: 37 points for the large style, 20 otherwise; hidden while stopped
// unless told otherwise. While animating it keeps an endless animation under the key "spin", so that
// the screen is drawn again as it turns.
class UIActivityIndicatorView : public UIView {
public:
    explicit UIActivityIndicatorView(UIActivityIndicatorViewStyle style = UIActivityIndicatorViewStyleWhite);
    explicit UIActivityIndicatorView(const CGRect& frame);

    UIActivityIndicatorViewStyle activityIndicatorViewStyle() const { return style_; }
    void setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle style) { style_ = style; }
    const UIColorPtr& color() const { return color_; }
    void setColor(UIColorPtr color) { color_ = std::move(color); }
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }

    CGSize sizeThatFits(const CGSize& size) const override;
    // Twelve spokes, brightest at the one the time points to; while animating the wheel turns a spoke
    // each twelfth of a second.
    void drawRect(const CGRect& rect) override;

private:
    UIActivityIndicatorViewStyle style_;
    UIColorPtr color_;
    bool hidesWhenStopped_ = true;
    bool animating_ = false;
};

using UIActivityIndicatorViewPtr = std::shared_ptr<UIActivityIndicatorView>;
