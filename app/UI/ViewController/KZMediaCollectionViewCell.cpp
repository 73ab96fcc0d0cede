/*
 * Redraws a grid cell's selection mark, veil and highlight overlay when its state changes, and
 * lets a button report its own state changes. Both the selected flag and the allowed flag feed
 * updateSelectedImageView, which works out the image and colour from the two together, so their
 * setters can run in either order. awakeFromNib has to store the veil colour before it calls
 * resetSubviews, because the redraws start from that stored colour.
 */
#include "app/UI/ViewController/KZMediaCollectionViewCell.h"

#include "platform/uikit/ui_image.h"

void KZStateObservedButton::setHighlighted(bool highlighted) {
    // The old state is read before the base setter overwrites it, so setting the same value twice
    // notifies the observer once.
    const bool changed = highlighted != isHighlighted();
    UIButton::setHighlighted(highlighted);
    if (changed && observer_) observer_(*this);
}

void KZStateObservedButton::setSelected(bool selected) {
    const bool changed = selected != isSelected();
    UIButton::setSelected(selected);
    if (changed && observer_) observer_(*this);
}

void KZMediaCollectionViewCell::awakeFromNib() {
    if (selectedImageView_) defaultSelectedImageViewBackgroundColor_ = selectedImageView_->backgroundColor();
    resetSubviews();
}

void KZMediaCollectionViewCell::setAllowsSelection(bool allows) {
    allowsSelection_ = allows;
    updateSelectedImageView();
}

void KZMediaCollectionViewCell::setSelected(bool selected) {
    UICollectionViewCell::setSelected(selected);
    updateSelectedImageView();
}

void KZMediaCollectionViewCell::setHighlighted(bool highlighted) {
    UICollectionViewCell::setHighlighted(highlighted);
    if (highlightedImageView_) highlightedImageView_->setHidden(!highlighted);
}

void KZMediaCollectionViewCell::updateSelectedImageView() {
    if (!selectedImageView_) return;
    const auto& color = defaultSelectedImageViewBackgroundColor_ ? defaultSelectedImageViewBackgroundColor_ : UIColor::clearColor();
    if (allowsSelection_) {
        selectedImageView_->setImage(UIImage::imageNamed(isSelected() ? "icon-select-select" : "icon-select-normal"));
        selectedImageView_->setBackgroundColor(isSelected() ? color->colorWithAlphaComponent(0.6) : color);
    } else {
        selectedImageView_->setImage(nullptr);
        // A subclass that brings its own "not allowed" view gets a clear background here, so the
        // grey veil does not cover the cell as well.
        selectedImageView_->setBackgroundColor(providesSelectionNotAllowedView()
                                                   ? UIColor::clearColor()
                                                   : UIColor::lightGrayColor()->colorWithAlphaComponent(0.6));
    }
}

void KZMediaCollectionViewCell::resetSubviews() {
    if (selectedImageView_) {
        // updateSelectedImageView sets the image and colour but not the visibility, so the mark
        // stays hidden after a reset until other code shows it.
        selectedImageView_->setHidden(true);
        selectedImageView_->setAlpha(1);
        selectedImageView_->setBackgroundColor(defaultSelectedImageViewBackgroundColor_);
    }
    if (highlightedImageView_) highlightedImageView_->setHidden(!isHighlighted());
    allowsSelection_ = true;
    updateSelectedImageView();
}
