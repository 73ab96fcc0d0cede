/*
 * Each constructor ends in commonInit, which replaces the font with the style's default font at
 * the current point size.
 */
#include "app/UI/View/KZUITextView.h"

#include "app/UI/View/KZUIFontUtils.h"

KZUITextView::KZUITextView() { commonInit(); }

KZUITextView::KZUITextView(const CGRect& frame) : UITextView(frame) { commonInit(); }

KZUITextView::KZUITextView(const NSCoder& coder) : UITextView(coder) { commonInit(); }

void KZUITextView::commonInit() {
    setFont(KZUIFontUtils::defaultFontForStyle(fontStyle_, font()->pointSize()));
}
