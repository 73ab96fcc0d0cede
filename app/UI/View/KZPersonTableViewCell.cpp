/*
 * Builds the row for a person and switches the name between its normal colour and the
 * selected-text colour. personCell creates the subviews, records the label's colour as normal and
 * clears the row; reuse clears it again through reset. A cell made by the constructor alone has no
 * label or picture, so the methods check for them.
 */
#include "app/UI/View/KZPersonTableViewCell.h"

#include <utility>

#include "app/AppearanceManager/KZAppearanceManager.h"

std::shared_ptr<KZPersonTableViewCell> KZPersonTableViewCell::personCell() {
    auto cell = std::make_shared<KZPersonTableViewCell>();
    cell->setFrame(CGRectMake(0, 0, 320, 44));
    cell->photoMediaItemArtworkView = std::make_shared<KZArtworkView>(CGRectMake(8, 4, 36, 36));
    cell->photoMediaItemArtworkView->setContentMode(UIViewContentModeScaleAspectFill);
    cell->photoMediaItemArtworkView->setClipsToBounds(true);
    cell->contentView()->addSubview(cell->photoMediaItemArtworkView);
    cell->nameLabel = std::make_shared<UILabel>(CGRectMake(54, 0, 258, 44));
    cell->nameLabel->setFont(KZAppearanceManager::defaultFontWithSize(16));
    cell->nameLabel->setTextColor(UIColor::darkGrayColor());
    cell->nameLabel->setBackgroundColor(UIColor::clearColor());
    cell->nameLabel->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    cell->contentView()->addSubview(cell->nameLabel);
    // Must be read before reset, which paints the label with this colour.
    cell->normalColor_ = cell->nameLabel->textColor();
    cell->reset();
    return cell;
}

KZPersonTableViewCell::KZPersonTableViewCell() : UITableViewCell(UITableViewCellStyleDefault, KZPersonTableViewCellReuseIdentifier) {}

void KZPersonTableViewCell::reset() {
    if (nameLabel) {
        nameLabel->setText("");
        nameLabel->setTextColor(normalColor_);
    }
    if (photoMediaItemArtworkView) photoMediaItemArtworkView->setImage(nullptr);
}

void KZPersonTableViewCell::prepareForReuse() {
    UITableViewCell::prepareForReuse();
    reset();
}

void KZPersonTableViewCell::setHighlighted(bool highlighted, bool animated) {
    UITableViewCell::setHighlighted(highlighted, animated);
    if (!nameLabel) return;
    if (highlighted) {
        // Remembers the colour being covered, which may be the normal or the selected one, so that
        // ending the highlight brings back that very colour.
        highlightedOverColor_ = nameLabel->textColor();
        nameLabel->setTextColor(KZAppearanceManager::selectedTextColor());
    } else if (highlightedOverColor_) {
        // Emptied as it is used, so a second un-highlight, or one with no highlight before it,
        // leaves the label's colour alone.
        nameLabel->setTextColor(std::exchange(highlightedOverColor_, nullptr));
    }
}

void KZPersonTableViewCell::setSelected(bool selected, bool animated) {
    UITableViewCell::setSelected(selected, animated);
    if (nameLabel) nameLabel->setTextColor(selected ? KZAppearanceManager::selectedTextColor() : normalColor_);
}
