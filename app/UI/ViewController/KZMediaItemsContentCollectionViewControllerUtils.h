#pragma once

#include <optional>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/UI/ViewController/KZHomeContentViewController.h"
#include "platform/foundation/value.h"
#include "platform/uikit/ns_index_path.h"
#include "platform/uikit/ui_collection_view_layout.h"
#include "platform/uikit/ui_geometry.h"
#include "platform/uikit/ui_gesture_recognizer.h"
#include "platform/uikit/ui_scroll_view.h"

class KZMediaItemsContentCollectionViewController;

// What the content grid and its tabs share: default overlay contents, selectability, the long-press
// gate, the collection views' layout metrics, scrolling back to an item and the network test.
class KZMediaItemsContentCollectionViewControllerUtils {
public:
    // The layout of the shown collection view for an orientation, idiom and mode; T is the bottom edge
    // of the home container's top bar.
    struct LayoutMetrics {
        UICollectionViewScrollDirection scrollDirection;
        CGSize itemSize;
        double interitemSpacing;
        double lineSpacing;
        UIEdgeInsets sectionInset;
        UIEdgeInsets contentInset;
    };
    static LayoutMetrics layoutMetrics(bool landscape, KZContentViewMode mode, bool pad, double topBarBottom);

    // Options of the overlay types 1-4 (image, texts and the sign-in action); none for type 0 and others.
    static std::optional<ValueDictionary> configurationOptionsForMediaContentOverlayWithType(
        int type, KZMediaItemsContentCollectionViewController& grid);
    // NO for custom-action items and items of the device's music library.
    static bool isMediaItemSelectableInSelectionMode(const KZMediaItemPtr& item, const KZMediaItemsContentCollectionViewController& grid);
    // YES on empty space; NO on an item that cannot be selected or on one of its cell's own buttons.
    static bool shouldProcessLongPressGesture(UIGestureRecognizer& recognizer, KZMediaItemsContentCollectionViewController& grid);
    static void configureCollectionViewPropertiesForMediaItemsContentCollectionViewController(
        KZMediaItemsContentCollectionViewController& grid);
    // Section 0, row 0 scrolls to the very beginning; none does nothing.
    static void scrollToIndexPath(const NSIndexPathOptional& indexPath, KZMediaItemsContentCollectionViewController& grid);
    // The view shows the start of its content: its offset is zero or puts the content inset's top-left
    // corner at the view's.
    static bool isAtBeginning(const UIScrollView& view);
    // The internet is up and the cloud or the web-video service is reachable.
    static bool hasNetworkConnection();
};
