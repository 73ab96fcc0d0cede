#pragma once

#include <memory>
#include <string>

#include "app/UI/View/KZLayerProperties.h"
#include "platform/uikit/ui_geometry.h"
#include "platform/uikit/ui_image_view.h"

// An image view whose layout may make its image resizable by giving the cap insets as text.
class KZUIImageView : public KZLayerProperties<UIImageView> {
public:
    using KZLayerProperties::KZLayerProperties;

    const UIEdgeInsets& resizableImageCapInsets() const { return resizableImageCapInsets_; }
    // Stores the insets only.
    void setResizableImageCapInsets(const UIEdgeInsets& insets) { resizableImageCapInsets_ = insets; }
    std::string resizableImageCapInsetsString() const { return NSStringFromUIEdgeInsets(resizableImageCapInsets_); }
    // Stores the insets of the text and shows the current image resizable with them.
    void setResizableImageCapInsetsString(const std::string& text);

private:
    UIEdgeInsets resizableImageCapInsets_;
};

using KZUIImageViewPtr = std::shared_ptr<KZUIImageView>;
