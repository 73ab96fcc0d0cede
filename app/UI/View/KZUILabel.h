#pragma once

#include <memory>
#include <string>

#include "app/UI/View/KZLayerProperties.h"
#include "platform/uikit/ui_label.h"

// A label in the app's fonts: every construction takes the font of its style at the current point size
// and shrinks it where the label asks for that (systems below 7.0); a style set later, as layouts do,
// is applied at once.
class KZUILabel : public KZLayerProperties<UILabel> {
public:
    KZUILabel();
    explicit KZUILabel(const CGRect& frame);
    explicit KZUILabel(const NSCoder& coder);

    const std::string& fontStyle() const { return fontStyle_; }
    // The style's font at the current point size.
    void setFontStyle(const std::string& style);
    // The text, then the font shrinking.
    void setText(const std::string& text) override;

private:
    void commonInit();

    std::string fontStyle_;
};

using KZUILabelPtr = std::shared_ptr<KZUILabel>;

// A label of the layouts: the text in the app's font at the size, the colour and alignment, on a clear
// background, added to the parent.
KZUILabelPtr KZUILabelInView(const UIViewPtr& parent, const CGRect& frame, const std::string& text, double size,
                             const UIColorPtr& color, NSTextAlignment alignment = NSTextAlignmentLeft);
