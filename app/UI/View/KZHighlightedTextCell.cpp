/*
 * Keeps one optional image per control state and applies the fitting text colour and image on each
 * call of setHighlighted.
 */
#include "app/UI/View/KZHighlightedTextCell.h"

#include "app/AppearanceManager/KZAppearanceManager.h"

void KZHighlightedTextCell::setImage(UIImagePtr image, UIControlState state) {
    // Null is erased, never stored, so an entry that is found holds an image.
    if (image) imagesForStates_[state] = std::move(image);
    else imagesForStates_.erase(state);
}

UIImagePtr KZHighlightedTextCell::imageForState(UIControlState state) const {
    auto it = imagesForStates_.find(state);
    return it == imagesForStates_.end() ? nullptr : it->second;
}

void KZHighlightedTextCell::setHighlighted(bool highlighted, bool animated) {
    UITableViewCell::setHighlighted(highlighted, animated);
    // Highlight wins over selection; when it ends on a selected cell, the selected look comes
    // back.
    const UIControlState state = highlighted ? UIControlStateHighlighted
                                 : isSelected() ? UIControlStateSelected
                                                : UIControlStateNormal;
    if (auto label = labelToHighlight()) label->setTextColor(KZAppearanceManager::tableCellTextColorForState(state));
    UIImagePtr image = imageForState(state);
    if (!image && state != UIControlStateNormal) image = imageForState(UIControlStateNormal);
    // Also set when null, so the picture of an earlier state doesn't stay behind.
    if (auto view = imageViewToHighlight()) view->setImage(image);
}
