#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/UI/View/KZUILabel.h"
#include "platform/foundation/ns_coder.h"
#include "platform/uikit/ui_geometry.h"
#include "platform/uikit/ui_view.h"

// The indicator a progress view holds.
using KZProgressViewStyle = unsigned;
inline constexpr KZProgressViewStyle KZProgressViewStyleBar = 0;                // the platform's progress bar
inline constexpr KZProgressViewStyle KZProgressViewStyleSpinner = 1;            // the app's spinner (any other value too)
inline constexpr KZProgressViewStyle KZProgressViewStyleActivityIndicator = 2;  // the platform's grey wheel

// A framed box holding an indicator and, optionally, a one-line message under it on a dark rounded
// background; it fades in and out, and the spinner style shows the progress as a percentage.
class KZProgressView : public UIView {
public:
    // A zero frame and the style's indicator; no fading.
    explicit KZProgressView(KZProgressViewStyle style);
    // The spinner style, with a zero frame whatever frame is given.
    explicit KZProgressView(const CGRect& frame);
    // The style under "progressViewStyle".
    explicit KZProgressView(const NSCoder& coder);
    void encodeWithCoder(NSCoder& coder) const override;

    KZProgressViewStyle progressViewStyle() const { return progressViewStyle_; }
    // Another style replaces the indicator.
    void setProgressViewStyle(KZProgressViewStyle style);
    const UIViewPtr& progressView() const { return progressView_; }
    // Made on first use.
    const KZUILabelPtr& messageView();

    std::string message() const { return messageView_ ? messageView_->text() : std::string(); }
    // A text shows the message and lays the box out again; an empty one hides it.
    void setMessage(const std::string& message);
    const UIEdgeInsets& messageEdgeInsets() const { return messageEdgeInsets_; }
    void setMessageEdgeInsets(const UIEdgeInsets& insets) { messageEdgeInsets_ = insets; setNeedsLayout(); }
    const UIEdgeInsets& progressEdgeInsets() const { return progressEdgeInsets_; }
    void setProgressEdgeInsets(const UIEdgeInsets& insets) { progressEdgeInsets_ = insets; setNeedsLayout(); }
    const UIEdgeInsets& contentEdgeInsets() const { return contentEdgeInsets_; }
    void setContentEdgeInsets(const UIEdgeInsets& insets) { contentEdgeInsets_ = insets; setNeedsLayout(); }
    // Seconds a fade from 0 to 1 takes; shorter changes take their share of it.
    double fadeDuration() const { return fadeDuration_; }
    void setFadeDuration(double seconds) { fadeDuration_ = seconds; }

    // The layer's border and corners; content is clipped to rounded corners.
    double borderWidth() const { return layer()->borderWidth(); }
    void setBorderWidth(double width) { layer()->setBorderWidth(width); setNeedsLayout(); }
    UIColorPtr borderColor() const { return UIColor::colorWithCGColor(layer()->borderColor()); }
    void setBorderColor(const UIColorPtr& color) { layer()->setBorderColor(color ? color->CGColor() : nullptr); }
    double borderRadius() const { return layer()->cornerRadius(); }
    void setBorderRadius(double radius);

    // The spinner and the activity indicator spin; the bar does not.
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const;
    // Spinner style: the percentage (rounded up) for 0 < progress <= 1, no text otherwise. A plain
    // platform bar takes the progress; the activity indicator ignores it.
    void setProgress(float progress, bool animated);
    // Fades the alpha to the target over its share of fadeDuration, then runs the completion; at the
    // target already, the completion runs on the next turn of the run loop.
    void fadeToAlpha(double alpha, std::function<void()> completion);
    // Only a change of state: hiding fades out, then stops the indicator and hides; showing unhides,
    // starts the indicator and fades in. Not animated: at once, the indicator following.
    void setHidden(bool hidden, bool animated);
    using UIView::setHidden;

    CGSize sizeThatFits(const CGSize& size) const override;
    void layoutSubviews() override;

private:
    void commonInit(KZProgressViewStyle style);
    void makeProgressView();

    KZProgressViewStyle progressViewStyle_ = KZProgressViewStyleSpinner;
    UIViewPtr progressView_;
    KZUILabelPtr messageView_;
    UIEdgeInsets messageEdgeInsets_{10, 10, 10, 10};
    UIEdgeInsets progressEdgeInsets_;
    UIEdgeInsets contentEdgeInsets_{10, 10, 10, 10};
    double fadeDuration_ = 0;
};

using KZProgressViewPtr = std::shared_ptr<KZProgressView>;
