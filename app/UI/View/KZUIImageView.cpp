/*
 * Parses and stores the insets, then replaces the shown image with a resizable one; without an
 * image only the insets change.
 */
#include "app/UI/View/KZUIImageView.h"

void KZUIImageView::setResizableImageCapInsetsString(const std::string& text) {
    resizableImageCapInsets_ = UIEdgeInsetsFromString(text);
    if (const UIImagePtr current = image()) UIImageView::setImage(current->resizableImageWithCapInsets(resizableImageCapInsets_));
}
