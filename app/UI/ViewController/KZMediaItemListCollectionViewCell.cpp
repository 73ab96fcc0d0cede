/*
 * Fills and lays out a list row for one media item, which may stand for several merged copies.
 * Each update first picks two copies: one matching the device filter, which supplies size, date,
 * file type and device image, and one on the phone or in the cloud, which feeds the separate
 * source line. Texts and images are set next, and the reposition methods then measure them and
 * move the views. Spacing comes from the first complete nib layout and is shared by all rows; some
 * moves are relative to the current frame, so resetSubviews has to restore the frames before a row
 * is filled again.
 */
#include <algorithm>
#include <bit>

#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaItemVirtual.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/UI/ViewController/KZBrowsingServices.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UI/ViewController/KZMediaItemCollectionViewCell.h"
#include "app/UI/ViewController/KZMediaItemUIUtils.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_date_formatter.h"

namespace {

// One set of measurements for the whole process, with the flag below telling whether it has been
// filled.
KZMediaItemListCollectionViewCell::LayoutConstants& listConstants() {
    static KZMediaItemListCollectionViewCell::LayoutConstants constants;
    return constants;
}

bool& listConstantsTaken() {
    static bool taken = false;
    return taken;
}

std::unique_ptr<NSDateFormatter> formatterFromTemplate(const char* dateTemplate) {
    auto formatter = std::make_unique<NSDateFormatter>();
    // The template names the fields wanted and the locale decides their order and punctuation; the
    // fixed pattern serves only when no format can be made from it.
    formatter->setDateFormat(NSDateFormatter::dateFormatFromTemplate(dateTemplate, formatter->locale()).value_or("MMM d, y"));
    return formatter;
}

double fittedWidth(const UILabelPtr& label) {
    // The width offered is practically unlimited, so the result is the text's natural width, which
    // the caller then cuts to the space left.
    return label->sizeThatFits(CGSizeMake(1e6, label->bounds().size.height)).width;
}

}  // namespace

const KZMediaItemListCollectionViewCell::LayoutConstants& KZMediaItemListCollectionViewCell::layoutConstants() {
    return listConstants();
}

void KZMediaItemListCollectionViewCell::awakeFromNib() {
    // Measured once, from the first cell that has all these views, and before the base class or
    // any content update can move them. A cell lacking one of them leaves the job to a later cell.
    if (!listConstantsTaken() && deviceImageView && durationLabel && durationDateDividerImageView && localCloudLabel &&
        deviceSourceImageView && contentDetailsView && itemDetailsView) {
        auto& constants = listConstants();
        // Gaps are edge to edge: a device image ending at 20 and a duration label starting at 26
        // give g1 = 6.
        constants.g1 = CGRectGetMinX(durationLabel->frame()) - CGRectGetMaxX(deviceImageView->frame());
        constants.g2 = CGRectGetMinX(durationDateDividerImageView->frame()) - CGRectGetMaxX(durationLabel->frame());
        constants.g3 = CGRectGetMinX(localCloudLabel->frame()) - CGRectGetMaxX(deviceSourceImageView->frame());
        constants.contentDetailsFrame = contentDetailsView->frame();
        constants.itemDetailsFrame = itemDetailsView->frame();
        constants.deviceImageX = deviceImageView->frame().origin.x;
        listConstantsTaken() = true;
    }
    KZMediaItemCollectionViewCell::awakeFromNib();
    if (mediaActionsButton) {
        // The highlight image follows the button, visible while it is pressed or selected. It is
        // looked up on each change, so it may be absent.
        mediaActionsButton->setStateObserver([this](KZStateObservedButton& button) {
            if (highlightedImageView()) highlightedImageView()->setHidden(!(button.isHighlighted() || button.isSelected()));
        });
    }
    if (transferProgressView) transferProgressView->setDisplayOptions(1);
}

CGRect KZMediaItemListCollectionViewCell::mediaActionsButtonImageRect() const {
    if (!mediaActionsButton) return CGRectZero;
    auto image = mediaActionsButton->imageForState(UIControlStateNormal);
    const CGSize size = image ? image->size() : CGSizeZero;
    // Right-aligned with 5 points to spare, at the top: a 44 point wide button with a 20 point
    // image gives x = 19. Without an image the rectangle has no size.
    return CGRectMake(mediaActionsButton->bounds().size.width - size.width - 5, 0, size.width, size.height);
}

const NSDateFormatter& KZMediaItemListCollectionViewCell::dateFormatter() const {
    // Built on first use and then shared by all cells. The j in the template asks for the locale's
    // own 12 or 24 hour form.
    static const auto formatter = formatterFromTemplate("yMMMd jmm");
    return *formatter;
}

const NSDateFormatter& KZMediaItemListCollectionViewCell_iPhone::dateFormatter() const {
    // A static of its own, separate from the base version's, giving the date without the time of
    // day.
    static const auto formatter = formatterFromTemplate("yMMMd");
    return *formatter;
}

// A specific device decides the type; only without one does the cell's own type mask apply, and
// that may hold several bits.
unsigned KZMediaItemListCollectionViewCell::currentDeviceType() const { return device() ? device()->type() : deviceType(); }

// True for exactly one set bit: 0b100 passes, 0b110 and 0 do not.
bool KZMediaItemListCollectionViewCell::singleDeviceFilter() const { return std::popcount(currentDeviceType()) == 1; }

void KZMediaItemListCollectionViewCell::updateDeviceMediaItems() {
    auto item = mediaItem();
    // Both are cleared first, so a row without an item or without a match keeps nothing from the
    // previous choice.
    deviceMediaItem_ = nullptr;
    localCloudMediaItem_ = nullptr;
    if (!item) return;
    // A plain item is its own only candidate. A merged one is replaced by its copies in priority
    // order, and since both loops stop at the first match, that order decides which copy is shown.
    std::vector<KZMediaItemPtr> candidates{item};
    if (auto merged = std::dynamic_pointer_cast<KZMediaItemVirtual>(item))
        candidates = KZMediaItemVirtual::mediaItemsSortedByAssetFileSizePriority(merged->items());
    const unsigned type = currentDeviceType();
    const bool single = singleDeviceFilter();
    for (const auto& candidate : candidates) {
        auto candidateDevice = candidate->device();
        // The item's own mask is enough; with a single-type filter the type of the item's device
        // will do as well.
        bool matches = (candidate->deviceTypeMask() & type) != 0 || (single && candidateDevice && (candidateDevice->type() & type));
        // When the row is bound to a device, sharing its type is not enough: the copy must be on
        // that very device.
        if (matches && device()) matches = candidateDevice && candidateDevice->identifier() == device()->identifier();
        if (matches) {
            deviceMediaItem_ = candidate;
            break;
        }
    }
    const auto shownDevice = deviceMediaItem_ ? deviceMediaItem_->device() : nullptr;
    // Without a chosen copy this is 0, so the second loop accepts a phone or cloud copy whose
    // device has any nonzero type.
    const unsigned shownType = shownDevice ? shownDevice->type() : 0;
    for (const auto& candidate : candidates) {
        auto candidateDevice = candidate->device();
        // The second copy must sit on another type of device than the first. With a phone copy and
        // a cloud copy under a phone filter, the phone copy is shown and the cloud copy feeds the
        // source line. A plain item that matched the filter never gets a second copy.
        if ((candidate->deviceTypeMask() & (KZDeviceType_Local | KZDeviceType_Cloud)) && candidateDevice &&
            candidateDevice->type() != shownType) {
            localCloudMediaItem_ = candidate;
            break;
        }
    }
}

std::string KZMediaItemListCollectionViewCell::formattedDeviceDateLabel(const KZMediaItemPtr& item) const {
    if (!item) return "";
    auto date = displayDateForMediaItem(item);
    return date ? dateFormatter().stringFromDate(*date) : "";
}

std::optional<std::string> KZMediaItemListCollectionViewCell::localCloudActionString() const {
    if (!localCloudMediaItem_) return std::nullopt;
    const unsigned mask = localCloudMediaItem_->deviceTypeMask();
    // The cloud is tested first, so a copy marked as both cloud and local reads as uploaded.
    if (mask & KZDeviceType_Cloud) return NSLocalizedString("SH_UPLOADED");
    if (mask & KZDeviceType_Local) {
        const auto location = localCloudMediaItem_->valueForProperty(KZMediaItemPropertyLocalFileLocation).integerValue();
        // The camera roll takes precedence over the downloads folder when both bits are set.
        if (location & KZMediaLocalFileLocationCameraRoll) return NSLocalizedString("SH_RECORDED");
        // Only a copy in the downloads folder came down; the phone's own files were added to it.
        return NSLocalizedString((location & KZMediaLocalFileLocationAppSandboxDownloads) ? "SH_DOWNLOADED" : "SH_ADDED");
    }
    return std::nullopt;
}

bool KZMediaItemListCollectionViewCell::useLocalCloudMediaItemForDeviceSourceImage() const {
    // With no second copy the answer is still true: updateContent then takes the null copy, sets
    // no image, and the source line is closed up.
    if (!localCloudMediaItem_) return true;
    return deviceMediaItem_ && (deviceMediaItem_->deviceTypeMask() & (KZDeviceType_Local | KZDeviceType_Cloud));
}

bool KZMediaItemListCollectionViewCell::useDeviceMediaItemForDeviceImage() const {
    auto item = mediaItem();
    // A bookmarked item shows its own device image instead of that of the chosen copy.
    return !(item && item->isBookmarked());
}

void KZMediaItemListCollectionViewCell::updateContent() {
    auto item = mediaItem();
    if (!item) return;
    // Comes first because the labels and images below all read the two chosen copies. The base
    // update runs before the row's own texts, so the row has the last word.
    updateDeviceMediaItems();
    KZMediaItemCollectionViewCell::updateContent();
    if (isCustomActionItem()) {
        if (mediaActionsButton) mediaActionsButton->setHidden(true);
        if (itemDetailsView) itemDetailsView->setHidden(true);
    }
    // With an unknown size or no matching copy the label keeps the text it has.
    if (sizeLabel && item->assetFileSize() != 0 && deviceMediaItem_)
        sizeLabel->setText(KZMediaItemUIUtils::formattedSizeForMediaItem(deviceMediaItem_));
    if (dateLabel) dateLabel->setText(formattedDeviceDateLabel(deviceMediaItem_));
    if (deviceSourceImageView && !isCustomActionItem()) {
        auto source = useLocalCloudMediaItemForDeviceSourceImage() ? localCloudMediaItem_ : item;
        deviceSourceImageView->setImage(source ? KZMediaItemUIUtils::deviceSourceImageForMediaItem(source, 1) : nullptr);
    }
    if (containerFileTypeLabel && deviceMediaItem_)
        containerFileTypeLabel->setText(KZMediaItemUIUtils::containerFileTypeStringForMediaItem(deviceMediaItem_).value_or(""));
    if (deviceImageView) {
        auto shown = useDeviceMediaItemForDeviceImage() ? deviceMediaItem_ : item;
        // The type is passed on only when the filter names a single one; a mixed filter passes 0.
        deviceImageView->setImage(shown ? KZMediaItemUIUtils::deviceSourceImageForMediaItem(
                                              shown, 1, singleDeviceFilter() ? currentDeviceType() : 0)
                                        : nullptr);
    }
    // The text is written only when the source image is there, so the image has to be set before
    // this point.
    if (localCloudLabel && deviceSourceImageView && deviceSourceImageView->image()) {
        localCloudLabel->setText(KZLocalizedFormat("MILCVC_LOCALCLOUD_FORMAT_STRING",
                                                   {Value(localCloudActionString().value_or("")),
                                                    Value(formattedDeviceDateLabel(localCloudMediaItem_))}));
    }
    // Runs last, since these steps depend on the final texts and images. The details view is moved
    // before its contents are placed.
    repositionContentDetailsView();
    repositionTitle();
    repositionItemDetailsView();
    repositionItemDetailsSubviews();
    repositionLocalCloudSubviews();
}

void KZMediaItemListCollectionViewCell::repositionContentDetailsView() {
    if (!contentDetailsView || !shareView || shareView->isHidden()) return;
    CGRect frame = contentDetailsView->frame();
    // Moves the top down by the share view's height and takes the same from the height, so the
    // bottom edge stays: y 0 and height 100 with a 30 point share view become 30 and 70. The move
    // adds to the current frame, and resetSubviews undoes it.
    frame.origin.y += shareView->frame().size.height;
    frame.size.height = std::max(0.0, frame.size.height - shareView->frame().size.height);
    contentDetailsView->setFrame(frame);
}

void KZMediaItemListCollectionViewCell::repositionTitle() {
    if (!titleLabel) return;
    CGRect frame = titleLabel->frame();
    // The width is kept and the height follows the text, so a longer title grows downward.
    frame.size.height = titleLabel->sizeThatFits(CGSizeMake(frame.size.width, 1e6)).height;
    titleLabel->setFrame(frame);
}

void KZMediaItemListCollectionViewCell::repositionItemDetailsView() {
    if (!itemDetailsView || !localCloudView || !deviceSourceImageView || deviceSourceImageView->image()) return;
    CGRect frame = itemDetailsView->frame();
    // Without a source image the source line is hidden and the details move down by its height.
    // This too is relative to the current position.
    frame.origin.y += localCloudView->frame().size.height;
    itemDetailsView->setFrame(frame);
    localCloudView->setHidden(true);
}

void KZMediaItemListCollectionViewCell::repositionItemDetailsSubviews() {
    const auto& constants = listConstants();
    // Without a device image the texts begin where the image would have stood.
    double x = constants.deviceImageX;
    if (deviceImageView && deviceImageView->image()) x = CGRectGetMaxX(deviceImageView->frame()) + constants.g1;
    bool anyText = false;
    // The row ends before the actions button: a text that would pass its edge is cut there with an
    // ellipsis, and what comes after it is not shown.
    const double limit = itemDetailsView ? itemDetailsView->bounds().size.width : 1e9;
    // Places one text and moves x past it. With limit 200, x 26 and g2 4, a 30 point duration ends
    // at 56; a 2 point divider goes to 60 and the date to 66. If the date is 100 wide, the next
    // divider goes to 170 and the size to 176, where only 24 points remain, so a 40 point size
    // text is cut. The next divider would end at 206 and is hidden, and the file type gets no
    // width.
    auto place = [&](const UILabelPtr& label, const UIImageViewPtr& separator) {
        if (!label || label->text().empty()) return;
        // A divider is placed only between two texts: if the duration is empty, the date starts
        // the row without one. Dividers not placed here rely on resetSubviews having hidden them.
        if (separator && anyText) {
            CGRect frame = separator->frame();
            frame.origin.x = x;
            separator->setFrame(frame);
            separator->setHidden(CGRectGetMaxX(frame) > limit);
            x = CGRectGetMaxX(frame) + constants.g2;
        }
        CGRect frame = label->frame();
        frame.origin.x = x;
        frame.size.width = std::max(0.0, std::min(fittedWidth(label), limit - x));
        label->setFrame(frame);
        label->setHidden(frame.size.width <= 0);
        x += frame.size.width + constants.g2;
        anyText = true;
    };
    place(durationLabel, nullptr);
    place(dateLabel, durationDateDividerImageView);
    place(sizeLabel, dateSizeDividerImageView);
    place(containerFileTypeLabel, sizeFileTypeDividerImageView);
}

void KZMediaItemListCollectionViewCell::repositionLocalCloudSubviews() {
    if (!deviceSourceImageView || !deviceSourceImageView->image() || !localCloudLabel || !localCloudView) return;
    localCloudView->setHidden(false);
    CGRect icon = deviceSourceImageView->frame();
    // The icon takes its image's natural size before the label is placed, as the label starts at
    // the icon's right edge plus g3. An icon from 0 to 16 and a gap of 4 in a 200 point view give
    // a label at 20, 180 wide.
    icon.size = deviceSourceImageView->image()->size();
    deviceSourceImageView->setFrame(icon);
    CGRect label = localCloudLabel->frame();
    label.origin.x = CGRectGetMaxX(icon) + listConstants().g3;
    label.size.width = std::max(0.0, localCloudView->bounds().size.width - label.origin.x);
    localCloudLabel->setFrame(label);
}

void KZMediaItemListCollectionViewCell::resetSubviews() {
    KZMediaItemCollectionViewCell::resetSubviews();
    const auto& constants = listConstants();
    // Only the values the reposition steps shift are restored; x and width stay as they are now.
    // Without measurements there is nothing to restore from.
    if (listConstantsTaken() && contentDetailsView && itemDetailsView) {
        CGRect content = contentDetailsView->frame();
        content.origin.y = constants.contentDetailsFrame.origin.y;
        content.size.height = constants.contentDetailsFrame.size.height;
        contentDetailsView->setFrame(content);
        CGRect details = itemDetailsView->frame();
        details.origin.y = constants.itemDetailsFrame.origin.y;
        itemDetailsView->setFrame(details);
    }
    if (mediaActionsButton) mediaActionsButton->setHidden(false);
    if (itemDetailsView) itemDetailsView->setHidden(false);
    if (localCloudView) localCloudView->setHidden(false);
    if (deviceImageView) deviceImageView->setImage(nullptr);
    // The layout shows a divider only when it places one, so all start hidden.
    for (const auto& separator : {durationDateDividerImageView, dateSizeDividerImageView, sizeFileTypeDividerImageView})
        if (separator) separator->setHidden(true);
    for (const auto& label : {sizeLabel, containerFileTypeLabel, localCloudLabel})
        if (label) label->setText("");
    // Dropped so that a reused cell cannot run the action of the item it showed before.
    mediaActionsButtonTouchUpInsideBlock = nullptr;
    deviceMediaItem_ = nullptr;
    localCloudMediaItem_ = nullptr;
}

std::vector<UIViewPtr> KZMediaItemListCollectionViewCell::userInteractiveViews() const {
    auto views = KZMediaItemCollectionViewCell::userInteractiveViews();
    // The button is listed only while it can be used, which leaves it out for custom action items,
    // where updateContent hides it.
    if (isVisibleAndEnabled(mediaActionsButton)) views.push_back(mediaActionsButton);
    return views;
}

void KZMediaItemListCollectionViewCell::touchedMediaActionsButton(const UIButtonPtr& sender) {
    if (mediaActionsButtonTouchUpInsideBlock) mediaActionsButtonTouchUpInsideBlock(sender);
}
