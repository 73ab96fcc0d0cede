/*
 * Keeps a label's font in step with its style and text. Construction and setFontStyle fetch the
 * style's face at the current point size, while construction and setText also run the shrinking
 * step.
 */
#include "app/UI/View/KZUILabel.h"

#include "app/AppearanceManager/KZAppearanceManager.h"
#include "app/Categories/UILabel+KZ.h"
#include "app/UI/View/KZUIFontUtils.h"

KZUILabel::KZUILabel() { commonInit(); }

KZUILabel::KZUILabel(const CGRect& frame) : KZLayerProperties(frame) { commonInit(); }

KZUILabel::KZUILabel(const NSCoder& coder) : KZLayerProperties(coder) { commonInit(); }

void KZUILabel::commonInit() {
    setFont(KZUIFontUtils::defaultFontForStyle(fontStyle_, font()->pointSize()));
    adjustFontSizeToFitWidth(*this);
}

void KZUILabel::setFontStyle(const std::string& style) {
    // A size already reduced by shrinking is carried over, as only the face is chosen anew.
    fontStyle_ = style;
    setFont(KZUIFontUtils::defaultFontForStyle(fontStyle_, font()->pointSize()));
}

void KZUILabel::setText(const std::string& text) {
    UILabel::setText(text);
    adjustFontSizeToFitWidth(*this);
}

KZUILabelPtr KZUILabelInView(const UIViewPtr& parent, const CGRect& frame, const std::string& text, double size,
                             const UIColorPtr& color, NSTextAlignment alignment) {
    auto label = std::make_shared<KZUILabel>(frame);
    label->setText(text);
    // Set after the text, so the label ends at the given size whatever shrinking setText did.
    label->setFont(KZAppearanceManager::defaultFontWithSize(size));
    label->setTextColor(color);
    label->setTextAlignment(alignment);
    label->setBackgroundColor(UIColor::clearColor());
    // Without a parent the label is returned unattached.
    if (parent) parent->addSubview(label);
    return label;
}
