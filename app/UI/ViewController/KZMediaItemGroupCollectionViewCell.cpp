/*
 * Shows a media group in a grid cell, with a list row and a tile built on a common base. setGroup
 * stores the group weakly, hands it to the progress view and runs updateContent, which asks the
 * virtual representativeMediaItemArtworkViews how many pictures to fill. The list row then fits
 * its title, while the tile supplies more picture views and colors its status strip by button
 * state. resetSubviews clears the group and the tap blocks before the cell is used again.
 */
#include "app/UI/ViewController/KZMediaItemGroupCollectionViewCell.h"

#include <algorithm>

#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/UI/ViewController/KZMediaEntityUIUtils.h"

void KZMediaItemGroupCollectionViewCell::setGroup(const KZMediaItemGroupPtr& group) {
    // The expired test lets a null through when the old group has died, so the progress view is
    // updated as well. Setting the same live group again refreshes nothing.
    if (group == this->group() && !group_.expired()) return;
    group_ = group;
    if (progressView) progressView->setGroup(group);
    updateContent();
}

void KZMediaItemGroupCollectionViewCell::updateContent() {
    auto shown = group();
    if (!shown) return;
    const auto views = representativeMediaItemArtworkViews();
    // Asks for as many items as there are picture views, and copes with fewer. A tile with three
    // views and a group giving two items shows the placeholder in the third.
    const auto items = shown->representativeItems(views.size());
    const auto placeholder = UIImage::imageNamed("tile-empty-video-clear");
    for (std::size_t i = 0; i < views.size(); ++i) {
        // A missing view still uses up its index, so its item is skipped and not moved to the next
        // view.
        if (!views[i]) continue;
        auto artwork = i < items.size() ? items[i]->valueForProperty(KZMediaItemPropertyArtwork).asObjectOf<KZArtwork>() : nullptr;
        if (artwork) {
            // Set on the artwork before the view gets it, so that the placeholder is already in
            // place when updateArtwork runs.
            artwork->setPlaceholderImage(placeholder);
            views[i]->updateArtwork(artwork, views[i]->bounds().size);
        } else {
            views[i]->setImage(placeholder);
        }
    }
    if (titleLabel) titleLabel->setText(shown->name().value_or(""));
    if (mediaItemCountLabel) mediaItemCountLabel->setText(KZMediaItemGroupUIUtils::itemCountStringForGroup(shown));
    if (groupTypeImageView) groupTypeImageView->setImage(KZMediaItemGroupUIUtils::groupTypeImageForMediaItemGroup(shown));
}

void KZMediaItemGroupCollectionViewCell::resetSubviews() {
    KZMediaCollectionViewCell::resetSubviews();
    // Running animations are removed first, so they do not play on while the bar is hidden and set
    // back to 0.
    if (progressView) {
        progressView->layer()->removeAllAnimations();
        progressView->setHidden(true);
        progressView->setProgress(0);
        progressView->setGroup(nullptr);
        progressView->setDisplayOptions(0);
    }
    if (mediaItemArtworkView) mediaItemArtworkView->setImage(nullptr);
    if (groupTypeImageView) groupTypeImageView->setImage(nullptr);
    // Forgetting the group makes the next setGroup run in full, even for the same group.
    group_.reset();
}

void KZMediaItemGroupListCollectionViewCell::awakeFromNib() {
    KZMediaItemGroupCollectionViewCell::awakeFromNib();
    if (mediaDetailsButton) {
        // The button drives the cell's highlight picture, shown while the button is pressed or
        // selected. The picture is looked up at each change, so it may be missing. The observer
        // captures this and is valid only while the cell lives.
        mediaDetailsButton->setStateObserver([this](KZStateObservedButton& button) {
            if (highlightedImageView()) highlightedImageView()->setHidden(!(button.isHighlighted() || button.isSelected()));
        });
    }
}

void KZMediaItemGroupListCollectionViewCell::updateContent() {
    KZMediaItemGroupCollectionViewCell::updateContent();
    // Comes after the base pass, since the height depends on the title just set.
    repositionTitle();
}

// Keeps the position and width and changes only the height; the very large height offered lets the
// text wrap as far as the label allows.
void KZMediaItemGroupListCollectionViewCell::repositionTitle() {
    if (!titleLabel) return;
    CGRect frame = titleLabel->frame();
    frame.size.height = titleLabel->sizeThatFits(CGSizeMake(frame.size.width, 1e6)).height;
    titleLabel->setFrame(frame);
}

void KZMediaItemGroupListCollectionViewCell::resetSubviews() {
    KZMediaItemGroupCollectionViewCell::resetSubviews();
    // Dropped so that a tap on the reused row cannot run the previous group's action.
    mediaDetailsButtonTouchUpInsideBlock = nullptr;
}

std::vector<UIViewPtr> KZMediaItemGroupListCollectionViewCell::userInteractiveViews() const {
    auto views = KZMediaItemGroupCollectionViewCell::userInteractiveViews();
    if (isVisibleAndEnabled(mediaDetailsButton)) views.push_back(mediaDetailsButton);
    return views;
}

void KZMediaItemGroupListCollectionViewCell::touchedMediaDetailsButton(const UIButtonPtr& sender) {
    if (mediaDetailsButtonTouchUpInsideBlock) mediaDetailsButtonTouchUpInsideBlock(sender);
}

// In the button's own coordinates: the picture's size, 5 points from the right edge and at the
// top. A button 50 wide with a 20 by 20 image gives x 25, y 0. Without an image the rectangle has
// no size, and without a button it is CGRectZero.
CGRect KZMediaItemGroupListCollectionViewCell::mediaActionsButtonImageRect() const {
    if (!mediaDetailsButton) return CGRectZero;
    auto image = mediaDetailsButton->imageForState(UIControlStateNormal);
    const CGSize size = image ? image->size() : CGSizeZero;
    return CGRectMake(mediaDetailsButton->bounds().size.width - size.width - 5, 0, size.width, size.height);
}

void KZMediaItemGroupTileCollectionViewCell::awakeFromNib() {
    KZMediaItemGroupCollectionViewCell::awakeFromNib();
    if (statusViewButton) statusViewButton->setStateObserver([this](KZStateObservedButton&) { updateStatusViewBackground(); });
}

void KZMediaItemGroupTileCollectionViewCell::updateStatusViewBackground() {
    if (!statusView || !statusViewButton) return;
    // Pressed is tested before selected, so a press stays visible on a selected tile; an unset
    // color becomes clear.
    UIColorPtr color = statusViewButton->isHighlighted() ? highlightedBackgroundColorStatusView
                       : statusViewButton->isSelected()  ? selectedBackgroundColorStatusView
                                                         : normalBackgroundColorStatusView;
    statusView->setBackgroundColor(color ? color : UIColor::clearColor());
}

void KZMediaItemGroupTileCollectionViewCell::layoutSubviews() {
    KZMediaItemGroupCollectionViewCell::layoutSubviews();
    // Acts only when the bar runs past the cell. It then loses its left margin twice, so a bar as
    // wide as the cell ends up with equal margins.
    if (progressView && CGRectGetMaxX(progressView->frame()) > frame().size.width) {
        CGRect progress = progressView->frame();
        progress.size.width = std::max(0.0, progress.size.width - 2 * progress.origin.x);
        progressView->setFrame(progress);
    }
}

void KZMediaItemGroupTileCollectionViewCell::resetSubviews() {
    KZMediaItemGroupCollectionViewCell::resetSubviews();
    statusViewButtonTouchUpInsideBlock = nullptr;
    if (statusView) statusView->setBackgroundColor(normalBackgroundColorStatusView ? normalBackgroundColorStatusView : UIColor::clearColor());
    // The base clears only the first picture; the two added by the tile have to be cleared here.
    if (mediaItemArtworkView2) mediaItemArtworkView2->setImage(nullptr);
    if (mediaItemArtworkView3) mediaItemArtworkView3->setImage(nullptr);
}

std::vector<UIViewPtr> KZMediaItemGroupTileCollectionViewCell::userInteractiveViews() const {
    auto views = KZMediaItemGroupCollectionViewCell::userInteractiveViews();
    // Added to the base list, and only while the button can be used.
    if (isVisibleAndEnabled(statusViewButton)) views.push_back(statusViewButton);
    return views;
}

void KZMediaItemGroupTileCollectionViewCell::touchedStatusViewButton(const UIButtonPtr& sender) {
    if (statusViewButtonTouchUpInsideBlock) statusViewButtonTouchUpInsideBlock(sender);
}
