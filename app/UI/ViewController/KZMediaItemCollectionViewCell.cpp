/*
 * Fills, lays out and empties the grid cell of one media item, first for item cells in general and
 * then for the tile. Setting an item runs updateContent, which draws on the item and
 * KZMediaItemUIUtils, using the device type and share filter the cell holds at that moment. The
 * tile extends this pass with its status strip, its preparing veil and the placing of its labels.
 * resetSubviews puts progress, sharing and button state back to defaults and drops the item and
 * the tap blocks, so it belongs between two items. Taps are only forwarded to those blocks.
 */
#include "app/UI/ViewController/KZMediaItemCollectionViewCell.h"

#include <algorithm>

#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Categories/NSString+KZ.h"
#include "app/UI/View/KZNibUtils.h"
#include "app/UI/ViewController/KZBrowsingServices.h"
#include "app/UI/ViewController/KZDeviceUIUtils.h"
#include "app/UI/ViewController/KZMediaItemUIUtils.h"
#include "platform/foundation/ns_bundle.h"

// False when the item is gone, so the predicate from KZBrowsingServices is asked only about a live
// item.
bool KZMediaItemCollectionViewCell::isCustomActionItem() const {
    auto item = mediaItem();
    return item && KZBrowsingServices::isCustomActionMediaItem()(item);
}

// Setting the item already shown does nothing, so a filter changed afterwards becomes visible only
// through a direct call of updateContent.
void KZMediaItemCollectionViewCell::setMediaItem(const KZMediaItemPtr& item) {
    // An expired pointer also reads as null, so the second test lets a null through after the old
    // item has died, and the progress view is then told to let go of it too.
    if (item == mediaItem() && !mediaItem_.expired()) return;
    mediaItem_ = item;
    if (transferProgressView) transferProgressView->setMediaItem(item);
    updateContent();
}

// The list row overrides this to return null, which leaves the icon empty there.
UIImagePtr KZMediaItemCollectionViewCell::deviceSourceImageForMediaItem(const KZMediaItemPtr& item) {
    return KZMediaItemUIUtils::deviceSourceImageForMediaItem(item, 0, deviceType_);
}

std::optional<std::string> KZMediaItemCollectionViewCell::formattedDateLabelForMediaItem(const KZMediaItemPtr& item) {
    return KZMediaItemUIUtils::formattedDate(displayDateForMediaItem(item));
}

// Without artwork the view is left as it is; clearing it is the job of resetSubviews.
void KZMediaItemCollectionViewCell::updateShareImageForMediaItem(const KZMediaItemPtr& item) {
    if (!shareImageView) return;
    if (auto artwork = KZMediaItemUIUtils::shareArtworkForMediaItem(item, shareStateFilter_))
        shareImageView->updateArtwork(artwork, shareImageView->bounds().size);
}

// Offline means that no device matching the item's type mask is connected. A cell without an item
// is not offline.
bool KZMediaItemCollectionViewCell::shouldShowOfflineView() const {
    auto item = mediaItem();
    return item && !KZDeviceUIUtils::areAnyDevicesWithTypeConnected(item->deviceTypeMask());
}

// The order matters: custom-action changes override the general values set before them, and the
// selection mark is fitted before the offline veil copies its frame. Without an item nothing is
// touched.
void KZMediaItemCollectionViewCell::updateContent() {
    auto item = mediaItem();
    if (!item) return;
    if (mediaItemArtworkView) {
        auto artwork = item->valueForProperty(KZMediaItemPropertyArtwork).asObjectOf<KZArtwork>();
        mediaItemArtworkView->updateArtwork(artwork, mediaItemArtworkView->bounds().size);
    }
    // Runs before the shareView step below, which looks at the artwork set here.
    updateShareImageForMediaItem(item);
    if (titleLabel) titleLabel->setText(item->title().value_or(""));
    if (dateLabel) dateLabel->setText(formattedDateLabelForMediaItem(item).value_or(""));
    if (deviceSourceImageView) deviceSourceImageView->setImage(deviceSourceImageForMediaItem(item));
    // A duration of 0 gives an empty text rather than a zero time; the tile relies on this to give
    // the date the room of the duration.
    if (durationLabel)
        durationLabel->setText(item->playbackDuration() != 0 ? stringFromTimeInterval(item->playbackDuration()) : "");
    const std::string sharedBy = KZMediaItemUIUtils::sharedByNameForMediaItem(item, shareStateFilter_).value_or("");
    if (sharedByLabel) sharedByLabel->setText(sharedBy);
    // The sharing line stays visible if it has either a name or a picture, and hides only when
    // both are missing.
    if (shareView) shareView->setHidden(sharedBy.empty() && !(shareImageView && shareImageView->artwork()));
    if (shareDetailsButton) {
        // Only share filter 2 shows the button, titled with the number the item is shared to; a
        // count of 3 gives the title "3".
        shareDetailsButton->setHidden(shareStateFilter_ != 2);
        if (shareStateFilter_ == 2)
            shareDetailsButton->setTitle(std::to_string(KZMediaItemUIUtils::sharedToCountForMediaItem(item)), UIControlStateNormal);
    }
    // The action image replaces the artwork set above, so this has to come after it. The hidden
    // source icon is shown again by resetSubviews.
    if (isCustomActionItem()) {
        if (mediaItemArtworkView) mediaItemArtworkView->setImage(KZBrowsingServices::actionImageForMediaItem()(item));
        if (deviceSourceImageView) deviceSourceImageView->setHidden(true);
    }
    fitSelectionMarkToContent();
    if (shouldShowOfflineView()) showOfflineView();
}

void KZMediaItemCollectionViewCell::fitSelectionMarkToContent() {
    const auto& mark = selectedImageView();
    const auto host = mark ? mark->superview() : nullptr;
    if (!host || !mediaItemArtworkView) return;
    // A frame is measured in the superview's coordinates, so the artwork's own bounds have to be
    // converted to the host first.
    mark->setFrame(isCustomActionItem() ? mediaItemArtworkView->convertRectToView(mediaItemArtworkView->bounds(), host.get())
                                        : host->bounds());
}

// The veil is loaded on first need and then kept for the cell's later items. It goes directly
// above the selection mark, in the same superview and with the same frame, so a cell without a
// placed mark shows no veil.
void KZMediaItemCollectionViewCell::showOfflineView() {
    if (!mediaItemOfflineView_) mediaItemOfflineView_ = KZNibUtils::topLevelViewFromNib(mediaItemCellOfflineViewNib(), nullptr);
    if (!mediaItemOfflineView_ || !selectedImageView()) return;
    auto host = selectedImageView()->superview();
    if (!host) return;
    mediaItemOfflineView_->setFrame(selectedImageView()->frame());
    host->insertSubviewAboveSubview(mediaItemOfflineView_, selectedImageView());
}

void KZMediaItemCollectionViewCell::touchedShareDetailsButton(const UIButtonPtr& sender) {
    if (shareDetailsButtonTouchUpInsideBlock_) shareDetailsButtonTouchUpInsideBlock_(sender);
}

// The share filter and device type go back to 0 here, so both have to be set again before the next
// item.
void KZMediaItemCollectionViewCell::resetSubviews() {
    KZMediaCollectionViewCell::resetSubviews();
    if (transferProgressView) {
        transferProgressView->layer()->removeAllAnimations();
        transferProgressView->setHidden(true);
        transferProgressView->setProgress(0);
        transferProgressView->setMediaItem(nullptr);
        transferProgressView->setDisplayOptions(0);
    }
    if (itemIsNewImageView) itemIsNewImageView->setHidden(true);
    if (deviceSourceImageView) {
        deviceSourceImageView->setHidden(false);
        deviceSourceImageView->setImage(nullptr);
    }
    if (sharedByLabel) sharedByLabel->setText("");
    if (shareImageView) shareImageView->setImage(nullptr);
    if (shareView) shareView->setHidden(true);
    if (shareDetailsButton) shareDetailsButton->setHidden(true);
    shareDetailsButtonTouchUpInsideBlock_ = nullptr;
    shareStateFilter_ = 0;
    deviceType_ = 0;
    device_ = nullptr;
    // Only taken out of the view tree; the loaded view stays in the member for the next offline
    // item.
    if (mediaItemOfflineView_) mediaItemOfflineView_->removeFromSuperview();
    // With the item forgotten, setting the same one again after a reset is not skipped as
    // unchanged.
    mediaItem_.reset();
}

std::vector<UIViewPtr> KZMediaItemCollectionViewCell::userInteractiveViews() const {
    auto views = KZMediaCollectionViewCell::userInteractiveViews();
    if (isVisibleAndEnabled(shareDetailsButton)) views.push_back(shareDetailsButton);
    return views;
}

// ---- Tile ----

namespace {
// Taken from the first tile loaded: the gap between the duration's right edge and the date.
double& tileDurationDateSpacing() {
    // One value shared by all tiles. A negative value means not measured yet.
    static double spacing = -1;
    return spacing;
}
}  // namespace

// Clamped to 0, so an unmeasured or negative gap never pulls the date over the duration.
double KZMediaItemTileCollectionViewCell::durationDateSpacing() const { return std::max(0.0, tileDurationDateSpacing()); }

void KZMediaItemTileCollectionViewCell::awakeFromNib() {
    if (statusViewButton) {
        // The observer captures this without owning it, so it may run only while the cell lives.
        statusViewButton->setStateObserver([this](KZStateObservedButton&) { updateStatusViewBackground(); });
    }
    // Half the height gives fully round ends; repositionCallToActionButton adds room for them.
    if (callToActionButton) callToActionButton->layer()->setCornerRadius(callToActionButton->bounds().size.height / 2);
    // Has to be measured while the labels still have their layout frames, before
    // repositionDurationAndDateLabels moves them. A duration ending at 50 and a date starting at
    // 56 give 6.
    if (tileDurationDateSpacing() < 0 && durationLabel && dateLabel)
        tileDurationDateSpacing() = CGRectGetMinX(dateLabel->frame()) - CGRectGetMaxX(durationLabel->frame());
    KZMediaItemCollectionViewCell::awakeFromNib();
}

void KZMediaItemTileCollectionViewCell::updateStatusViewBackground() {
    if (!statusView || !statusViewButton) return;
    // Highlighted wins over selected, so a press on a selected strip still shows. A color that was
    // not set falls back to clear.
    UIColorPtr color = statusViewButton->isHighlighted() ? highlightedBackgroundColorStatusView
                       : statusViewButton->isSelected()  ? selectedBackgroundColorStatusView
                                                         : normalBackgroundColorStatusView;
    statusView->setBackgroundColor(color ? color : UIColor::clearColor());
}

void KZMediaItemTileCollectionViewCell::updateContent() {
    KZMediaItemCollectionViewCell::updateContent();
    auto item = mediaItem();
    if (!item) return;
    if (isCustomActionItem() && statusView) statusView->setHidden(true);
    // Comes after the base pass, which may have just shown the sharing line that is hidden here in
    // favor of the preparing veil.
    if (KZMediaItemUIUtils::isMediaItemNotReadyInCloud(item)) {
        if (shareView) shareView->setHidden(true);
        if (preparingPlaybackView) preparingPlaybackView->setHidden(false);
        if (preparingPlaybackLabel) preparingPlaybackLabel->setText(NSLocalizedString("SH_PREPARINGPLAYBACK"));
    }
    // Last, because the fitted width depends on the duration text set by the base pass.
    repositionDurationAndDateLabels();
}

// Shrinks the duration to its text and lets the date take the rest, keeping the date's right edge
// while there is room. With the duration at x 10, a text 40 wide, a gap of 6 and a right edge at
// 200, the date starts at 56 and is 144 wide. Without a duration it starts at 10 and is 190 wide.
void KZMediaItemTileCollectionViewCell::repositionDurationAndDateLabels() {
    if (!durationLabel || !dateLabel) return;
    CGRect duration = durationLabel->frame();
    const double fitted = durationLabel->text().empty() ? 0 : durationLabel->sizeThatFits(duration.size).width;
    duration.size.width = fitted;
    durationLabel->setFrame(duration);
    CGRect date = dateLabel->frame();
    const double right = CGRectGetMaxX(date);
    date.origin.x = CGRectGetMaxX(duration) + (fitted > 0 ? durationDateSpacing() : 0);
    date.size.width = std::max(0.0, right - date.origin.x);
    dateLabel->setFrame(date);
}

// Image and title both change the fitted width, so the button is resized after them. It is not
// unhidden here, though resetSubviews hides it.
void KZMediaItemTileCollectionViewCell::updateCallToActionButton(UIImagePtr image, const std::string& title) {
    if (!callToActionButton) return;
    callToActionButton->setImage(std::move(image), UIControlStateNormal);
    callToActionButton->setTitle(title, UIControlStateNormal);
    repositionCallToActionButton();
}

void KZMediaItemTileCollectionViewCell::repositionCallToActionButton() {
    if (!callToActionButton) return;
    CGRect frame = callToActionButton->frame();
    // The content sits between the button's rounded ends, each half its height wide.
    const double fitted = callToActionButton->sizeThatFits(CGSizeMake(1e6, frame.size.height)).width + frame.size.height;
    // The button stays inside the cell, as far from its right edge as it is from its left.
    const double limit = bounds().size.width - 2 * frame.origin.x;
    // In a cell 160 wide with the button at x 10 and 30 high, the limit is 140. Content 90 wide
    // gives 120; content 130 wide would need 160 and is cut to 140.
    frame.size.width = std::max(0.0, std::min(fitted, limit));
    callToActionButton->setFrame(frame);
}

void KZMediaItemTileCollectionViewCell::layoutSubviews() {
    KZMediaItemCollectionViewCell::layoutSubviews();
    const double width = frame().size.width;
    // A bar at x 10 and 200 wide in a cell of 200 would end at 210; it becomes 180 wide and ends
    // at 190, leaving 10 on both sides.
    if (transferProgressView && CGRectGetMaxX(transferProgressView->frame()) > width) {
        CGRect progress = transferProgressView->frame();
        progress.size.width = std::max(0.0, progress.size.width - 2 * progress.origin.x);
        transferProgressView->setFrame(progress);
    }
    if (sharedByLabel && shareImageView && CGRectGetMaxX(sharedByLabel->frame()) > width) {
        CGRect label = sharedByLabel->frame();
        // The name ends 5 points before the share picture: with the picture at x 150 and the label
        // at 10, it is 135 wide.
        label.size.width = std::max(0.0, shareImageView->frame().origin.x - 5 - label.origin.x);
        sharedByLabel->setFrame(label);
    }
}

void KZMediaItemTileCollectionViewCell::resetSubviews() {
    KZMediaItemCollectionViewCell::resetSubviews();
    if (callToActionButton) {
        // Only the normal title is set again: an empty title kept for another state would hide the normal one
        // there (a disabled button in selection mode fitted itself to no title).
        callToActionButton->setTitle("", UIControlStateNormal);
        for (UIControlState state : {UIControlStateNormal, UIControlStateHighlighted, UIControlStateSelected, UIControlStateDisabled})
            callToActionButton->setImage(nullptr, state);
        callToActionButton->setHidden(true);
    }
    // Undoes the hiding done for a custom-action item, which would otherwise carry over to the
    // next item.
    if (statusView) statusView->setHidden(false);
    // Blocks belong to the previous item's setup; once cleared, a tap does nothing until new ones
    // are set.
    callToActionButtonTouchUpInsideBlock = nullptr;
    statusViewButtonTouchUpInsideBlock = nullptr;
    if (statusView) statusView->setBackgroundColor(normalBackgroundColorStatusView ? normalBackgroundColorStatusView : UIColor::clearColor());
    if (preparingPlaybackView) preparingPlaybackView->setHidden(true);
    if (preparingPlaybackLabel) preparingPlaybackLabel->setText("");
}

std::vector<UIViewPtr> KZMediaItemTileCollectionViewCell::userInteractiveViews() const {
    auto views = KZMediaItemCollectionViewCell::userInteractiveViews();
    // Hiding the strip does not change the button's own hidden flag, so the strip is checked as
    // well.
    if (isVisibleAndEnabled(statusViewButton) && !(statusView && statusView->isHidden())) views.push_back(statusViewButton);
    if (isVisibleAndEnabled(callToActionButton)) views.push_back(callToActionButton);
    return views;
}

void KZMediaItemTileCollectionViewCell::touchedCallToActionButton(const UIButtonPtr& sender) {
    if (callToActionButtonTouchUpInsideBlock) callToActionButtonTouchUpInsideBlock(sender);
}

void KZMediaItemTileCollectionViewCell::touchedStatusViewButton(const UIButtonPtr& sender) {
    if (statusViewButtonTouchUpInsideBlock) statusViewButtonTouchUpInsideBlock(sender);
}
