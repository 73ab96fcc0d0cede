#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>

#include "platform/uikit/ui_image.h"
#include "platform/uikit/ui_view.h"

// A view that shows an image (its highlighted image while highlighted). Who wants to know when the
// image changes observes it: observers get every new image put in, in the order they were added.
// Image views take no touches by default.
class UIImageView : public UIView {
public:
    using ImageObserver = std::function<void(const UIImagePtr& image)>;

    UIImageView();
    explicit UIImageView(const CGRect& frame);
    // Sized to the image.
    explicit UIImageView(UIImagePtr image);
    explicit UIImageView(const NSCoder& coder);

    const UIImagePtr& image() const { return image_; }
    virtual void setImage(UIImagePtr image);
    const UIImagePtr& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(UIImagePtr image) {
        highlightedImage_ = std::move(image);
        setNeedsDisplay();
    }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted) {
        highlighted_ = highlighted;
        setNeedsDisplay();
    }
    // The image shown now.
    UIImagePtr displayedImage() const { return highlighted_ && highlightedImage_ ? highlightedImage_ : image_; }

    // Returns a token for removeImageObserver.
    std::size_t addImageObserver(ImageObserver observer);
    void removeImageObserver(std::size_t token);

    // The image's size; zero without one.
    CGSize sizeThatFits(const CGSize& size) const override;
    // Draws the displayed image placed by the content mode.
    void drawRect(const CGRect& rect) override;

private:
    UIImagePtr image_;
    UIImagePtr highlightedImage_;
    bool highlighted_ = false;
    std::size_t lastObserver_ = 0;
    std::map<std::size_t, ImageObserver> observers_;
};

using UIImageViewPtr = std::shared_ptr<UIImageView>;
