#pragma once

#include <memory>
#include <string>

#include "platform/uikit/ui_font.h"
#include "platform/uikit/ui_text.h"
#include "platform/uikit/ui_view.h"

// A read-only text: one line by default (numberOfLines 0: any number), measured and drawn with Pango. A
// one-line label that adjusts its font size to fit its width draws a text too wide for it in the largest
// size down to minimumFontSize (0: its own size) that holds the whole text, and truncates by its line break
// mode only what is still too wide at the minimum. Labels take no touches by default.
class UILabel : public UIView {
public:
    UILabel();
    explicit UILabel(const CGRect& frame);
    explicit UILabel(const NSCoder& coder);

    const std::string& text() const { return text_; }
    virtual void setText(const std::string& text);
    const UIFontPtr& font() const { return font_; }
    // A null font restores the default (the system font at 17 points).
    virtual void setFont(UIFontPtr font);
    const UIColorPtr& textColor() const { return textColor_; }
    void setTextColor(UIColorPtr color) { redrawWith(textColor_, std::move(color)); }
    const UIColorPtr& highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(UIColorPtr color) { redrawWith(highlightedTextColor_, std::move(color)); }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted) { redrawWith(highlighted_, highlighted); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { redrawWith(enabled_, enabled); }
    NSTextAlignment textAlignment() const { return textAlignment_; }
    void setTextAlignment(NSTextAlignment alignment) { redrawWith(textAlignment_, alignment); }
    long numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(long lines) {
        redrawWith(numberOfLines_, lines < 0 ? 0 : lines);
        setNeedsLayout();
    }
    NSLineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(NSLineBreakMode mode) { redrawWith(lineBreakMode_, mode); }
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSizeToFitWidth_; }
    void setAdjustsFontSizeToFitWidth(bool adjusts) { redrawWith(adjustsFontSizeToFitWidth_, adjusts); }
    double minimumFontSize() const { return minimumFontSize_; }
    void setMinimumFontSize(double size) { redrawWith(minimumFontSize_, size); }
    // The font the text is drawn in at the label's width: the font, or the smaller one it fits in.
    UIFontPtr fittedFont() const;
    const UIColorPtr& shadowColor() const { return shadowColor_; }
    void setShadowColor(UIColorPtr color) { redrawWith(shadowColor_, std::move(color)); }
    const CGSize& shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(const CGSize& offset) { redrawWith(shadowOffset_, offset); }

    // One line: the whole text's width and one line's height. More lines: the text wrapped within the
    // offered width (any width when it is not positive). Rounded up to whole points; zero without text.
    CGSize sizeThatFits(const CGSize& size) const override;
    // Where the text lies within the bounds: its size for the lines allowed, centred vertically.
    virtual CGRect textRectForBounds(const CGRect& bounds, long numberOfLines) const;
    // Draws the text (its shadow first) within textRectForBounds, aligned across the bounds' width.
    void drawRect(const CGRect& rect) override;

protected:
    // The text's colour as the label's state shows it.
    UIColorPtr currentTextColor() const;
    // Draws the text in the rectangle, as drawRect does; attributed labels draw their runs.
    virtual void drawTextInRect(cairo_t* cr, const CGRect& rect, const CGColor& color) const;

private:
    void commonInit();
    template <class T>
    void redrawWith(T& field, T value) {
        if (field == value) return;
        field = std::move(value);
        setNeedsDisplay();
    }

    std::string text_;
    UIFontPtr font_;
    UIColorPtr textColor_ = UIColor::blackColor();
    UIColorPtr highlightedTextColor_;
    bool highlighted_ = false;
    bool enabled_ = true;
    NSTextAlignment textAlignment_ = NSTextAlignmentLeft;
    long numberOfLines_ = 1;
    NSLineBreakMode lineBreakMode_ = NSLineBreakByTruncatingTail;
    bool adjustsFontSizeToFitWidth_ = false;
    double minimumFontSize_ = 0;
    UIColorPtr shadowColor_;
    CGSize shadowOffset_{0, -1};
};

using UILabelPtr = std::shared_ptr<UILabel>;
