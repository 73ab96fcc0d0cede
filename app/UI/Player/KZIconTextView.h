#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/UI/View/KZUILabel.h"
#include "platform/uikit/ui_geometry.h"
#include "platform/uikit/ui_image_view.h"
#include "platform/uikit/ui_view.h"

// A short notice over the video: an image beside a line of text, centred in the space right of the image.
class KZIconTextView : public UIView {
public:
    explicit KZIconTextView(const CGRect& frame = CGRectZero);

    const std::string& text() const { return label_->text(); }
    // Sets the text and sizes the label to it where it stands.
    void setText(const std::string& text);
    const UIImagePtr& image() const { return imageView_->image(); }
    // Sizes the picture to the image at the origin.
    void setImage(UIImagePtr image);
    void setFontSize(double size);
    const UIEdgeInsets& contentEdgeInsets() const { return contentEdgeInsets_; }
    void setContentEdgeInsets(const UIEdgeInsets& insets) { contentEdgeInsets_ = insets; setNeedsLayout(); }
    // Fades: hiding over 0.5 s, showing over 0.25 s; the completion runs after (at once without a change).
    void setHiddenAnimated(bool hidden, bool animated, std::function<void()> completion);

    const KZUILabelPtr& label() const { return label_; }
    const UIImageViewPtr& imageView() const { return imageView_; }

    void layoutSubviews() override;
    CGSize sizeThatFits(const CGSize& size) const override;

private:
    double gap() const;

    UIImageViewPtr imageView_;
    KZUILabelPtr label_;
    UIEdgeInsets contentEdgeInsets_ = UIEdgeInsetsMake(5, 10, 5, 10);
};

using KZIconTextViewPtr = std::shared_ptr<KZIconTextView>;

// Fades a view as the player's overlays do: without animation the state is set and the completion runs;
// with animation and a change, hiding takes alpha to 0 over hideDuration and then hides, showing starts
// from alpha 0 and reaches 1 over 0.25 s; the completion runs at the end (at once without a change).
void KZFadeViewHidden(UIView& view, bool hidden, bool animated, double hideDuration, std::function<void()> completion);
