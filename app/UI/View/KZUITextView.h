#pragma once

#include <memory>
#include <string>

#include "platform/uikit/ui_text_view.h"

// A text view in the app's font: every construction takes the font of its style at the current point
// size. A style set later is only kept.
class KZUITextView : public UITextView {
public:
    KZUITextView();
    explicit KZUITextView(const CGRect& frame);
    explicit KZUITextView(const NSCoder& coder);

    const std::string& fontStyle() const { return fontStyle_; }
    void setFontStyle(const std::string& style) { fontStyle_ = style; }

private:
    void commonInit();

    std::string fontStyle_;
};

using KZUITextViewPtr = std::shared_ptr<KZUITextView>;
