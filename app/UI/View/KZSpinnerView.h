#pragma once

#include <memory>
#include <string>

#include "app/UI/View/KZUILabel.h"
#include "platform/uikit/ui_image_view.h"
#include "platform/uikit/ui_view.h"

// The key of the spinner's turning animation on its image view's layer.
inline const char* const KZSpinnerRotationAnimationKey = "RotationAnimationKey";

enum KZSpinnerViewStyle : int { KZSpinnerViewStyleDefault = 0, KZSpinnerViewStyleWhite = 1 };

// The app's spinning image with an optional line of text under it, fading in and out. Made from the
// layout "KZSpinnerView", which holds its image view and its text line.
class KZSpinnerView : public UIView {
public:
    using UIView::UIView;
    // Stops the spinning.
    ~KZSpinnerView() override;

    static std::shared_ptr<KZSpinnerView> spinnerView() { return spinnerViewWithStyle(KZSpinnerViewStyleDefault); }
    // Shows in 1.0 s, hides in 0.5 s; null when the layout cannot be loaded.
    static std::shared_ptr<KZSpinnerView> spinnerViewWithStyle(int style);

    // The layout's outlets.
    const UIImageViewPtr& spinnerImageView() const { return spinnerImageView_; }
    void setSpinnerImageView(UIImageViewPtr view) { spinnerImageView_ = std::move(view); }
    const UILabelPtr& lblCore() const { return lblCore_; }
    void setLblCore(UILabelPtr label) { lblCore_ = std::move(label); }

    int style() const { return style_; }
    // 1: the white image "loading_spinner_white"; any other: "loading_spinner".
    void setStyle(int style);
    const std::string& textLabel() const { return textLabel_; }
    // A text is shown under the spinner; an empty one hides the line.
    void setTextLabel(const std::string& text);
    double showAnimationDuration() const { return showAnimationDuration_; }
    void setShowAnimationDuration(double seconds) { showAnimationDuration_ = seconds; }
    double hideAnimationDuration() const { return hideAnimationDuration_; }
    void setHideAnimationDuration(double seconds) { hideAnimationDuration_ = seconds; }
    bool isHiding() const { return isHiding_; }

    // Hidden, or fading out.
    bool isHidden() const override;
    // Fading out, the spinner is hidden and stops when the fade has finished; a show during the fade
    // cancels it (the spinner keeps spinning). Not animated: the plain hidden state.
    void setHidden(bool hidden, bool animated);
    using UIView::setHidden;

    void startSpinAnimation();
    void stopSpinAnimation();
    bool isAnimating() const;

private:
    bool isHiding_ = false;
    UIImageViewPtr spinnerImageView_;
    UILabelPtr lblCore_;
    int style_ = KZSpinnerViewStyleDefault;
    std::string textLabel_;
    double showAnimationDuration_ = 0;
    double hideAnimationDuration_ = 0;
};

using KZSpinnerViewPtr = std::shared_ptr<KZSpinnerView>;
