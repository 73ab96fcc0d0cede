/*
 * Derives a media grid's layout, overlay contents, selection and long-press answers, and scroll
 * position from the grid's current state. The functions are static and hold no state, so each call
 * reads the grid, the home container's top bar or the device services afresh. Layout runs in two
 * steps: a pure table lookup picks the metrics, then a second function writes them to the flow
 * layout and the collection view. The long-press gate builds on the selectability test, and the
 * layout step relies on the beginning test to decide whether to move the scroll offset.
 */
#include "app/UI/ViewController/KZMediaItemsContentCollectionViewControllerUtils.h"

#include "app/ApplicationSupport/KZReachability.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Device/KZDeviceManager.h"
#include "app/UI/ViewController/KZBrowsingServices.h"
#include "app/UI/ViewController/KZDeviceUIUtils.h"
#include "app/UI/ViewController/KZHomeViewController.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UI/ViewController/KZMediaCollectionViewCell.h"
#include "app/UI/ViewController/KZMediaContentOverlayView.h"
#include "app/UI/ViewController/KZMediaEntityUIUtils.h"
#include "app/UI/ViewController/KZMediaItemsContentCollectionViewController.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_device.h"
#include "platform/uikit/ui_image.h"

namespace {
// The device's music library among the local file locations.
constexpr std::int64_t kLocalFileLocationMusicLibrary = 4;
}  // namespace

// The tests run from specific to general, so each return relies on the earlier ones having failed;
// reordering them changes the result. Landscape is settled before the idiom is looked at, so `pad`
// matters in portrait only. Each initializer follows the field order of LayoutMetrics: direction,
// item size, interitem spacing, line spacing, section inset, content inset.
KZMediaItemsContentCollectionViewControllerUtils::LayoutMetrics KZMediaItemsContentCollectionViewControllerUtils::layoutMetrics(
    bool landscape, KZContentViewMode mode, bool pad, double t) {
    const bool list = mode == KZContentViewModeList;
    if (landscape && list)
        return {UICollectionViewScrollDirectionVertical, {994, 165}, 0, 5, UIEdgeInsetsMake(0, 0, 0, 0), UIEdgeInsetsMake(t, 0, 15, 0)};
    // The one horizontal case puts the bar height into the section inset and leaves the content
    // inset zero, so its resting offset is (0, 0). The vertical cases carry `t` in the content
    // inset instead.
    if (landscape)
        return {UICollectionViewScrollDirectionHorizontal, {192, 192}, 15, 15, UIEdgeInsetsMake(t, 15, 13, 15), UIEdgeInsetsMake(0, 0, 0, 0)};
    if (list && pad)
        return {UICollectionViewScrollDirectionVertical, {738, 165}, 0, 5, UIEdgeInsetsMake(0, 0, 0, 0), UIEdgeInsetsMake(t, 0, 15, 0)};
    if (list)
        return {UICollectionViewScrollDirectionVertical, {304, 85}, 0, 5, UIEdgeInsetsMake(8, 8, 0, 8), UIEdgeInsetsMake(t, 0, 0, 0)};
    // Three 230-point cells, two 17-point gaps and the 22-point side insets add up to 768 points
    // across.
    if (pad)
        return {UICollectionViewScrollDirectionVertical, {230, 230}, 17, 17, UIEdgeInsetsMake(0, 22, 14, 22), UIEdgeInsetsMake(t, 0, 0, 0)};
    // Two 148-point cells, one 8-point gap and the 8-point side insets add up to 320 points, the
    // same total as the 304-point list row above with its insets.
    return {UICollectionViewScrollDirectionVertical, {148, 148}, 8, 8, UIEdgeInsetsMake(8, 8, 0, 8), UIEdgeInsetsMake(t, 0, 0, 0)};
}

std::optional<ValueDictionary> KZMediaItemsContentCollectionViewControllerUtils::configurationOptionsForMediaContentOverlayWithType(
    int type, KZMediaItemsContentCollectionViewController& grid) {
    auto descriptor = grid.selectedQueryDescriptor();
    // Without a selected query, or without a filter name for it, the titles are formatted with an
    // empty string.
    const std::string filterName =
        descriptor ? KZDeviceUIUtils::deviceFilterNameForDeviceType(descriptor->deviceType(), descriptor->groupName(), false).value_or("")
                   : "";
    ValueDictionary options;
    // An image that cannot be loaded leaves its key out of the options rather than storing a null
    // picture.
    auto image = [&](const char* name) {
        if (auto picture = UIImage::imageNamed(name)) options[kKZMediaContentOverlayKey_IndicatorImage] = Value(picture);
    };
    switch (type) {
    case KZMediaContentOverlayTypeDisconnected:
        image("icon-status-connection");
        options[kKZMediaContentOverlayKey_Title] = KZLocalizedFormat("CV_CO_DISCONNECTED_TITLE", {Value(filterName)});
        options[kKZMediaContentOverlayKey_Message] = NSLocalizedString("SH_CHECK_SETTINGS");
        break;
    case KZMediaContentOverlayTypeSignedOut: {
        image("icon-status-cloud");
        options[kKZMediaContentOverlayKey_Title] = KZLocalizedFormat("CV_CO_SIGNEDOUT_TITLE_CLOUD", {});
        options[kKZMediaContentOverlayKey_FirstActionText] = NSLocalizedString("SH_SIGNIN");
        // The action block holds the home controller weakly, so options kept by an overlay don't
        // extend its lifetime; once the controller is gone, the action does nothing.
        std::weak_ptr<KZHomeViewController> home = grid.homeViewController();
        options[kKZMediaContentOverlayKey_FirstActionBlock] = Value(std::make_shared<KZMediaContentOverlayActionBlock>([home] {
            if (auto container = home.lock()) container->showCloudAuthenticationView();
        }));
        break;
    }
    case KZMediaContentOverlayTypeNoDevices:
        image("icon-status-connection");
        options[kKZMediaContentOverlayKey_Title] = KZLocalizedFormat("CV_CO_NODEVICES_TITLE", {Value(filterName)});
        options[kKZMediaContentOverlayKey_Message] = NSLocalizedString("CV_CO_NODEVICES_MESSAGE");
        break;
    case KZMediaContentOverlayTypeNoContentWithFilter:
        image("icon-filter-normal");
        options[kKZMediaContentOverlayKey_Title] = NSLocalizedString("CV_CO_NOCONTENTWITHFILTER_TITLE");
        break;
    default: return std::nullopt;
    }
    return options;
}

bool KZMediaItemsContentCollectionViewControllerUtils::isMediaItemSelectableInSelectionMode(
    const KZMediaItemPtr& item, const KZMediaItemsContentCollectionViewController&) {
    if (!item || KZBrowsingServices::isCustomActionMediaItem()(item)) return false;
    // The location is tested as a bit mask, so other bits don't matter: 6 & 4 is 4 and blocks
    // selection, while 3 & 4 is 0 and allows it.
    return (item->valueForProperty(KZMediaItemPropertyLocalFileLocation).integerValue() & kLocalFileLocationMusicLibrary) == 0;
}

// Refusal needs a concrete reason. A missing collection view, a point outside the items or a cell
// that can't be obtained yields true.
bool KZMediaItemsContentCollectionViewControllerUtils::shouldProcessLongPressGesture(UIGestureRecognizer& recognizer,
                                                                                    KZMediaItemsContentCollectionViewController& grid) {
    auto view = grid.mediaItemCollectionView();
    if (!view) return true;
    const CGPoint location = recognizer.locationInView(view.get());
    auto path = view->indexPathForItemAtPoint(location);
    if (!path) return true;
    auto entity = grid.mediaItemForIndexPath(*path);
    // The null check matters: an entity that gives no media item skips this test, whereas passing
    // null on would count as not selectable.
    if (auto item = KZMediaEntityUIUtils::mediaItem(entity); item && !isMediaItemSelectableInSelectionMode(item, grid)) return false;
    auto cell = std::dynamic_pointer_cast<KZMediaCollectionViewCell>(view->cellForItemAtIndexPath(*path));
    if (!cell) return true;
    if (!cell->allowsSelection()) return false;
    // The touch point is in the collection view's coordinates, while pointInside expects those of
    // the view it is called on, hence the conversion for each view.
    for (const auto& interactive : cell->userInteractiveViews())
        if (interactive && interactive->pointInside(view->convertPointToView(location, interactive.get()), nullptr)) return false;
    return true;
}

// Metrics come from the orientation, mode, idiom and top bar frame at the time of the call, so a
// change in any of them takes effect only when this runs again. Without a flow layout nothing is
// touched.
void KZMediaItemsContentCollectionViewControllerUtils::configureCollectionViewPropertiesForMediaItemsContentCollectionViewController(
    KZMediaItemsContentCollectionViewController& grid) {
    auto view = grid.mediaItemCollectionView();
    auto layout = view ? std::dynamic_pointer_cast<UICollectionViewFlowLayout>(view->collectionViewLayout()) : nullptr;
    if (!layout) return;
    auto home = grid.homeViewController();
    const double t = home && home->topBarView ? CGRectGetMaxY(home->topBarView->frame()) : 0;
    const auto orientation = grid.interfaceOrientation();
    const bool landscape = orientation == UIInterfaceOrientationLandscapeLeft || orientation == UIInterfaceOrientationLandscapeRight;
    const bool pad = UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad;
    const LayoutMetrics metrics = layoutMetrics(landscape, grid.contentViewMode(), pad, t);
    layout->setScrollDirection(metrics.scrollDirection);
    layout->setItemSize(metrics.itemSize);
    layout->setMinimumInteritemSpacing(metrics.interitemSpacing);
    layout->setMinimumLineSpacing(metrics.lineSpacing);
    layout->setSectionInset(metrics.sectionInset);
    // A view resting at its beginning stays there under the new insets, so the top bar covers nothing.
    const bool atBeginning = isAtBeginning(*view);
    // The beginning test must come before this line because it compares the offset with the old
    // inset. With an old top inset of 64 and an offset of -64, setting 44 first would compare -64
    // with -44 and miss the match.
    view->setContentInset(metrics.contentInset);
    if (atBeginning) view->setContentOffset(CGPointMake(-metrics.contentInset.left, -metrics.contentInset.top));
    const bool horizontal = metrics.scrollDirection == UICollectionViewScrollDirectionHorizontal;
    view->setShowsHorizontalScrollIndicator(horizontal);
    view->setShowsVerticalScrollIndicator(!horizontal);
    // Bouncing stays on along the scroll axis even when the content is smaller than the view, and
    // off across it.
    view->setAlwaysBounceHorizontal(horizontal);
    view->setAlwaysBounceVertical(!horizontal);
    layout->invalidateLayout();
}

// The first item is recognised before the path is converted to the current view mode. Any other
// path is converted, then scrolled to without animation; combining top and left serves both scroll
// directions.
void KZMediaItemsContentCollectionViewControllerUtils::scrollToIndexPath(const NSIndexPathOptional& indexPath,
                                                                        KZMediaItemsContentCollectionViewController& grid) {
    if (!indexPath) return;
    if (*indexPath == NSIndexPath{0, 0}) {
        grid.scrollToBeginning();
        return;
    }
    if (auto view = grid.mediaItemCollectionView())
        view->scrollToItemAtIndexPath(grid.convertIndexPathToCurrentContentViewMode(*indexPath),
                                      UICollectionViewScrollPositionTop | UICollectionViewScrollPositionLeft, false);
}

// The comparison is exact. With a top inset of 64 and no left inset, offsets (0, 0) and (0, -64)
// count as the beginning, but (0, -30) does not.
bool KZMediaItemsContentCollectionViewControllerUtils::isAtBeginning(const UIScrollView& view) {
    const CGPoint offset = view.contentOffset();
    const UIEdgeInsets inset = view.contentInset();
    return offset == CGPointZero || offset == CGPointMake(-inset.left, -inset.top);
}

bool KZMediaItemsContentCollectionViewControllerUtils::hasNetworkConnection() {
    if (!KZReachability::internetAvailable()) return false;
    auto manager = KZDeviceManager::deviceManager();
    // A device that isn't found counts as unreachable, and one of the two services is enough.
    auto reachable = [](const KZDevicePtr& device) {
        return device && (device->state() == KZDeviceState_Connected || device->state() == KZDeviceState_Reachable);
    };
    return reachable(manager->firstDeviceWithType(KZDeviceType_Cloud)) || reachable(manager->firstDeviceWithType(KZDeviceType_Web));
}
